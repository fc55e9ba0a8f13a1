// Faults of the platform made to strike a load in turn: every allocation, one
// after the other, and each I/O operation of a load that verifies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kortab::test_support {

// A sweep over the allocations of one load. A clean run counts them; then, for
// each k from the first to fail to the last, the library starts afresh,
// `arrange` sets the platform up, allocation k fails and `failed(k)` runs the
// load and checks its answer. The failure must be clean: nothing loaded, no
// area outstanding, no stream open. `retried(k)` then runs the next query and
// checks that it loads.
struct AllocationSweep {
  std::function<void()> arrange = [] {};   // files and scripts, after each fresh start
  std::function<void()> clean_run;         // the load, undisturbed
  std::function<void(int k)> failed;       // the load with allocation k failing
  std::function<void(int k)> retried;      // the query after it
  // The first allocation to fail: 1, or, at 0 or below, that many before the
  // clean run's last (0 is the last alone).
  int first = 1;
};
void SweepFailingAllocations(const AllocationSweep& sweep);

// One fault of the platform, scripted before a load, and the source status
// that the load then reports.
struct IoFault {
  std::string name;
  std::function<void()> script;
  uint16_t status;
};

// Each I/O operation of the load of a file that verifies in three block reads
// (from 16 KiB to 24 KiB in front of its Checksum row), failing in turn: the
// two opens, the verification's block reads, and the two closes. The loader's
// byte reads are swept one by one elsewhere.
std::vector<IoFault> VerifiedLoadIoFaults();

}  // namespace kortab::test_support
