#include "replace/batch/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace remplacer {
namespace {

unsigned CoresInCpuSet() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

// The quota of cgroup v2 ("max" or "QUOTA PERIOD" in cpu.max), in whole cores
// rounded up; 0 where none is set or none can be read.
unsigned CoresInQuota() {
  std::ifstream cgroup("/proc/self/cgroup");
  std::string line;
  // "0::/path" is the process's group in the unified hierarchy.
  while (std::getline(cgroup, line)) {
    if (!line.starts_with("0::")) continue;
    std::ifstream limit("/sys/fs/cgroup" + line.substr(3) + "/cpu.max");
    std::string quota;
    long long period = 0;
    if (!(limit >> quota >> period) || quota == "max" || period <= 0) return 0;
    long long microseconds = 0;
    std::istringstream(quota) >> microseconds;
    if (microseconds <= 0) return 0;
    return static_cast<unsigned>((microseconds + period - 1) / period);
  }
  return 0;
}

}  // namespace

unsigned UsableCores() {
  unsigned cores = CoresInCpuSet();
  if (const unsigned quota = CoresInQuota(); quota != 0) cores = std::min(cores, quota);
  return std::max(cores, 1u);
}

}  // namespace remplacer
