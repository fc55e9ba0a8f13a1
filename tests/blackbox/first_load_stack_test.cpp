// How much stack the first table query takes: it finds the file (on Windows
// through the shell's folder service, loaded for the occasion), reads it or
// the built-in text into the store and, for a file, verifies it, all on the
// caller's thread. A client may make that first query from a thread with a
// small stack, so the load keeps its buffers off the stack. Measured in a
// process of its own, whose first query this is: the stack below the caller
// is marked, the query runs, and the deepest byte that lost its mark shows how
// far the load reached.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "kortab.h"

namespace {

constexpr std::size_t kBudget = 64 * 1024;
// Marked below the caller's frame; the load must stay well within it.
constexpr std::size_t kMarkedDepth = 4 * kBudget;
// Room left for the frames of the marking and measuring functions themselves.
constexpr std::size_t kGap = 1024;
constexpr unsigned char kMark = 0xA5;

// Marks from the top down, so that a stack that grows page by page, as on
// Windows, grows in order.
__attribute__((noinline)) void Mark(volatile unsigned char* top, std::size_t depth) {
  for (std::size_t i = 1; i <= depth; ++i) top[-static_cast<std::ptrdiff_t>(i)] = kMark;
}

__attribute__((noinline)) std::size_t DeepestUse(volatile unsigned char* top, std::size_t depth) {
  std::size_t unused = 0;
  while (unused < depth && top[-static_cast<std::ptrdiff_t>(depth - unused)] == kMark) ++unused;
  return depth - unused;
}

struct FirstQuery {
  uint16_t result = 0xFFFF;
  uint16_t table_count = 0;
  std::size_t stack_bytes = 0;
};

// Static, so that the caller's own frame stays small.
char g_version[KORTAB_TEXT_SIZE];
char g_checksum[KORTAB_TEXT_SIZE];

__attribute__((noinline)) void RunFirstQuery(FirstQuery* out) {
  volatile unsigned char here = 0;
  auto* top = reinterpret_cast<volatile unsigned char*>(reinterpret_cast<uintptr_t>(&here) - kGap);
  Mark(top, kMarkedDepth);
  uint16_t status = 0;
  out->result = KORTAB_VersionTables(&status, g_version, g_checksum, &out->table_count);
  out->stack_bytes = DeepestUse(top, kMarkedDepth) + kGap;
}

TEST(FirstLoad, StaysWithinItsStackBudget) {
  FirstQuery first;
  std::thread(RunFirstQuery, &first).join();
  ASSERT_EQ(first.result, TAB_OK);
  EXPECT_GT(first.table_count, 0);
  EXPECT_LT(first.stack_bytes, kBudget);
  RecordProperty("first_load_stack_bytes", static_cast<int>(first.stack_bytes));
  std::printf("the first load took %zu bytes of stack\n", first.stack_bytes);
}

}  // namespace
