/*
 * Sets up, through POSIX calls, the conditions a test needs around a file: a second link, a mode
 * of its own, a refused write, a lock held by another process, a stop signal. The lock and the
 * signal handler last as long as the objects that stand for them, whose destructors undo them. The
 * handler speaks through one flag for the whole process, so StopRequest objects must not overlap.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/contract/system_steps.h"
#include "tests/test_support.h"

namespace remplacer::testing {
namespace {

volatile sig_atomic_t g_heard = 0;
void Hear(int) { g_heard = 1; }

}  // namespace

const int kAccessDenied = EACCES;

const bool kOthersMayWriteDuringTheOverwrite = true;

bool MakeHardLink(const std::string& existing, const std::string& link) {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

bool GiveAccessOfItsOwn(const std::string& path) { return chmod(path.c_str(), 0640) == 0; }

unsigned AccessOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return ~0u;
  // Drops the file type: 0100640 gives 0640. No masked value can equal the ~0u of a failed stat.
  return status.st_mode & 07777;
}

std::optional<std::string> FailureWhileReadOnly(const std::string& path,
                                                const std::function<void()>& call) {
  if (chmod(path.c_str(), 0444) != 0) return std::nullopt;
  // Mode bits do not keep root from writing: run as root, the call would meet no refusal.
  if (geteuid() != 0) return FailureMessageOf(call);
  // The file stays root's: nobody may read it, not write it.
  ChildResult result = RunAsNobody(call);
  if (!result.ran) return std::nullopt;
  return result.message;
}

HeldOpen::HeldOpen(const std::string& path) : file_(::open(path.c_str(), O_RDONLY)) {}
HeldOpen::~HeldOpen() = default;

struct LockedElsewhere::State {
  pid_t holder = -1;
};

LockedElsewhere::LockedElsewhere(const std::string& path) : state_(new State) {
  int ready[2];
  if (pipe(ready) != 0) return;
  state_->holder = fork();
  if (state_->holder == 0) {
    const int file = ::open(path.c_str(), O_RDONLY);
    const char held = file >= 0 && flock(file, LOCK_SH) == 0 ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    for (;;) pause();
  }
  // With this end closed here, a child that dies before writing makes read return 0 instead of
  // blocking for good.
  close(ready[1]);
  char held = 'n';
  held_ = state_->holder > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
  close(ready[0]);
}

LockedElsewhere::~LockedElsewhere() {
  if (state_->holder > 0) {
    kill(state_->holder, SIGKILL);
    // Waits for the child's end, and so for its flock to be released, before the destructor
    // returns.
    waitpid(state_->holder, nullptr, 0);
  }
  delete state_;
}

struct StopRequest::State {
  struct sigaction previous {};
};

StopRequest::StopRequest() : state_(new State) {
  // Cleared before the handler goes in, so that a signal heard by an earlier request does not
  // count.
  g_heard = 0;
  struct sigaction hear {};
  hear.sa_handler = Hear;
  sigemptyset(&hear.sa_mask);
  sigaction(SIGTERM, &hear, &state_->previous);
}

StopRequest::~StopRequest() {
  sigaction(SIGTERM, &state_->previous, nullptr);
  delete state_;
}

void StopRequest::Send() {
  sent_ = true;
  raise(SIGTERM);
}

// raise() runs the handler before it returns, unless the signal is held back.
bool StopRequest::HeardWithin(std::chrono::milliseconds) const { return g_heard != 0; }

// A signal held back is delivered the moment it is let through.
bool StopRequest::WaitUntilHeard() { return g_heard != 0; }

}  // namespace remplacer::testing
