/*
 * Runs a load again and again with a different platform fault each time, and lists the I/O faults
 * that a verifying load can be given. The sweep learns its range from an undisturbed run, so
 * `arrange` has to set up the same conditions on every pass for allocation k to mean the same one.
 */
#include "support/fault_sweep.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "kortab.h"
#include "support/library_state.h"

namespace kortab::test_support {

void SweepFailingAllocations(const AllocationSweep& sweep) {
  StartFresh();
  sweep.arrange();
  sweep.clean_run();
  const int allocations = fake::AllocationCount();
  // With 10 allocations, a `first` of -2 gives 8, so 8, 9 and 10 fail in turn.
  const int first = sweep.first > 0 ? sweep.first : allocations + sweep.first;
  ASSERT_GE(first, 1) << "the clean run made " << allocations << " allocations";
  // Without this check a start past the last allocation would skip the loop and pass untested.
  ASSERT_LE(first, allocations);

  for (int k = first; k <= allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
    StartFresh();
    sweep.arrange();
    fake::FailAllocation(k);
    sweep.failed(k);
    // A failed ASSERT in a callback leaves only that callback, so the sweep has to stop itself.
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_FALSE(IsLoaded());
    EXPECT_EQ(fake::OutstandingAllocations(), 0);
    EXPECT_EQ(fake::OpenStreamCount(), 0);
    sweep.retried(k);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

std::vector<IoFault> VerifiedLoadIoFaults() {
  std::vector<IoFault> faults = {
      {"the loader's open", [] { fake::FailOpen(1); }, TAB_ERR_FILE_OPEN},
      {"the verification's open", [] { fake::FailOpen(2); }, TAB_ERR_FILE_OPEN},
      {"the verification's close", [] { fake::FailClose(1); }, TAB_ERR_READ},
      // The loader closes last, once the verification has spoken; its failure changes nothing.
      {"the loader's close", [] { fake::FailClose(2); }, TAB_OK},
  };
  for (int k = 1; k <= 3; ++k) {
    std::string name = "block read ";
    name += std::to_string(k);
    // k is captured by value because the script runs after this loop has ended.
    faults.push_back({name, [k] { fake::FailBlockRead(k); }, TAB_ERR_READ});
  }
  return faults;
}

}  // namespace kortab::test_support
