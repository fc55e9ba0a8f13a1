// What maintenance's own files share about the core, behind the client's
// door: the candidate dictionary is a store of the core's, and the core's
// faults become maintenance's. The client never includes this header.
#pragma once

#include <cstdint>

#include "dictionary/store.h"
#include "maintenance/candidate.h"
#include "maintenance/check.h"

namespace kortab {

struct CandidateDictionary : DictionaryStore {};

// The refusal of a line that the store would not take.
CheckFault RefusedRecordFault(RecordFault fault);

}  // namespace kortab
