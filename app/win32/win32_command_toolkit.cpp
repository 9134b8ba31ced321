#include "app/win32/win32_command_toolkit.h"

#include <commdlg.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "app/win32/application_title.h"
#include "app/win32/progress_window.h"
#include "wide_text/wide_text.h"

namespace remplacer::window {
namespace {

// Keyboard and mouse input for `window` or its controls, which take none while
// a command runs. The window is not disabled for that, as Windows would then
// refuse to close it (its close box, Alt+F4, the window manager under Wine):
// its frame's mouse messages and Alt+F4 still pass, so it can be moved and closed.
bool IsInputFor(HWND window, const MSG& message) {
  if (message.hwnd != window && IsChild(window, message.hwnd) == FALSE) return false;
  if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4) return false;
  return (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) ||
         (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST);
}

}  // namespace

std::optional<std::string> Win32CommandToolkit::AskForFile() {
  // Room for the longest path Windows takes (the program is long-path aware),
  // not the dialog's usual 260 characters; it starts on the last file.
  constexpr size_t kLongestPath = 32768;
  std::wstring file(kLongestPath, L'\0');
  last_path_.copy(file.data(), kLongestPath - 1);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.nFilterIndex = 1;
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  last_path_ = file.c_str();
  return WideToUtf8(last_path_);
}

void Win32CommandToolkit::RunLongWork(const std::function<void(WorkMonitor&)>& work) {
  LongWorkState state;
  RunningWork running(*this, state);
  std::exception_ptr failure;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    try {
      work(state);
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
  });
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<ProgressWindow> progress;
  bool quit = false;
  while (!finished) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        state.Stop();
        continue;
      }
      // The window keeps painting but takes no input meanwhile.
      if (IsInputFor(owner_, message)) continue;
      if (progress && progress->HandleDialogMessage(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!progress && std::chrono::steady_clock::now() - start >= kProgressDelay) {
      progress = std::make_unique<ProgressWindow>(owner_, [&state] { state.Stop(); });
    }
    if (progress) progress->Update(state.done(), state.total(), state.committing());
  }
  worker.join();
  progress.reset();
  if (quit) PostQuitMessage(0);
  if (failure) std::rethrow_exception(failure);
}

void Win32CommandToolkit::ShowMessage(const std::string& text) {
  MessageBoxW(owner_, Utf8ToWide(text).c_str(), ApplicationTitle().c_str(), MB_OK);
}

namespace {

// A message box breaks its lines at spaces only: a long path, which has none,
// would make it wider than the screen and be cut. A zero-width space after
// each folder's backslash lets it break there too, in what is shown only.
std::wstring BreakableAtBackslashes(std::wstring text) {
  for (size_t at = text.find(L'\\'); at != std::wstring::npos; at = text.find(L'\\', at + 2)) {
    text.insert(at + 1, 1, L'\u200B');
  }
  return text;
}

}  // namespace

void Win32CommandToolkit::ShowFailure(const std::string& text) {
  MessageBoxW(owner_, BreakableAtBackslashes(Utf8ToWide(text)).c_str(), ApplicationTitle().c_str(),
              MB_OK | MB_ICONSTOP);
}

}  // namespace remplacer::window
