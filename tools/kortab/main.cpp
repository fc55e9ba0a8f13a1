// kortab: the dictionary's tables from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kortab.h"
#include "kortab/maintenance.h"
#include "kortab/output.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 3;

constexpr char kUsage[] =
    "Usage: kortab [--raw] COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  version                         the dictionary's version, checksum, table count and source\n"
    "  tables                          every table with its description\n"
    "  info TABLE                      a table's description, field name, row count and largest row\n"
    "  label TABLE CODE [KEY2 [KEY3]]  the label of a code\n"
    "  rows TABLE                      every row of a table: code, key2, key3 and label, tab-separated\n"
    "  check FILE                      whether the library would accept FILE, and if not, why\n"
    "  seal FILE                       write or replace FILE's Checksum row so that it verifies\n"
    "\n"
    "Options:\n"
    "  --raw      print texts as the dictionary's Windows-1252 bytes (default: UTF-8)\n"
    "  --help     show this text\n"
    "  --version  show the client's version\n"
    "\n"
    "Exit status: 0 success, 1 no such table or row, 2 usage error, 3 the library failed.\n"
    "check and seal: 0 accepted or sealed, 1 refused, 2 usage error, 3 FILE cannot be read or written.\n";

struct Options {
  bool raw = false;
};

// A writable copy of an argument: the library trims its text inputs in place.
struct InputText {
  std::vector<char> bytes;
  explicit InputText(const char* text) : bytes(text, text + std::strlen(text) + 1) {}
  char* get() { return bytes.data(); }
};

struct OutputText {
  char bytes[KORTAB_TEXT_SIZE] = {};
};

const char* DescribeSource(uint16_t status) {
  switch (status) {
    case TAB_OK: return "dictionary file";
    case TAB_ERR_FILE_OPEN: return "built-in dictionary: no dictionary file could be opened";
    case TAB_ERR_READ: return "built-in dictionary: the dictionary file could not be read";
    case TAB_ERR_CHECKSUM: return "built-in dictionary: the dictionary file does not match its checksum";
    case TAB_ERR_LINE_TOO_LONG: return "built-in dictionary: the dictionary file has a line over 521 characters";
    default: return "built-in dictionary";
  }
}

void PrintSource(uint16_t status) {
  std::printf("status: %u (%s)\n", static_cast<unsigned>(status), DescribeSource(status));
}

// Reports a result that is not TAB_OK; the exit status to end with.
int ReportFailure(uint16_t result, const char* table, const char* what) {
  switch (result) {
    case TAB_ERR_NO_TABLE:
      std::fprintf(stderr, "kortab: no table %s\n", table);
      return kExitNotFound;
    case TAB_NOT_FOUND:
      std::fprintf(stderr, "kortab: no %s in table %s\n", what, table);
      return kExitNotFound;
    case TAB_ERR_MEMORY:
      std::fprintf(stderr, "kortab: out of memory while loading the dictionary\n");
      return kExitFailure;
    default:
      std::fprintf(stderr, "kortab: the library answered %u\n", static_cast<unsigned>(result));
      return kExitFailure;
  }
}

int Version(const Options& options) {
  uint16_t status = 0;
  uint16_t table_count = 0;
  OutputText version;
  OutputText checksum;
  uint16_t result = KORTAB_VersionTables(&status, version.bytes, checksum.bytes, &table_count);
  if (result != TAB_OK) return ReportFailure(result, "G999", "version");
  std::printf("version: %s\n", kortab_cli::ForDisplay(version.bytes, options.raw).c_str());
  std::printf("checksum: %s\n", kortab_cli::ForDisplay(checksum.bytes, options.raw).c_str());
  std::printf("tables: %u\n", static_cast<unsigned>(table_count));
  PrintSource(status);
  return kExitOk;
}

int Tables(const Options& options) {
  InputText table("NOM_TABLE");
  for (uint16_t row = 1;; ++row) {
    uint16_t status = 0;
    uint16_t label_length = 0;
    OutputText code, key2, key3, label;
    uint16_t result = KORTAB_LectureEnregistrement(&status, table.get(), row, code.bytes,
                                                   key2.bytes, key3.bytes, &label_length,
                                                   label.bytes);
    if (result == TAB_NOT_FOUND && row > 1) return kExitOk;
    if (result != TAB_OK) return ReportFailure(result, "NOM_TABLE", "rows");
    std::printf("%s\t%s\n", kortab_cli::ForDisplay(code.bytes, options.raw).c_str(),
                kortab_cli::ForDisplay(label.bytes, options.raw).c_str());
  }
}

int Info(const Options& options, const char* name) {
  InputText table(name);
  uint16_t status = 0, row_count = 0, max_row_size = 0;
  OutputText description, field_name;
  uint16_t result = KORTAB_InfosSurTable(&status, table.get(), description.bytes,
                                         field_name.bytes, &row_count, &max_row_size);
  if (result != TAB_OK) return ReportFailure(result, table.get(), "description");
  std::printf("table: %s\n", kortab_cli::ForDisplay(table.get(), options.raw).c_str());
  std::printf("description: %s\n", kortab_cli::ForDisplay(description.bytes, options.raw).c_str());
  std::printf("field: %s\n", kortab_cli::ForDisplay(field_name.bytes, options.raw).c_str());
  std::printf("rows: %u\n", static_cast<unsigned>(row_count));
  std::printf("largest row: %u\n", static_cast<unsigned>(max_row_size));
  PrintSource(status);
  return kExitOk;
}

int Label(const Options& options, const char* name, const char* code_text, const char* key2_text,
          const char* key3_text) {
  InputText table(name), code(code_text), key2(key2_text), key3(key3_text);
  uint16_t status = 0, label_length = 0;
  OutputText label;
  uint16_t result = KORTAB_LectureLibelle(&status, table.get(), code.get(), key2.get(),
                                          key3.get(), &label_length, label.bytes);
  if (result == TAB_NOT_FOUND) {
    std::fprintf(stderr, "kortab: no row %s in table %s\n", code.get(), table.get());
    return kExitNotFound;
  }
  if (result != TAB_OK) return ReportFailure(result, table.get(), "row");
  std::printf("%s\n", kortab_cli::ForDisplay(label.bytes, options.raw).c_str());
  return kExitOk;
}

int Rows(const Options& options, const char* name) {
  InputText table(name);
  for (uint16_t row = 1;; ++row) {
    uint16_t status = 0, label_length = 0;
    OutputText code, key2, key3, label;
    uint16_t result = KORTAB_LectureEnregistrement(&status, table.get(), row, code.bytes,
                                                   key2.bytes, key3.bytes, &label_length,
                                                   label.bytes);
    if (result == TAB_NOT_FOUND && row > 1) return kExitOk;
    if (result != TAB_OK) return ReportFailure(result, table.get(), "rows");
    std::printf("%s\t%s\t%s\t%s\n", kortab_cli::ForDisplay(code.bytes, options.raw).c_str(),
                kortab_cli::ForDisplay(key2.bytes, options.raw).c_str(),
                kortab_cli::ForDisplay(key3.bytes, options.raw).c_str(),
                kortab_cli::ForDisplay(label.bytes, options.raw).c_str());
    if (row == UINT16_MAX) return kExitOk;
  }
}

int Usage(const char* complaint) {
  std::fprintf(stderr, "kortab: %s\n\n%s", complaint, kUsage);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  kortab_cli::UseBinaryOutput();
  Options options;
  std::vector<const char*> words;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0) {
      options.raw = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kortab %s\n", KORTAB_VERSION_TEXT);
      return kExitOk;
    } else if (argv[i][0] == '-' && argv[i][1] == '-' && argv[i][2] != '\0') {
      return Usage((std::string("unknown option ") + argv[i]).c_str());
    } else {
      words.push_back(argv[i]);
    }
  }
  if (words.empty()) return Usage("no command given");

  const std::string command = words[0];
  const std::size_t arguments = words.size() - 1;
  if (command == "version" && arguments == 0) return Version(options);
  if (command == "tables" && arguments == 0) return Tables(options);
  if (command == "info" && arguments == 1) return Info(options, words[1]);
  if (command == "rows" && arguments == 1) return Rows(options, words[1]);
  if (command == "check" && arguments == 1) return kortab_cli::CheckCommand(words[1], options.raw);
  if (command == "seal" && arguments == 1) return kortab_cli::SealCommand(words[1], options.raw);
  if (command == "label" && arguments >= 2 && arguments <= 4) {
    return Label(options, words[1], words[2], arguments >= 3 ? words[3] : "",
                 arguments >= 4 ? words[4] : "");
  }
  if (command == "version" || command == "tables" || command == "info" || command == "rows" ||
      command == "label" || command == "check" || command == "seal") {
    return Usage(("wrong number of arguments for " + command).c_str());
  }
  return Usage(("unknown command " + command).c_str());
}
