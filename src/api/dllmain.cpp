// Loading the library does no work of its own: everything waits for the
// first table query.
extern "C" int __stdcall DllMain(void* /*instance*/, unsigned long /*reason*/, void* /*reserved*/) {
  return 1;  // TRUE
}
