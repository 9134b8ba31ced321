#include "replace/batch/helper_threads.h"

#include <algorithm>
#include <atomic>

#include "replace/base/signal_free_thread.h"

namespace remplacer {

HelperThreads::HelperThreads(unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    threads_.push_back(StartThreadWithoutSignals([this] { Serve(); }));
}

HelperThreads::~HelperThreads() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  task_given_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void HelperThreads::Serve() {
  MutexLock lock(mutex_);
  for (;;) {
    lock.Wait(task_given_, [this]() REQUIRES(mutex_) { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // stopping, and every task given has begun
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    ++busy_;
    lock.Unlock();
    std::exception_ptr failure;
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    task = nullptr;  // what it holds goes before the task is told done
    lock.Lock();
    if (failure && !failure_) failure_ = failure;
    --busy_;
    task_done_.notify_all();
  }
}

void HelperThreads::Start(std::function<void()> task) {
  if (threads_.empty()) {
    task();
    return;
  }
  {
    MutexLock lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  task_given_.notify_one();
}

void HelperThreads::ForEach(size_t count, const std::function<void(size_t)>& each) {
  std::atomic<size_t> next{0};
  const auto take_turns = [&]() -> std::exception_ptr {
    try {
      for (size_t i; (i = next.fetch_add(1)) < count;) each(i);
    } catch (...) {
      next = count;  // the others stop at their next turn
      return std::current_exception();
    }
    return nullptr;
  };
  std::exception_ptr failure;  // the first thrown; under mutex_
  size_t helping = 0;          // helpers' shares not yet over; under mutex_
  size_t given = 0;
  {
    MutexLock lock(mutex_);
    // Only helpers free now: one busy with a task started earlier would keep
    // this call waiting for that task too.
    const size_t free = threads_.size() - busy_ - tasks_.size();
    given = helping = std::min(free, count > 0 ? count - 1 : 0);
    for (size_t i = 0; i < given; ++i) {
      tasks_.push_back([&] {
        std::exception_ptr thrown = take_turns();
        MutexLock share_over(mutex_);
        if (thrown && !failure) failure = thrown;
        --helping;  // the last touch of this frame: the call may return now
      });
    }
  }
  for (size_t i = 0; i < given; ++i) task_given_.notify_one();
  std::exception_ptr own = take_turns();
  MutexLock lock(mutex_);
  lock.Wait(task_done_, [&] { return helping == 0; });
  if (own) std::rethrow_exception(own);
  if (failure) std::rethrow_exception(failure);
}

void HelperThreads::Wait() {
  {
    MutexLock lock(mutex_);
    lock.Wait(task_done_, [this]() REQUIRES(mutex_) { return tasks_.empty() && busy_ == 0; });
  }
  Rethrow();
}

void HelperThreads::Rethrow() {
  std::exception_ptr failure;
  {
    MutexLock lock(mutex_);
    std::swap(failure, failure_);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace remplacer
