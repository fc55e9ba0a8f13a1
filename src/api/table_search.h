// How the queries find a table and a row in the store: the query logic that
// api/ holds beside the exports, shared by the exports and the maintainer's
// client through api/store_queries.h.
#pragma once

#include <cstdint>

#include "dictionary/store.h"

namespace kortab {

// The meta tables, and the rows of G999 that name the dictionary's version.
inline constexpr char kTableOfFields[] = "NOM_CHAMP";
inline constexpr char kInformationTable[] = "G999";
inline constexpr char kVersionCode[] = "Version";

// A table is found by name with FindListedTable (dictionary/store.h): the
// first entry of the name, when NOM_TABLE lists it and rows were loaded under it.

// The label of the table's first row whose code equals `code` and whose key2
// and key3 equal those asked for or begin with "*". TAB_OK, or TAB_NOT_FOUND
// with the label empty and the length 0.
uint16_t FindLabel(const TableEntry* table, const char* code, const char* key2,
                   const char* key3, char* label, uint16_t* label_length);

}  // namespace kortab
