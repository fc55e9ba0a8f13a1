// Loads the library afresh, again and again, while another process rewrites
// or replaces its dictionary file, and counts what each load answered:
//   file_churn_probe FOLDER LOADS
// FOLDER (the Windows folder of the search, where DICO-FR.KOR is) holds two
// sealed versions of the same length, version-a.kor and version-b.kor, which
// differ in their version row and in the label of G05 "Da". A load answers
// status 0 with one of the two whole, or falls back with status 18; a status 0
// with one version's label beside the other's version row or checksum is a
// mixed dictionary. Prints "loads N whole N mixed N fallback N other N".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "kortab.h"
#include "support/shared_library.h"

namespace {

using VersionTables = uint16_t(KORTAB_CALL*)(uint16_t*, char*, char*, uint16_t*);
using LectureLibelle = uint16_t(KORTAB_CALL*)(uint16_t*, char*, char*, char*, char*, uint16_t*, char*);

struct Answer {
  std::string version, checksum, label;
  bool operator==(const Answer& other) const {
    return version == other.version && checksum == other.checksum && label == other.label;
  }
};

// The version, checksum and G05 "Da" label that a file's rows hold.
bool ReadExpected(const std::string& path, Answer* answer) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto label_of = [&](const std::string& row_start) -> std::string {
    const std::size_t at = text.find(row_start);
    if (at == std::string::npos) return "";
    const std::size_t label = text.rfind('\t', text.find('\r', at)) + 1;
    return text.substr(label, text.find('\r', at) - label);
  };
  answer->version = label_of("G999\tVersion\t");
  answer->checksum = label_of("G999\tChecksum\t");
  answer->label = label_of("G05\tDa\t");
  return !answer->version.empty() && !answer->checksum.empty() && !answer->label.empty();
}

bool SetWindowsFolder(const std::string& folder) {
#ifdef _WIN32
  return _putenv(("WINDIR=" + folder).c_str()) == 0;
#else
  return setenv("WINDIR", folder.c_str(), 1) == 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: file_churn_probe FOLDER LOADS\n");
    return 2;
  }
  const std::string folder = argv[1];
  const long loads = std::strtol(argv[2], nullptr, 10);
  Answer a, b;
  if (!ReadExpected(folder + "/version-a.kor", &a) || !ReadExpected(folder + "/version-b.kor", &b) || a == b) {
    std::fprintf(stderr, "file_churn_probe: no two versions in %s\n", folder.c_str());
    return 2;
  }
  if (!SetWindowsFolder(folder)) return 2;

  long whole = 0, mixed = 0, fallback = 0, other = 0;
  for (long n = 0; n < loads; ++n) {
    void* library = test_support::OpenLibrary();
    if (library == nullptr) {
      std::fprintf(stderr, "file_churn_probe: %s\n", test_support::LoadError().c_str());
      return 2;
    }
    auto version_tables = reinterpret_cast<VersionTables>(test_support::ByName(library, "KORTAB_VersionTables"));
    auto lecture_libelle = reinterpret_cast<LectureLibelle>(test_support::ByName(library, "KORTAB_LectureLibelle"));
    if (version_tables == nullptr || lecture_libelle == nullptr) return 2;
    uint16_t status = 0xFFFF, tables = 0, length = 0;
    char version[KORTAB_TEXT_SIZE] = "", checksum[KORTAB_TEXT_SIZE] = "", label[KORTAB_TEXT_SIZE] = "";
    char table[] = "G05", code[] = "Da", empty[] = "";
    const uint16_t first = version_tables(&status, version, checksum, &tables);
    const uint16_t second = lecture_libelle(&status, table, code, empty, empty, &length, label);
    const Answer answer{version, checksum, label};
    if (first != TAB_OK || second != TAB_OK) {
      ++other;
    } else if (status == TAB_OK) {
      if (answer == a || answer == b) {
        ++whole;
      } else {
        ++mixed;
        std::fprintf(stderr, "mixed: version \"%s\", checksum \"%s\", label \"%s\"\n", version, checksum, label);
      }
    } else if (status == TAB_ERR_CHECKSUM) {
      ++fallback;
    } else {
      ++other;
      std::fprintf(stderr, "load %ld: status %u\n", n, static_cast<unsigned>(status));
    }
    if (!test_support::CloseLibrary(library)) return 2;
  }
  std::printf("loads %ld whole %ld mixed %ld fallback %ld other %ld\n", loads, whole, mixed, fallback, other);
  return 0;
}
