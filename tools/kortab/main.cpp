// kortab: the dictionary's tables from the command line. Windows starts the
// program at wmain (linked with -municode), every other system at main; both
// hand the arguments on in UTF-8.
#include "kortab/command_line.h"
#include "kortab/system.h"

int main(int argc, char** argv) {
  return kortab_cli::Run(kortab_cli::system::NarrowArguments(argc, argv));
}

int wmain(int argc, wchar_t** argv) {
  return kortab_cli::Run(kortab_cli::system::WideArguments(argc, argv));
}
