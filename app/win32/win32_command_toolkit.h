#pragma once
// What the replacement command asks of Win32.

#include <windows.h>

#include <chrono>
#include <string>

#include "app/replace_command.h"

namespace remplacer::window {

// The replacement command's toolkit pieces, in Win32, for the window `owner`.
class Win32CommandToolkit : public CommandToolkit {
 public:
  explicit Win32CommandToolkit(HWND owner) : owner_(owner) {}

  // Closing the window while a command runs: the work is stopped unless it is
  // already committing, and the window closes once the command has returned.
  void RequestEnd();
  bool running() const { return running_; }

  std::optional<std::string> AskForFile() override;
  void RunLongWork(const std::function<void(WorkMonitor&)>& work) override;
  void ShowMessage(const std::string& text) override;
  void ShowFailure(const std::string& text) override;

 private:
  HWND owner_;
  std::wstring last_path_;  // OpenDialog1's FileName, offered again next time
  bool running_ = false;
  bool stop_asked_ = false;
  static constexpr std::chrono::milliseconds kProgressDelay{1000};
};

}  // namespace remplacer::window
