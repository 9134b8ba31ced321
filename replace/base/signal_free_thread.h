#pragma once
// Threads that stop requests do not reach.

#include <functional>
#include <thread>

namespace remplacer {

// Runs `body` on a new thread that takes no signal: a stop asked from outside
// must reach the thread that can hold it back while a file is being overwritten.
// Each system's own.
std::thread StartThreadWithoutSignals(std::function<void()> body);

}  // namespace remplacer
