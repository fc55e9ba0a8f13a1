// kortab: the dictionary's tables from the command line. POSIX systems start
// the program at main, with arguments that are UTF-8 already.
#include "kortab/command_line.h"
#include "kortab/system.h"

int main(int argc, char** argv) {
  return kortab_cli::Run(kortab_cli::system::NarrowArguments(argc, argv));
}
