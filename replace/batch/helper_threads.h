#pragma once
// A few threads kept for one caller, for work that can be done side by side.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "replace/base/thread_safety.h"

namespace remplacer {

// Threads started once and given work many times, so that work handed over
// often costs no thread start each time. They take no signal
// (StartThreadWithoutSignals). Only the thread that made them gives them work.
// A run's finisher uses them (docs/architecture.md lists a run's threads).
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
  void Start(std::function<void()> task) EXCLUDES(mutex_);
  // Calls each(i) for every i below `count`, on this thread and on the helpers
  // free at the call, so that no call waits behind a task started earlier.
  // Returns once every call has returned; rethrows the first exception thrown.
  void ForEach(size_t count, const std::function<void(size_t)>& each) EXCLUDES(mutex_);
  // Returns once every task started has returned; rethrows the first exception
  // one of them threw.
  void Wait() EXCLUDES(mutex_);

 private:
  void Serve() EXCLUDES(mutex_);
  void Rethrow() EXCLUDES(mutex_);

  Mutex mutex_;
  std::condition_variable task_given_, task_done_;
  std::deque<std::function<void()>> tasks_ GUARDED_BY(mutex_);  // given and not yet begun
  size_t busy_ GUARDED_BY(mutex_) = 0;                          // tasks begun and not yet returned
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::exception_ptr failure_ GUARDED_BY(mutex_);  // the first a task threw, until rethrown
  // Made by the constructor and joined by the destructor: the owner's alone.
  std::vector<std::thread> threads_;
};

}  // namespace remplacer
