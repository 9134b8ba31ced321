/*
 * Sets up the same conditions through Win32 calls, where attributes stand in for mode bits and a
 * thread for the signal handler. The lock is taken in this very process and lives in the object's
 * state until its destructor. A stop request starts its thread in Send, and the thread reports
 * through an atomic flag that the two waiting methods read.
 */
#include <windows.h>

#include <atomic>
#include <thread>

#include "replace/base/stop_deferral.h"
#include "replace/base/system_file.h"
#include "tests/contract/system_steps.h"
#include "tests/test_support.h"
#include "wide_text/wide_text.h"

namespace remplacer::testing {

const int kAccessDenied = ERROR_ACCESS_DENIED;

const bool kOthersMayWriteDuringTheOverwrite = false;

bool MakeHardLink(const std::string& existing, const std::string& link) {
  // CreateHardLinkW takes the new name first, the reverse of link().
  return CreateHardLinkW(FilePathForSystem(link).c_str(), FilePathForSystem(existing).c_str(),
                         nullptr);
}

bool GiveAccessOfItsOwn(const std::string& path) {
  return SetFileAttributesW(FilePathForSystem(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
}

unsigned AccessOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(FilePathForSystem(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ~0u;
  // Other attributes are left out, such as the archive bit that Windows sets by itself: hidden and
  // archive, 0x22, gives 0x02.
  return attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
}

std::optional<std::string> FailureWhileReadOnly(const std::string& path,
                                                const std::function<void()>& call) {
  const std::wstring wide = FilePathForSystem(path);
  if (!SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY)) return std::nullopt;
  std::string message = FailureMessageOf(call);
  // Windows refuses to delete a read-only file, so the attribute comes off once the message is
  // taken.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  return message;
}

// Without FILE_SHARE_DELETE, others may read and write the file while it is held, but not delete
// it or rename another over it.
HeldOpen::HeldOpen(const std::string& path)
    : file_(CreateFileW(FilePathForSystem(path).c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {}
HeldOpen::~HeldOpen() = default;

struct LockedElsewhere::State {
  OwnedFile file;
  FileLock lock;
};

// The mutex is the taking thread's: this one takes it and, in the destructor,
// lets it go.
LockedElsewhere::LockedElsewhere(const std::string& path) : state_(new State) {
  state_->file.Reset(CreateFileW(FilePathForSystem(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  FileStatus status;
  // The order matters: the status is read from the open handle, and TryTake needs both. A failure
  // at any step leaves held_ false.
  held_ = state_->file.valid() && StatusOf(state_->file.get(), status) == 0 &&
          state_->lock.TryTake(state_->file.get(), status, FileLock::Kind::kShared) ==
              FileLock::Result::kTaken;
  // Held open, it would keep a rename over it out: the lock alone stays.
  state_->file.Reset();
}

LockedElsewhere::~LockedElsewhere() { delete state_; }

struct StopRequest::State {
  std::thread handler;
  std::atomic<bool> heard{false};
};

StopRequest::StopRequest() : state_(new State) {}

StopRequest::~StopRequest() {
  // The thread writes into the state, so it must end before the delete; destroying a thread still
  // joinable would also end the program.
  if (state_->handler.joinable()) state_->handler.join();
  delete state_;
}

// As the console's handler does: on a thread of its own, it lets the stop
// through only once no rewrite holds stops back.
void StopRequest::Send() {
  sent_ = true;
  // Captures the state's pointer, not the object. Send may be called once per object, before any
  // wait: assigning over a joinable thread calls std::terminate.
  state_->handler = std::thread([state = state_] {
    WaitWhileStopsDeferred();
    state->heard = true;
  });
}

bool StopRequest::HeardWithin(std::chrono::milliseconds wait) const {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!state_->heard && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Read once more after the loop, so that a stop heard during the last sleep still counts.
  return state_->heard;
}

// Blocks for as long as stops are deferred, so the calling thread must not be the one deferring
// them. Without a Send there is nothing to join, and the answer is false.
bool StopRequest::WaitUntilHeard() {
  if (state_->handler.joinable()) state_->handler.join();
  return state_->heard;
}

}  // namespace remplacer::testing
