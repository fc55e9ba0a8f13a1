// The library's search for its dictionary file as the maintainer's `where`
// shows it: each step of the core's own LocateDictionaryFile, in order, run in
// this process over the real folders and environment.
#pragma once

#include "dictionary/file_source.h"

namespace kortab {

// The steps of one search, as LocateDictionaryFile notes them in a trace.
SearchTrace TraceDictionarySearch();

}  // namespace kortab
