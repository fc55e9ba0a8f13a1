// A client file that walks past the client's door, by its own includes and
// through a header of maintenance's that includes the core: the include-layer
// check must name each of the leaks, and only those.
#include "kortab.h"
#include "kortab/command_line.h"
#include "maintenance/check.h"
#include "maintenance/limits.h"
#include "api/store_queries.h"
#include "dictionary/store.h"
#include "integrity/sha1.h"
#include "platform/platform.h"
