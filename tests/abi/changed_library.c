/* A libkortab.so.1 whose row export takes its row number as a 32-bit
   integer: the ABI check must refuse it against the baseline. The other
   exports are as the header declares them. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT uint16_t KORTAB_VersionTables(uint16_t *status, char *version, char *checksum,
                                     uint16_t *table_count) {
  (void)status, (void)version, (void)checksum, (void)table_count;
  return 0;
}

EXPORT uint16_t KORTAB_InfosSurTable(uint16_t *status, char *table, char *description,
                                     char *field_name, uint16_t *row_count,
                                     uint16_t *max_row_size) {
  (void)status, (void)table, (void)description, (void)field_name, (void)row_count;
  (void)max_row_size;
  return 0;
}

EXPORT uint16_t KORTAB_LectureLibelle(uint16_t *status, char *table, char *code, char *key2,
                                      char *key3, uint16_t *label_length, char *label) {
  (void)status, (void)table, (void)code, (void)key2, (void)key3, (void)label_length;
  (void)label;
  return 0;
}

EXPORT uint16_t KORTAB_LectureEnregistrement(uint16_t *status, char *table, uint32_t row,
                                             char *code, char *key2, char *key3,
                                             uint16_t *label_length, char *label) {
  (void)status, (void)table, (void)row, (void)code, (void)key2, (void)key3;
  (void)label_length, (void)label;
  return 0;
}

EXPORT uint16_t KORTAB_ISO8859EnEditable(const char *source, uint16_t length,
                                         char *destination) {
  (void)source, (void)length, (void)destination;
  return 0;
}
