// Which copy of the dictionary answers the client, said once.
//
// The library's exports answer every query about the installed dictionary:
// version, tables, info, label and rows call KORTAB_* in the shared library,
// the same calls that client programs make, so that they see what those
// programs see. The core linked into this program answers everything about a
// file named on the command line (--file, check, seal and the other
// maintainer's commands), over a store of this program's own, and never
// touches the library's process-wide store. The two meet only here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kortab.h"
#include "kortab/command_line.h"
#include "maintenance/candidate.h"

namespace kortab_cli {

// The dictionary the queries ask: the installed one through the exports, or,
// with --file, a store of this program's own read from that file.
struct Dictionary {
  kortab::CandidateDictionary* store = nullptr;  // null: the installed dictionary
  Dictionary() = default;
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  ~Dictionary();  // empties and releases the store
};

// Chooses the dictionary for the options: the installed one, or the file that
// --file names, read and verified exactly as the library reads its dictionary
// file. A file the library would refuse gives no answers at all: the reason
// goes to stderr (and into the error document with --json), and the exit status to
// end with is returned (1 refused, 3 cannot be read); kExitOk otherwise.
int OpenDictionary(const GlobalOptions& options, Dictionary* dictionary);

// A writable copy of an argument in the dictionary's encoding: the queries
// trim their text inputs in place.
struct InputText {
  std::vector<char> bytes;
  InputText(const std::string& text, bool raw);
  char* get() { return bytes.data(); }
};

struct OutputText {
  char bytes[KORTAB_TEXT_SIZE] = {};
};

// The four table queries, with the exports' parameters and answers.
uint16_t VersionTables(const Dictionary& dictionary, uint16_t* status, char* version,
                       char* checksum, uint16_t* table_count);
uint16_t InfosSurTable(const Dictionary& dictionary, uint16_t* status, char* table,
                       char* description, char* field_name, uint16_t* row_count,
                       uint16_t* max_row_size);
uint16_t LectureLibelle(const Dictionary& dictionary, uint16_t* status, char* table, char* code,
                        char* key2, char* key3, uint16_t* label_length, char* label);
uint16_t LectureEnregistrement(const Dictionary& dictionary, uint16_t* status, char* table,
                               uint16_t row, char* code, char* key2, char* key3,
                               uint16_t* label_length, char* label);

// One row as LectureEnregistrement gives it.
struct Row {
  OutputText code, key2, key3, label;
};

// Calls `each` on rows 1, 2, ... of `table` until the table ends, up to row
// 65,535, the last a 16-bit row number reaches. TAB_OK, or the result that
// ended the walk before its first row (TAB_ERR_NO_TABLE, TAB_ERR_MEMORY).
uint16_t ForEachRow(const Dictionary& dictionary, const char* table, uint16_t* status,
                    const std::function<void(const Row&)>& each);

// What a source status says: which dictionary answers, and why.
const char* DescribeSource(uint16_t status);

// Says why a query failed (stderr, and the error document with --json) and gives
// the exit status: 1 for no such table or row, 3 when the library failed.
// `what` names what was not found, e.g. "no row with code \"Xx\" in table G05".
int ReportQueryFailure(uint16_t result, const std::string& table, const std::string& what);

// Says `message` on stderr, notes the library's `result` for the error
// document of --json, and gives `exit_status`.
int ReportFailure(uint16_t result, const std::string& message, int exit_status);

}  // namespace kortab_cli
