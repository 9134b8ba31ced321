#pragma once
// A few threads kept for one caller, for work that can be done side by side.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace remplacer {

// Threads started once and given work many times, so that work handed over
// often costs no thread start each time. They take no signal
// (StartThreadWithoutSignals). Only the thread that made them gives them work.
//
// Example:
//   HelperThreads helpers(2);
//   helpers.Start([&] { FlushEverything(); });  // on a helper, at once
//   helpers.ForEach(files.size(), [&](size_t i) { Rename(files[i]); });
//   helpers.Wait();  // FlushEverything() has returned too
class HelperThreads {
 public:
  explicit HelperThreads(unsigned count);
  // Waits for the work given to end.
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Runs `task` on a helper as soon as one is free; on this thread, at once,
  // where there are no helpers.
  void Start(std::function<void()> task);
  // Calls each(i) for every i below `count`, on this thread and on the helpers
  // free at the call, so that no call waits behind a task started earlier.
  // Returns once every call has returned; rethrows the first exception thrown.
  void ForEach(size_t count, const std::function<void(size_t)>& each);
  // Returns once every task started has returned; rethrows the first exception
  // one of them threw.
  void Wait();

 private:
  void Serve();
  void Rethrow();

  std::mutex mutex_;
  std::condition_variable task_given_, task_done_;
  std::deque<std::function<void()>> tasks_;  // given and not yet begun
  size_t busy_ = 0;                          // tasks begun and not yet returned
  bool stopping_ = false;
  std::exception_ptr failure_;  // the first a task threw, until rethrown
  std::vector<std::thread> threads_;
};

}  // namespace remplacer
