// Preloaded into remplacer-cli by the reliability tests to make file-system calls
// fail on demand. Plain C-style code with no sanitizer: it sits in front of
// whatever the program would otherwise call.
//
// Environment:
//   REMPLACER_FAULTS="call:n:what[,call:n:what...]"  the n-th call (from 1) of
//       `call` fails with errno `what` (a number), or with `what` = "short" does
//       half its work (write, pwrite, pwritev2 as pwrite), or with "kill" dies by SIGKILL before
//       it, or with "sigN" sends the process signal N before it (the call, and
//       every other, then goes on once the program's handler has run).
//   "setflags" is ioctl(FS_IOC_SETFLAGS) alone: a terminal's ioctls pass uncounted.
//   "lookup" is openat with O_PATH, and fstat on what it opened: the steps of
//       following a name, whose number grows with the path's components, so
//       that "openat" and "fstat" count the same calls wherever the test runs.
//   REMPLACER_KILL_AT=k          SIGKILL before the k-th intercepted call of any kind.
//   REMPLACER_KILL_AFTER_BYTES=n  SIGKILL once n bytes have gone through write().
//   REMPLACER_TRACE=path         appends "call n" for every intercepted call,
//       "! call n what" for every fault injected, "tmpfile" for every
//       anonymous file made (openat with O_TMPFILE), and "name NAME" for every
//       name a file is made or linked under (openat with O_CREAT, linkat).
//   REMPLACER_RANDOM_BYTE=b      every byte getrandom() gives is b (a number).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

namespace {

enum Call {
  kStat,
  kFstatat,
  kFstat,
  kOpen,
  kOpenat,
  kRead,
  kWrite,
  kFsync,
  kFchmod,
  kFchown,
  kLinkat,
  kRenameat,
  kUnlinkat,
  kFallocate,
  kPread,
  kPwrite,
  kFtruncate,
  kFsetxattr,
  kSetflags,
  kSyncfs,
  kLookup,
  kCallCount
};
const char* const kNames[kCallCount] = {
    "stat",  "fstatat", "fstat",     "open",      "openat",   "read",     "write",
    "fsync", "fchmod",  "fchown",    "linkat",    "renameat", "unlinkat", "fallocate",
    "pread", "pwrite",  "ftruncate", "fsetxattr", "setflags", "syncfs",   "lookup"};

enum Action { kNone, kFail, kShort, kKill, kSignal };
struct Fault {
  int call;
  long nth;
  Action action;
  // The errno to report for kFail, but the signal's number for kSignal. It stays 0 for kShort and
  // kKill.
  int error;
};

Fault g_faults[16];
int g_fault_count = 0;
long g_counts[kCallCount];
long g_total_calls = 0;  // atomic: the writer thread's calls are counted too
long g_kill_at = 0;
long long g_kill_after_bytes = -1;
long long g_bytes_written = 0;
int g_trace_fd = -1;
int g_random_byte = -1;
bool g_ready = false;

// RTLD_NEXT searches the libraries loaded after this one, so it finds the function the wrapper
// hides. A plain call by name would come back to the wrapper and recurse without end.
void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

void Trace(const char* text) {
  if (g_trace_fd < 0) return;
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  // The trace goes straight to the real write. Through the wrapper it would call Enter, which
  // traces again, and its bytes would count towards REMPLACER_KILL_AFTER_BYTES.
  static WriteFn real_write = reinterpret_cast<WriteFn>(Next("write"));
  real_write(g_trace_fd, text, strlen(text));
}

// Stop signals sent by a fault are delivered to the process, as from outside,
// so the thread that takes one may not be the caller. On a loaded machine that
// thread may not run before the others have done much more, or the whole run.
// So the program's handler is called through OnSignal, which says when it has
// run, and meanwhile every other intercepted call waits: the run goes on as if
// the signal had come a moment before. Only signals that a fault sends are
// wrapped.
struct sigaction g_program_actions[NSIG];  // as the program set them
bool g_action_known[NSIG];
bool g_sent_by_a_fault[NSIG];
int g_handled[NSIG];  // atomic
int g_holding = 0;    // atomic: a sent signal is not handled yet

bool Wrapped(int number) {
  if (number <= 0 || number >= NSIG || !g_sent_by_a_fault[number]) return false;
  const struct sigaction& action = g_program_actions[number];
  return (action.sa_flags & SA_SIGINFO) != 0 ||
         (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

void OnSignal(int number, siginfo_t* info, void* context) {
  const struct sigaction& action = g_program_actions[number];
  if (action.sa_flags & SA_SIGINFO) {
    action.sa_sigaction(number, info, context);
  } else {
    action.sa_handler(number);
  }
  __atomic_store_n(&g_handled[number], 1, __ATOMIC_RELEASE);
}

void WaitWhileHolding() {
  while (__atomic_load_n(&g_holding, __ATOMIC_ACQUIRE) != 0) {
    const timespec moment{0, 1000000};
    nanosleep(&moment, nullptr);
  }
}

// A caller that blocks the signal (its stop is deferred) goes on at once: only
// it may let the signal through. One that does not block it takes it itself
// before kill returns when no other thread may.
void SendToTheProcess(int number) {
  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  if (!Wrapped(number) || sigismember(&blocked, number)) {
    kill(getpid(), number);
    return;
  }
  __atomic_store_n(&g_handled[number], 0, __ATOMIC_RELEASE);
  __atomic_store_n(&g_holding, 1, __ATOMIC_RELEASE);
  kill(getpid(), number);
  // Bounded, so that a thread that never runs cannot hold the run for ever.
  for (int i = 0; i < 10000 && __atomic_load_n(&g_handled[number], __ATOMIC_ACQUIRE) == 0; ++i) {
    const timespec moment{0, 1000000};
    nanosleep(&moment, nullptr);
  }
  __atomic_store_n(&g_holding, 0, __ATOMIC_RELEASE);
}

void Setup() {
  if (g_ready) return;
  g_ready = true;
  if (const char* trace = getenv("REMPLACER_TRACE")) {
    using OpenFn = int (*)(const char*, int, ...);
    auto real_open = reinterpret_cast<OpenFn>(Next("open"));
    g_trace_fd = real_open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  if (const char* kill_at = getenv("REMPLACER_KILL_AT")) g_kill_at = atol(kill_at);
  if (const char* byte = getenv("REMPLACER_RANDOM_BYTE")) g_random_byte = atoi(byte) & 0xff;
  if (const char* bytes = getenv("REMPLACER_KILL_AFTER_BYTES")) g_kill_after_bytes = atoll(bytes);
  const char* faults = getenv("REMPLACER_FAULTS");
  if (faults == nullptr) return;
  char buffer[1024];
  snprintf(buffer, sizeof buffer, "%s", faults);
  char* saved = nullptr;
  for (char* item = strtok_r(buffer, ",", &saved); item != nullptr && g_fault_count < 16;
       item = strtok_r(nullptr, ",", &saved)) {
    char name[32], what[32];
    long nth = 0;
    if (sscanf(item, "%31[^:]:%ld:%31s", name, &nth, what) != 3) continue;
    for (int call = 0; call < kCallCount; ++call) {
      if (strcmp(name, kNames[call]) != 0) continue;
      Fault& fault = g_faults[g_fault_count++];
      fault = {call, nth, kFail, 0};
      if (strcmp(what, "short") == 0) {
        fault.action = kShort;
      } else if (strcmp(what, "kill") == 0) {
        fault.action = kKill;
      } else if (strncmp(what, "sig", 3) == 0) {
        fault.action = kSignal;
        fault.error = atoi(what + 3);
        if (fault.error > 0 && fault.error < NSIG) g_sent_by_a_fault[fault.error] = true;
      } else {
        fault.error = atoi(what);
      }
    }
  }
}

// Counts the call and says what to do with it.
Action Enter(Call call, int* error) {
  Setup();
  WaitWhileHolding();
  // Atomic: a run of many files makes the same call on several threads at once.
  long nth = __atomic_add_fetch(&g_counts[call], 1, __ATOMIC_RELAXED);
  char line[96];
  snprintf(line, sizeof line, "%s %ld\n", kNames[call], nth);
  Trace(line);
  if (g_kill_at > 0 && __atomic_add_fetch(&g_total_calls, 1, __ATOMIC_RELAXED) == g_kill_at) {
    raise(SIGKILL);
  }
  for (int i = 0; i < g_fault_count; ++i) {
    const Fault& fault = g_faults[i];
    if (fault.call != call || fault.nth != nth) continue;
    snprintf(line, sizeof line, "! %s %ld %d\n", kNames[call], nth, fault.error);
    Trace(line);
    if (fault.action == kKill) raise(SIGKILL);
    if (fault.action == kSignal) return SendToTheProcess(fault.error), kNone;
    *error = fault.error;
    return fault.action;
  }
  return kNone;
}

#define REAL(name) reinterpret_cast<decltype(&::name)>(Next(#name))

void TraceName(const char* name) {
  char line[512];
  snprintf(line, sizeof line, "name %s\n", name);
  Trace(line);
}

}  // namespace

extern "C" {

int stat(const char* path, struct stat* info) {
  int error = 0;
  if (Enter(kStat, &error) == kFail) return errno = error, -1;
  return REAL(stat)(path, info);
}

int fstatat(int folder, const char* path, struct stat* info, int flags) {
  int error = 0;
  if (Enter(kFstatat, &error) == kFail) return errno = error, -1;
  return REAL(fstatat)(folder, path, info, flags);
}

int fstat(int fd, struct stat* info) {
  int error = 0;
  const int flags = fcntl(fd, F_GETFL);
  if (Enter(flags >= 0 && (flags & O_PATH) != 0 ? kLookup : kFstat, &error) == kFail)
    return errno = error, -1;
  return REAL(fstat)(fd, info);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  // O_TMPFILE shares a bit with O_DIRECTORY, so all its bits are compared; otherwise opening a
  // plain folder would read a mode the caller never passed.
  mode_t mode =
      (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  int error = 0;
  if (Enter(kOpen, &error) == kFail) return errno = error, -1;
  return REAL(open)(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode =
      (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  int error = 0;
  if (Enter((flags & O_PATH) != 0 ? kLookup : kOpenat, &error) == kFail) return errno = error, -1;
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    Trace("tmpfile\n");
  } else if (flags & O_CREAT) {
    TraceName(path);
  }
  return REAL(openat)(folder, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  int error = 0;
  if (Enter(kRead, &error) == kFail) return errno = error, -1;
  return REAL(read)(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
  int error = 0;
  Action action = Enter(kWrite, &error);
  if (action == kFail) return errno = error, -1;
  // A single byte is left alone, since half of it would be a write of nothing. 5 bytes become 2.
  if (action == kShort && size > 1) size /= 2;
  bool die = false;
  if (g_kill_after_bytes >= 0 &&
      g_bytes_written + static_cast<long long>(size) >= g_kill_after_bytes) {
    // Cuts the write to end exactly at the limit. With a limit of 100 and 80 bytes already
    // written, a write of 50 becomes 20. The subtraction cannot go negative, because a write that
    // would reach the limit ends the process below.
    size = static_cast<size_t>(g_kill_after_bytes - g_bytes_written);
    die = true;
  }
  ssize_t written = size > 0 ? REAL(write)(fd, data, size) : 0;
  if (written > 0) g_bytes_written += written;
  // Comes after the real write, so the bytes up to the limit are handed to the system before the
  // process dies.
  if (die) raise(SIGKILL);
  return written;
}

int fsync(int fd) {
  int error = 0;
  if (Enter(kFsync, &error) == kFail) return errno = error, -1;
  return REAL(fsync)(fd);
}

int fchmod(int fd, mode_t mode) {
  int error = 0;
  if (Enter(kFchmod, &error) == kFail) return errno = error, -1;
  return REAL(fchmod)(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  int error = 0;
  if (Enter(kFchown, &error) == kFail) return errno = error, -1;
  return REAL(fchown)(fd, owner, group);
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  int error = 0;
  if (Enter(kLinkat, &error) == kFail) return errno = error, -1;
  TraceName(to);
  return REAL(linkat)(from_folder, from, to_folder, to, flags);
}

ssize_t getrandom(void* buffer, size_t size, unsigned flags) {
  Setup();
  if (g_random_byte < 0) return REAL(getrandom)(buffer, size, flags);
  memset(buffer, g_random_byte, size);
  return static_cast<ssize_t>(size);
}

// "renameat:1:kill" dies inside Enter, so the first rename has not taken place.
int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  int error = 0;
  if (Enter(kRenameat, &error) == kFail) return errno = error, -1;
  return REAL(renameat)(from_folder, from, to_folder, to);
}

int unlinkat(int folder, const char* path, int flags) {
  int error = 0;
  if (Enter(kUnlinkat, &error) == kFail) return errno = error, -1;
  return REAL(unlinkat)(folder, path, flags);
}

// "fallocate:1:28" reports ENOSPC on Linux without the disk being full.
int fallocate(int fd, int mode, off_t offset, off_t length) {
  int error = 0;
  if (Enter(kFallocate, &error) == kFail) return errno = error, -1;
  return REAL(fallocate)(fd, mode, offset, length);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  int error = 0;
  if (Enter(kPread, &error) == kFail) return errno = error, -1;
  return REAL(pread)(fd, buffer, size, offset);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  int error = 0;
  Action action = Enter(kPwrite, &error);
  if (action == kFail) return errno = error, -1;
  // Halved as in write(), but these bytes do not count towards REMPLACER_KILL_AFTER_BYTES.
  if (action == kShort && size > 1) size /= 2;
  return REAL(pwrite)(fd, data, size, offset);
}

// The copy's writes past the file's end (RWF_APPEND) count as pwrite.
ssize_t pwritev2(int fd, const struct iovec* pieces, int count, off_t offset, int flags) {
  int error = 0;
  Action action = Enter(kPwrite, &error);
  if (action == kFail) return errno = error, -1;
  struct iovec half;
  if (action == kShort && count == 1 && pieces[0].iov_len > 1) {
    half = pieces[0];
    half.iov_len /= 2;
    pieces = &half;
  }
  return REAL(pwritev2)(fd, pieces, count, offset, flags);
}

int ftruncate(int fd, off_t length) {
  int error = 0;
  if (Enter(kFtruncate, &error) == kFail) return errno = error, -1;
  return REAL(ftruncate)(fd, length);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  int error = 0;
  if (Enter(kFsetxattr, &error) == kFail) return errno = error, -1;
  return REAL(fsetxattr)(fd, name, value, size, flags);
}

int syncfs(int fd) {
  int error = 0;
  if (Enter(kSyncfs, &error) == kFail) return errno = error, -1;
  return REAL(syncfs)(fd);
}

// Keeps the program's own view of a wrapped signal's action.
int sigaction(int number, const struct sigaction* action, struct sigaction* old) {
  Setup();
  static const auto real = REAL(sigaction);
  if (number <= 0 || number >= NSIG || !g_sent_by_a_fault[number]) {
    return real(number, action, old);
  }
  if (!g_action_known[number]) {
    if (real(number, nullptr, &g_program_actions[number]) != 0) return -1;
    g_action_known[number] = true;
  }
  if (old != nullptr) *old = g_program_actions[number];
  if (action == nullptr) return 0;
  const struct sigaction previous = g_program_actions[number];
  g_program_actions[number] = *action;
  struct sigaction installed = *action;
  if (Wrapped(number)) {
    installed.sa_flags |= SA_SIGINFO;
    installed.sa_sigaction = OnSignal;
  }
  if (real(number, &installed, nullptr) != 0) {
    g_program_actions[number] = previous;
    return -1;
  }
  return 0;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  int error = 0;
  // The request is tested first because Enter counts and traces: called for other ioctls, it would
  // shift the numbering of "setflags" and of REMPLACER_KILL_AT.
  if (request == FS_IOC_SETFLAGS && Enter(kSetflags, &error) == kFail) return errno = error, -1;
  return REAL(ioctl)(fd, request, argument);
}

}  // extern "C"
