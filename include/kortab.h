/*
 * kortab.h -- reference tables of the card system's dictionary, for client programs.
 *
 * The library holds a dictionary of reference tables: short codes and the French
 * labels that go with them. Five functions read it. None needs to be called before
 * another; there is no initialisation or shutdown call. The first table query loads
 * the dictionary file "DICO-FR.KOR" (or, when that file is missing or bad, the copy
 * built into the library) and the tables then stay in memory as long as the library
 * stays loaded. Freeing the library (FreeLibrary, dlclose) returns all of their
 * memory, so a program may load and free it as often as it likes; the next load
 * reads the file afresh.
 *
 * Texts are 8-bit Windows-1252 strings, NUL-terminated, compared byte for byte with
 * case. Text inputs must be writable: a query overwrites their trailing spaces with
 * NULs. Text outputs are the caller's buffers: give each one room for
 * KORTAB_TEXT_SIZE bytes; the library does not know their size.
 *
 * Every table query writes the dictionary's source status to its first output:
 * 0 when the tables come from the dictionary file, otherwise the code that made the
 * library fall back to its built-in dictionary (TAB_ERR_FILE_OPEN, TAB_ERR_READ,
 * TAB_ERR_CHECKSUM or TAB_ERR_LINE_TOO_LONG).
 *
 * What a table query leaves in the caller's buffers, by its result:
 *   TAB_ERR_PARAM   nothing is touched: no input is trimmed, no output written, and
 *                   the dictionary is not loaded.
 *   TAB_ERR_MEMORY  the text inputs are trimmed; every output, the status included,
 *                   stays as it was. The next query loads again.
 *   any other       the status is written. Each function's comment below says which
 *                   outputs it clears (texts to "", numbers to 0) before it searches,
 *                   and what it writes on TAB_OK and on the failures that follow a
 *                   search.
 *
 * Do not call these functions from your own DllMain: the first query reads a file
 * and takes a lock. Do not free the library while another thread may still be inside
 * one of them: as with any library, that thread would then run in unmapped code and
 * read freed memory.
 */
#ifndef KORTAB_H
#define KORTAB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The standard calling convention of Windows. On 32-bit x86 each function pops
   its own arguments, and the DLL exports the plain names (no @N), at the ordinals
   given below, whatever the compiler makes of them. */
#if defined(_WIN32)
#define KORTAB_CALL __stdcall
#else
#define KORTAB_CALL
#endif

#if defined(_WIN32)
#define KORTAB_API
#elif defined(KORTAB_BUILDING_LIBRARY)
#define KORTAB_API __attribute__((visibility("default")))
#else
#define KORTAB_API
#endif

/*
 * The version of the library that this header belongs to, for a check at compile
 * time: KORTAB_VERSION_MAJOR changes when a program built against an older header
 * could no longer load the library (the shared library's soname follows it).
 */
#define KORTAB_VERSION_MAJOR 1
#define KORTAB_VERSION_MINOR 0
#define KORTAB_VERSION_PATCH 0
#define KORTAB_VERSION_STRING "1.0.0"

/* Room that every text output needs: any stored text with its NUL fits in it. */
#define KORTAB_TEXT_SIZE 521

/* Return codes. Codes 2, 6, 18 and 20 reach a client only as a source status. */
#define TAB_OK                 0   /* success */
#define TAB_ERR_FILE_OPEN      2   /* status: the dictionary file was not found or cannot be opened */
#define TAB_ERR_READ           6   /* status: a read of the dictionary file failed, or its content is unusable */
#define TAB_ERR_NO_TABLE      12   /* no table of that name exists */
#define TAB_ERR_MEMORY        14   /* memory ran out while loading; the next query loads again */
#define TAB_ERR_PARAM         15   /* a required pointer is null, or a length is out of range */
#define TAB_ERR_CHECKSUM      18   /* status: the dictionary file does not match its Checksum row */
#define TAB_ERR_LINE_TOO_LONG 20   /* status: a dictionary line is longer than 521 characters */
#define TAB_END_OF_DATA      254   /* internal: end of the dictionary text; never returned */
#define TAB_NOT_FOUND        255   /* no such row, a row number out of range, or an empty input */

/*
 * Ordinal 1. The dictionary's version text and checksum text (rows "Version" and
 * "Checksum" of table G999) and the number of tables loaded.
 *   status       out: source status
 *   version      out: version text; left as it was when there is no table G999
 *   checksum     out: checksum text; left as it was when there is no table G999
 *   table_count  out: number of tables in the store
 * Returns TAB_OK, TAB_ERR_PARAM or TAB_ERR_MEMORY. TAB_OK writes the status and
 * table_count, and the two texts from G999: each one "" when its row is missing, both
 * left as they were when there is no G999. Nothing is cleared beforehand.
 */
KORTAB_API uint16_t KORTAB_CALL KORTAB_VersionTables(uint16_t *status, char *version,
                                                     char *checksum, uint16_t *table_count);

/*
 * Ordinal 2. A table's description and field name (from tables NOM_TABLE and
 * NOM_CHAMP), its row count and its largest row size.
 *   status        out: source status
 *   table         in, trimmed: the table's name
 *   description   out: the table's label in NOM_TABLE
 *   field_name    out: the table's label in NOM_CHAMP
 *   row_count     out: number of rows
 *   max_row_size  out: largest row, in bytes: its five fields each with a NUL
 * Clears description, field_name, row_count and max_row_size before it searches.
 * Returns TAB_OK (all four written), TAB_ERR_PARAM, TAB_ERR_MEMORY,
 * TAB_ERR_NO_TABLE (no such table, or NOM_TABLE does not list itself: the outputs stay
 * cleared; or no table NOM_CHAMP: the description is written, the rest stays cleared)
 * or TAB_NOT_FOUND (no NOM_TABLE row for the table: all stay cleared; no NOM_CHAMP
 * row: the description is written, the rest stays cleared).
 */
KORTAB_API uint16_t KORTAB_CALL KORTAB_InfosSurTable(uint16_t *status, char *table,
                                                     char *description, char *field_name,
                                                     uint16_t *row_count, uint16_t *max_row_size);

/*
 * Ordinal 3. The label of the first row of a table whose code matches and whose
 * key2 and key3 are equal to those asked for or, stored, begin with "*".
 *   status        out: source status
 *   table, code, key2, key3   in, trimmed
 *   label_length  out: the label's length in bytes, NUL not counted
 *   label         out: the label, trailing spaces included
 * Clears label and label_length before it searches. Returns TAB_OK (both written),
 * TAB_ERR_PARAM, TAB_ERR_MEMORY, or TAB_ERR_NO_TABLE or TAB_NOT_FOUND (both stay
 * cleared).
 */
KORTAB_API uint16_t KORTAB_CALL KORTAB_LectureLibelle(uint16_t *status, char *table, char *code,
                                                      char *key2, char *key3,
                                                      uint16_t *label_length, char *label);

/*
 * Ordinal 4. Row number `row` (1 for the first) of a table, field by field.
 *   status        out: source status
 *   table         in, trimmed
 *   row           in: 1 to the table's row count
 *   code, key2, key3   out: the row's keys
 *   label_length  out: the label's length in bytes
 *   label         out: the label
 * Clears code, key2, key3, label and label_length before it searches. Returns TAB_OK
 * (all five written), TAB_ERR_PARAM, TAB_ERR_MEMORY, or TAB_ERR_NO_TABLE or
 * TAB_NOT_FOUND (all five stay cleared).
 */
KORTAB_API uint16_t KORTAB_CALL KORTAB_LectureEnregistrement(uint16_t *status, char *table,
                                                             uint16_t row, char *code,
                                                             char *key2, char *key3,
                                                             uint16_t *label_length, char *label);

/*
 * Ordinal 5. Copies `length` bytes of `source` through the conversion table into
 * `destination` and writes a NUL after them. Never loads the dictionary.
 *   source       in: the bytes; NULs among them are converted like any byte
 *   length       in: 1 to 32,767
 *   destination  out: room for length + 1 bytes; may be, or overlap, the source
 * Returns TAB_OK (length + 1 bytes written), TAB_NOT_FOUND (length 0, tested first)
 * or TAB_ERR_PARAM (a null pointer, or a length over 32,767); on either failure
 * nothing is written.
 */
KORTAB_API uint16_t KORTAB_CALL KORTAB_ISO8859EnEditable(const char *source, uint16_t length,
                                                         char *destination);

#ifdef __cplusplus
}
#endif

#endif /* KORTAB_H */
