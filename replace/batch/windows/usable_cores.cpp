/*
 * Counts the bits set in the process's affinity mask: 0b1011 gives 3.
 */
#include "replace/batch/usable_cores.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace remplacer {

unsigned UsableCores() {
  DWORD_PTR process = 0, system = 0;
  // The mask reads 0 for a process spanning several processor groups.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace remplacer
