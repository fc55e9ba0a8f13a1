/*
 * Routes the client's table queries to one of two sources and turns their result codes into
 * messages and exit statuses. OpenDictionary must run first: it leaves the store null for the
 * installed dictionary or fills it from the named file, and each query function tests that pointer
 * to choose between the export and the core. ForEachRow builds a table walk on the single-row
 * query. Failures pass through Diagnose and NoteFailureDetail, so the same facts reach standard
 * error and the JSON error document.
 */
#include "kortab/queried_dictionary.h"

#include "kortab/file_writing.h"
#include "kortab/output.h"
#include "kortab/refusal.h"
#include "maintenance/check.h"
#include "maintenance/refusals.h"

namespace kortab_cli {

// Builds the NUL-terminated buffer that the queries may write to: "G05" becomes four bytes. With
// raw the argument's bytes are taken as they stand; otherwise they are converted to Windows-1252
// first.
InputText::InputText(const std::string& text, bool raw) {
  const std::string encoded = raw ? text : ToWindows1252(text);
  bytes.assign(encoded.begin(), encoded.end());
  bytes.push_back('\0');
}

// Runs on every normal way out of the owner's scope, which is why the error returns in
// OpenDictionary release nothing themselves. It also passes on a null store when the installed
// dictionary is in use.
Dictionary::~Dictionary() { kortab::ReleaseCandidate(&store); }

int OpenDictionary(const GlobalOptions& options, Dictionary* dictionary) {
  // Leaving the store null is the signal that sends the later queries to the exports.
  if (options.file.empty()) return kExitOk;
  // Comes before the store is created and the file is read, so a path refused here is not loaded.
  // A nonzero answer is already the exit status.
  if (int refused = RefuseSpecialFile(options.file)) return refused;
  if (kortab::CreateCandidate(&dictionary->store) != TAB_OK) {
    Diagnose("out of memory while reading " + options.file);
    return kExitFailure;
  }
  kortab::DictionaryCheck check;
  if (kortab::LoadCandidateFile(options.file.c_str(), dictionary->store, &check) == TAB_OK) {
    return kExitOk;
  }
  // Separates two failures: a check that could not be carried out ends with ReportCannotExamine's
  // status, while a fault in the file's contents goes on below and ends with kExitNotFound.
  if (!kortab::IsFaultOfFile(check.fault)) return ReportCannotExamine(options.file, check);
  const Finding refusal = RefusalFinding(check);
  Diagnose(FormatFinding(options.file, refusal));
  const std::string message = options.file + " is refused (status " + std::to_string(check.status) +
                              "): it gives no answers; kortab check " + options.file + " says more";
  NoteFailureDetail("file", options.file);
  NoteFailureDetail("status", check.status);
  NoteFailureDetail("rule", refusal.rule);
  NoteFailureDetail("reason", refusal.message);
  // Must follow the finding above: only the last diagnosed message becomes "error" in the JSON
  // document, and the precise rule and reason travel as the details noted before it.
  Diagnose(message);
  return kExitNotFound;
}

// The installed dictionary answers through the exports; a file named by
// --file was read and verified, and its answers carry status 0, as a client's
// would from that file in the coffre folder. Both trim their inputs in the
// same place.
uint16_t VersionTables(const Dictionary& dictionary, uint16_t* status, char* version,
                       char* checksum, uint16_t* table_count) {
  if (dictionary.store == nullptr) return KORTAB_VersionTables(status, version, checksum, table_count);
  return kortab::CandidateVersionTables(*dictionary.store, status, version, checksum, table_count);
}

uint16_t InfosSurTable(const Dictionary& dictionary, uint16_t* status, char* table,
                       char* description, char* field_name, uint16_t* row_count,
                       uint16_t* max_row_size) {
  if (dictionary.store == nullptr) {
    return KORTAB_InfosSurTable(status, table, description, field_name, row_count, max_row_size);
  }
  return kortab::CandidateInfosSurTable(*dictionary.store, status, table, description, field_name, row_count,
                                    max_row_size);
}

uint16_t LectureLibelle(const Dictionary& dictionary, uint16_t* status, char* table, char* code,
                        char* key2, char* key3, uint16_t* label_length, char* label) {
  if (dictionary.store == nullptr) {
    return KORTAB_LectureLibelle(status, table, code, key2, key3, label_length, label);
  }
  return kortab::CandidateLectureLibelle(*dictionary.store, status, table, code, key2, key3, label_length, label);
}

uint16_t LectureEnregistrement(const Dictionary& dictionary, uint16_t* status, char* table,
                               uint16_t row, char* code, char* key2, char* key3,
                               uint16_t* label_length, char* label) {
  if (dictionary.store == nullptr) {
    return KORTAB_LectureEnregistrement(status, table, row, code, key2, key3, label_length, label);
  }
  return kortab::CandidateLectureEnregistrement(*dictionary.store, status, table, row, code, key2, key3,
                                            label_length, label);
}

// Asks for one row after another instead of reading the row count first, so the end of the table
// is simply the first TAB_NOT_FOUND. The status is rewritten through the caller's pointer by the
// queries, not by this function.
uint16_t ForEachRow(const Dictionary& dictionary, const char* table, uint16_t* status,
                    const std::function<void(const Row&)>& each) {
  // The query takes a writable name, so the caller's constant text is copied, with its terminating
  // NUL, into one buffer that serves the whole walk.
  std::vector<char> name(table, table + std::char_traits<char>::length(table) + 1);
  // The counter is wider than the row number on purpose of the bound: a uint16_t would wrap from
  // 65,535 to 0 and the loop would never end. Here it reaches 65,536 and stops.
  for (uint32_t number = 1; number <= UINT16_MAX; ++number) {
    // A fresh, zeroed row for each call, so no text is left over from the row before. It lives for
    // one round only; a callback must copy what it wants to keep.
    Row row;
    uint16_t label_length = 0;
    uint16_t result = LectureEnregistrement(dictionary, status, name.data(),
                                            static_cast<uint16_t>(number), row.code.bytes,
                                            row.key2.bytes, row.key3.bytes, &label_length,
                                            row.label.bytes);
    // Past the last row; a table that lists no row at all is still a table.
    if (result == TAB_NOT_FOUND) return TAB_OK;
    if (result != TAB_OK) return result;
    each(row);
  }
  return TAB_OK;
}

const char* DescribeSource(uint16_t status) {
  switch (status) {
    case TAB_OK: return "dictionary file";
    case TAB_ERR_FILE_OPEN: return "built-in dictionary: no dictionary file could be opened";
    case TAB_ERR_READ:
      return "built-in dictionary: the dictionary file was refused: a read error, a line with too "
             "few fields or a store limit";
    case TAB_ERR_CHECKSUM: return "built-in dictionary: the dictionary file does not match its checksum";
    case TAB_ERR_LINE_TOO_LONG: return "built-in dictionary: the dictionary file has a line over 521 characters";
    // Any other status still names the built-in dictionary, without a reason.
    default: return "built-in dictionary";
  }
}

// Call it only for a result other than TAB_OK, which would land in the default case and be
// reported as a library failure.
int ReportQueryFailure(uint16_t result, const std::string& table, const std::string& what) {
  std::string message;
  int exit_status = kExitNotFound;
  switch (result) {
    case TAB_ERR_NO_TABLE:
      // Quotes make an empty name or one with a space visible: G05 is printed bare, an empty name
      // as "".
      message = "no table " + (table.empty() || table.find(' ') != std::string::npos ? Quoted(table) : table) +
                " (NOM_TABLE does not list it, or no row of it was loaded)";
      break;
    case TAB_NOT_FOUND:
      message = what;
      break;
    case TAB_ERR_MEMORY:
      message = "out of memory while loading the dictionary";
      exit_status = kExitFailure;
      break;
    default:
      message = "the library answered " + std::to_string(result);
      exit_status = kExitFailure;
      break;
  }
  return ReportFailure(result, message, exit_status);
}

int ReportFailure(uint16_t result, const std::string& message, int exit_status) {
  // Details are stored by name, so a second failure reported in the same run replaces the earlier
  // result.
  NoteFailureDetail("result", result);
  Diagnose(message);
  return exit_status;
}

}  // namespace kortab_cli
