#pragma once
// What the replacement command asks of a window's toolkit.

#include <functional>
#include <optional>
#include <string>

#include "app/command/long_work_state.h"
#include "app/command/work_monitor.h"

namespace remplacer::window {

// The dialogs and the long-running work, as the toolkit of a window (Qt or
// Win32) supplies them. All texts crossing this interface are UTF-8; paths are
// in the file system's own encoding.
class CommandToolkit {
 public:
  virtual ~CommandToolkit() = default;

  // Shows the open-file dialog. The chosen file's full path, or nothing when
  // the user cancelled.
  virtual std::optional<std::string> AskForFile() = 0;

  // Runs `work` away from the user-interface thread while the window stays
  // painted and takes no input; after about a second shows its progress and
  // offers to cancel. Returns once `work` has returned, and throws what it threw.
  virtual void RunLongWork(const std::function<void(WorkMonitor&)>& work) = 0;

  // The program is to end (its window closed, the session ending): from now on
  // Ending() tells. True when it may end now; otherwise a command's work is
  // running: it is stopped unless it is already committing, and the program
  // may end once the command has returned.
  bool RequestEnd();

  // Whether the program has been asked to end: the command then starts no work
  // and shows nothing more.
  bool Ending() const { return ending_; }

  // The modal message dialog with `text`, captioned with the application title.
  virtual void ShowMessage(const std::string& text) = 0;

  // The failure box with `text` as it is to be shown.
  virtual void ShowFailure(const std::string& text) = 0;

 protected:
  // From now on Ending() tells.
  void MarkEnding() { ending_ = true; }

  // While it lives, RequestEnd stops `work` instead of letting the program end.
  class RunningWork {
   public:
    RunningWork(CommandToolkit& toolkit, LongWorkState& work) : toolkit_(toolkit) {
      toolkit_.running_ = &work;
    }
    ~RunningWork() { toolkit_.running_ = nullptr; }
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;

   private:
    CommandToolkit& toolkit_;
  };

 private:
  bool ending_ = false;
  LongWorkState* running_ = nullptr;
};

}  // namespace remplacer::window
