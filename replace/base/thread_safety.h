#pragma once
// What each lock guards, said so that clang checks it (-Wthread-safety): a
// field read or written without its mutex, or a function called without the
// lock it requires, fails the clang build. Other compilers see plain mutexes.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define REMPLACER_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define REMPLACER_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) REMPLACER_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY REMPLACER_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) REMPLACER_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) REMPLACER_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) REMPLACER_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) REMPLACER_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) REMPLACER_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) REMPLACER_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS REMPLACER_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace remplacer {

// A std::mutex that clang's analysis knows as a lock.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex from its making to its end, unless let go meanwhile, and waits
// on std::condition_variable with it. A predicate reading guarded fields says
// so: [this]() REQUIRES(mutex_) { ... }, since it runs with the lock held.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() RELEASE() { lock_.unlock(); }
  void Lock() ACQUIRE() { lock_.lock(); }

  // The waits let the lock go and take it back before returning, which the
  // analysis cannot follow inside them; to their callers the lock stays held.
  void Wait(std::condition_variable& changed) NO_THREAD_SAFETY_ANALYSIS { changed.wait(lock_); }
  template <typename Predicate>
  void Wait(std::condition_variable& changed, Predicate ready) NO_THREAD_SAFETY_ANALYSIS {
    changed.wait(lock_, ready);
  }
  template <typename Rep, typename Period, typename Predicate>
  bool WaitFor(std::condition_variable& changed, std::chrono::duration<Rep, Period> wait,
               Predicate ready) NO_THREAD_SAFETY_ANALYSIS {
    return changed.wait_for(lock_, wait, ready);
  }
  template <typename Clock, typename Duration, typename Predicate>
  bool WaitUntil(std::condition_variable& changed, std::chrono::time_point<Clock, Duration> until,
                 Predicate ready) NO_THREAD_SAFETY_ANALYSIS {
    return changed.wait_until(lock_, until, ready);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace remplacer
