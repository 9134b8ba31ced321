#pragma once
// Random bytes from the system itself, each system's own
// (linux/system_random.cpp, windows/system_random.cpp).

#include <cstddef>

namespace remplacer {

// Fills `bytes` from the system's random source (getrandom on Linux,
// BCryptGenRandom on Windows), afresh at every call: nothing the program gave
// out before tells what comes next, as a generator seeded once would.
void FillWithSystemRandom(unsigned char* bytes, size_t size);

}  // namespace remplacer
