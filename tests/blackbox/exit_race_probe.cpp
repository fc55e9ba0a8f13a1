// A short-lived client whose process ends while its threads make their first
// query: main starts four threads that query the dictionary over and over,
// and returns at once, so that the exit meets them anywhere in the first load
// or in the reading after it. With "close", a single thread opens the
// library, queries it, closes it and exits, as a plug-in host does.
//   kortab_exit_race_probe [race|close]
// Built twice: opening the library at run time, and linked to it
// (KORTAB_EXIT_PROBE_LINKED). The process must end with status 0 and no
// report; the runner (exit_race_test.sh) repeats it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kortab.h"

#if !defined(KORTAB_EXIT_PROBE_LINKED)
#include "support/shared_library.h"
#endif

namespace {

using LabelQuery = decltype(&KORTAB_LectureLibelle);

LabelQuery FindLabelQuery(void** library) {
#if defined(KORTAB_EXIT_PROBE_LINKED)
  *library = nullptr;
  return &KORTAB_LectureLibelle;
#else
  *library = test_support::OpenLibrary();
  if (*library == nullptr) return nullptr;
  return reinterpret_cast<LabelQuery>(test_support::ByName(*library, "KORTAB_LectureLibelle"));
#endif
}

uint16_t QueryOnce(LabelQuery query) {
  char table[] = "G05", code[] = "A", key2[] = "", key3[] = "";
  char label[256];
  uint16_t status = 0, length = 0;
  return query(&status, table, code, key2, key3, &length, label);
}

}  // namespace

int main(int argc, char** argv) {
  const bool close = argc > 1 && std::strcmp(argv[1], "close") == 0;
  void* library = nullptr;
  const LabelQuery query = FindLabelQuery(&library);
  if (query == nullptr) {
    std::fprintf(stderr, "exit_race_probe: the library or its export could not be found\n");
    return 2;
  }
  if (close) {
    if (QueryOnce(query) != TAB_OK) return 3;
#if !defined(KORTAB_EXIT_PROBE_LINKED)
    if (!test_support::CloseLibrary(library)) return 4;
#endif
    return 0;
  }
  for (int i = 0; i < 4; ++i) {
    std::thread([query] {
      for (;;) QueryOnce(query);
    }).detach();
  }
  // A wait of 0 to 500 microseconds, different from run to run, spreads the
  // exits over the first load and the queries after it.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::this_thread::sleep_for(std::chrono::microseconds(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 500));
  return 0;
}
