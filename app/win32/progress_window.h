#pragma once
// The progress box of a long command, in Win32.

#include <windows.h>

#include <cstdint>
#include <functional>

namespace remplacer::window {

// The modal progress box of a long command: how far it got, and "Annuler"
// until the new content is being committed, which cannot be stopped.
class ProgressWindow {
 public:
  ProgressWindow(HWND owner, std::function<void()> on_cancel);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void Update(uint64_t done, uint64_t total, bool committing);
  // Lets the box take Tab, Enter, Space and Escape.
  bool HandleDialogMessage(MSG& message) { return IsDialogMessageW(handle_, &message) != 0; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND handle_ = nullptr;
  HWND text_ = nullptr;
  HWND bar_ = nullptr;
  HWND cancel_ = nullptr;
  std::function<void()> on_cancel_;
  bool committing_ = false;
};

}  // namespace remplacer::window
