#include "maintenance/search.h"

namespace kortab {

SearchTrace TraceDictionarySearch() {
  SearchTrace trace{};
  char file_name[kFileNameSize];
  // The name formed, or none, is in the trace's last step.
  LocateDictionaryFile(file_name, &trace);
  return trace;
}

}  // namespace kortab
