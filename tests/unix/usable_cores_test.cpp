// The cores counted for the threads are the CPU set's, as under taskset or a
// container's cpuset, not the machine's.
#include "replace/batch/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

namespace remplacer {
namespace {

TEST(UsableCoresTest, FollowsTheCpuSet) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
  }
  for (size_t count : {size_t{1}, size_t{2}}) {
    if (count > allowed.size()) continue;
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &fewer);
    ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    const unsigned counted = UsableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    // A CPU quota may lower it further, never raise it.
    EXPECT_GE(counted, 1u);
    EXPECT_LE(counted, count);
  }
}

}  // namespace
}  // namespace remplacer
