#pragma once
// The steps that make a situation for the rewrite's contract, each system's own
// (unix_steps.cpp, windows_steps.cpp); the cases themselves are shared.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "replace/base/native_file.h"

namespace remplacer::testing {

// The system's error for a file that may not be written: EACCES, ERROR_ACCESS_DENIED.
extern const int kAccessDenied;

// Whether another program may write the file while it is being written over in
// place: on Unix it may; Windows' share modes keep it out until the copy is done.
extern const bool kOthersMayWriteDuringTheOverwrite;

// A second name for the file `existing`.
bool MakeHardLink(const std::string& existing, const std::string& link);

// Gives the file something of its own that its readers see besides its content,
// which a file made new would not have: mode 0640 on Unix, the hidden attribute
// on Windows. False when it cannot be given.
bool GiveAccessOfItsOwn(const std::string& path);
// What of that the file has now: its mode bits on Unix, its hidden, system and
// read-only attributes on Windows.
unsigned AccessOf(const std::string& path);

// The message of the Failure that `call` throws while `path` may not be
// written by it: the read-only attribute on Windows; on Unix mode 0444, and the
// call in a child as user "nobody" when the tests run as root, who ignores
// modes. Nothing when that cannot be set up.
std::optional<std::string> FailureWhileReadOnly(const std::string& path,
                                                const std::function<void()>& call);

// The file held open for reading by this process as another program would:
// on Windows sharing reading and writing, as viewers and log tails do.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path);
  ~HeldOpen();
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool open() const { return file_.valid(); }

 private:
  OwnedFile file_;
};

// The file's lock held, shared, by another program that never lets it go, as
// `flock -s FILE sleep 1000` would: on Unix a child holding flock(); on
// Windows the program's own named mutex, taken by this process.
class LockedElsewhere {
 public:
  explicit LockedElsewhere(const std::string& path);
  ~LockedElsewhere();
  LockedElsewhere(const LockedElsewhere&) = delete;
  LockedElsewhere& operator=(const LockedElsewhere&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
  struct State;
  State* state_;
};

// A stop asked of the program from outside, as the user's Ctrl+C would: SIGTERM
// raised in the calling thread on Unix, with a handler that records it; on
// Windows a thread that waits, as the console's handler does, until no rewrite
// holds stops back.
class StopRequest {
 public:
  StopRequest();
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  void Send();
  bool sent() const { return sent_; }
  // Whether the stop comes through within `wait`. A stop held back makes it
  // wait that long; one that is not is heard at once on Unix, within moments
  // on Windows.
  bool HeardWithin(std::chrono::milliseconds wait) const;
  // Waits until it does, where that can take a while (Windows); false if it never will.
  bool WaitUntilHeard();

 private:
  bool sent_ = false;
  struct State;
  State* state_;
};

}  // namespace remplacer::testing
