// A C++ client of the installed library: a row by number and the conversion.
#include <cstdint>
#include <cstdio>
#include <string>

#include <kortab.h>

// The first failed call prints its result and exits with 1, before the row or the converted text
// is shown.
int main() {
  std::uint16_t status = 0;
  std::uint16_t length = 0;
  char table[] = "G01";
  char code[KORTAB_TEXT_SIZE];
  char key2[KORTAB_TEXT_SIZE];
  char key3[KORTAB_TEXT_SIZE];
  char label[KORTAB_TEXT_SIZE];
  std::uint16_t result =
      KORTAB_LectureEnregistrement(&status, table, 2, code, key2, key3, &length, label);
  if (result != TAB_OK) {
    std::printf("c++: KORTAB_LectureEnregistrement returned %u\n", unsigned{result});
    return 1;
  }

  const std::string source = "Carte";
  // The call gets the source length, 5 here, but no size for this buffer.
  char copy[16];
  // The cast keeps 16 bits: a source of 65536 characters would be passed as length 0.
  result = KORTAB_ISO8859EnEditable(source.c_str(), static_cast<std::uint16_t>(source.size()), copy);
  if (result != TAB_OK) {
    std::printf("c++: KORTAB_ISO8859EnEditable returned %u\n", unsigned{result});
    return 1;
  }
  std::printf("c++: G01 row 2 = %s %s\n", code, label);
  std::printf("c++: converted %s\n", copy);
  return 0;
}
