#pragma once
// How many cores the program may run on at once, for sizing its threads.

namespace remplacer {

// The cores this process may use, not those the machine has: on Unix its CPU
// set (taskset, a container's cpuset) and, where its cgroup sets one, its CPU
// quota (cpu.max) rounded up; on Windows its affinity mask. At least 1.
unsigned UsableCores();

}  // namespace remplacer
