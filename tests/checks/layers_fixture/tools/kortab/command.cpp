// A client file that walks past the client's door: the include-layer check
// must name each of the last three includes, and only those.
#include "api/store_queries.h"
#include "kortab.h"
#include "kortab/command_line.h"
#include "maintenance/check.h"
#include "dictionary/store.h"
#include "integrity/sha1.h"
#include "platform/platform.h"
