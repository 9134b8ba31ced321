#pragma once
// What the replacement command asks of Win32.

#include <windows.h>

#include <chrono>
#include <string>

#include "app/command/command_toolkit.h"

namespace remplacer::window {

// The replacement command's toolkit pieces, in Win32, for the window `owner`.
class Win32CommandToolkit : public CommandToolkit {
 public:
  explicit Win32CommandToolkit(HWND owner) : owner_(owner) {}

  std::optional<std::string> AskForFile() override;
  void RunLongWork(const std::function<void(WorkMonitor&)>& work) override;
  void ShowMessage(const std::string& text) override;
  void ShowFailure(const std::string& text) override;

 private:
  HWND owner_;
  std::wstring last_path_;  // OpenDialog1's FileName, offered again next time
  static constexpr std::chrono::milliseconds kProgressDelay{1000};
};

}  // namespace remplacer::window
