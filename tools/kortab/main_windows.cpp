// kortab: the dictionary's tables from the command line. Windows starts the
// program at wmain (linked with -municode), so that arguments outside the ANSI
// code page arrive whole; they go on in UTF-8.
#include "kortab/command_line.h"
#include "kortab/system.h"

int wmain(int argc, wchar_t** argv) {
  return kortab_cli::Run(kortab_cli::system::WideArguments(argc, argv));
}
