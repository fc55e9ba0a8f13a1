/* A C11 client of the installed library: the version and one label. */
#include <stdio.h>

#include <kortab.h>

/* Each failed call ends the run with exit status 1, so the two result lines appear only when both
   calls have returned TAB_OK. */
int main(void) {
  uint16_t status = 0;
  uint16_t table_count = 0;
  uint16_t length = 0;
  /* The text buffers start uninitialised, so they may be read only once the call that fills them
     has returned TAB_OK. */
  char version[KORTAB_TEXT_SIZE];
  char checksum[KORTAB_TEXT_SIZE];
  char label[KORTAB_TEXT_SIZE];
  char table[] = "G01";
  char code[] = "01  ";
  char key2[] = "";
  char key3[] = "";

  uint16_t result = KORTAB_VersionTables(&status, version, checksum, &table_count);
  if (result != TAB_OK) {
    printf("c: KORTAB_VersionTables returned %u\n", (unsigned)result);
    return 1;
  }
  result = KORTAB_LectureLibelle(&status, table, code, key2, key3, &length, label);
  if (result != TAB_OK) {
    printf("c: KORTAB_LectureLibelle returned %u\n", (unsigned)result);
    return 1;
  }
  printf("c: %s, %u tables\n", version, (unsigned)table_count);
  printf("c: G01 %s = %s (%u)\n", code, label, (unsigned)length);
  return 0;
}
