/* A C client of the library: built as strict C11 with every warning an error,
   linked against the library and run. It fails to build when the public header
   stops being C, and fails to run when the declared types do not reach the
   exports. */
#include "kortab.h"

#include <stdio.h>
#include <string.h>

#if TAB_OK != 0 || TAB_NOT_FOUND != 255 || KORTAB_TEXT_SIZE != 521
#error "the return codes and the text size must be plain constants"
#endif

/* The header's version is the project's, which the build passes in. */
#if KORTAB_VERSION_MAJOR != KORTAB_EXPECTED_MAJOR || KORTAB_VERSION_MINOR != KORTAB_EXPECTED_MINOR || \
    KORTAB_VERSION_PATCH != KORTAB_EXPECTED_PATCH
#error "KORTAB_VERSION_MAJOR, _MINOR and _PATCH differ from the project's version"
#endif

int main(void) {
  /* The exports through pointers of the declared types, as a client that keeps
     them would hold them. */
  uint16_t (KORTAB_CALL *version_tables)(uint16_t *, char *, char *, uint16_t *) =
      KORTAB_VersionTables;
  uint16_t (KORTAB_CALL *infos_sur_table)(uint16_t *, char *, char *, char *, uint16_t *,
                                          uint16_t *) = KORTAB_InfosSurTable;
  uint16_t (KORTAB_CALL *lecture_libelle)(uint16_t *, char *, char *, char *, char *,
                                          uint16_t *, char *) = KORTAB_LectureLibelle;
  uint16_t (KORTAB_CALL *lecture_enregistrement)(uint16_t *, char *, uint16_t, char *, char *,
                                                 char *, uint16_t *, char *) =
      KORTAB_LectureEnregistrement;
  uint16_t (KORTAB_CALL *conversion)(const char *, uint16_t, char *) = KORTAB_ISO8859EnEditable;

  uint16_t status = 0, table_count = 0, rows = 0, max_row_size = 0, label_length = 0;
  char version[KORTAB_TEXT_SIZE], checksum[KORTAB_TEXT_SIZE];
  char description[KORTAB_TEXT_SIZE], field_name[KORTAB_TEXT_SIZE];
  char code_out[KORTAB_TEXT_SIZE], key2_out[KORTAB_TEXT_SIZE], key3_out[KORTAB_TEXT_SIZE];
  char label[KORTAB_TEXT_SIZE], copy[4];
  char table[] = "G05  ", code[] = "Da", key2[] = "", key3[] = "";
  int failures = 0;

  if (version_tables(&status, version, checksum, &table_count) != TAB_OK || table_count != 29 ||
      strcmp(version, "Version : 01.07 - 06/11/2001") != 0) {
    fprintf(stderr, "KORTAB_VersionTables: %u tables, version \"%s\"\n", table_count, version);
    ++failures;
  }
  if (lecture_libelle(&status, table, code, key2, key3, &label_length, label) != TAB_OK ||
      label_length != 10 || strcmp(label, "Assistant ") != 0 || strcmp(table, "G05") != 0) {
    fprintf(stderr, "KORTAB_LectureLibelle: \"%s\" (%u)\n", label, label_length);
    ++failures;
  }
  if (infos_sur_table(&status, table, description, field_name, &rows, &max_row_size) != TAB_OK ||
      rows != 13) {
    fprintf(stderr, "KORTAB_InfosSurTable: %u rows\n", rows);
    ++failures;
  }
  if (lecture_enregistrement(&status, table, 13, code_out, key2_out, key3_out, &label_length,
                             label) != TAB_OK ||
      strcmp(code_out, "G") != 0) {
    fprintf(stderr, "KORTAB_LectureEnregistrement: code \"%s\"\n", code_out);
    ++failures;
  }
  if (conversion("abc", 3, copy) != TAB_OK || memcmp(copy, "abc", 4) != 0) {
    fprintf(stderr, "KORTAB_ISO8859EnEditable failed\n");
    ++failures;
  }
  if (strcmp(KORTAB_VERSION_STRING, KORTAB_EXPECTED_STRING) != 0) {
    fprintf(stderr, "KORTAB_VERSION_STRING is \"%s\", the project's version %s\n",
            KORTAB_VERSION_STRING, KORTAB_EXPECTED_STRING);
    ++failures;
  }
  if (failures == 0) printf("%s\n", version);
  return failures == 0 ? 0 : 1;
}
