#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <csignal>
#include <cstdlib>

#include "cli/interruption.h"
#include "cli/platform.h"
#include "replace/base/stop_deferral.h"
#include "wide_text/wide_text.h"

namespace remplacer::cli {
namespace {

UINT console_page_found = 0;
DWORD error_mode_found = 0;

void RestoreConsole() {
  SetConsoleOutputCP(console_page_found);
  SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), error_mode_found);
}

// Runs on a thread of its own, which Windows starts for each console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      RecordStop(SIGINT);
      return TRUE;
    case CTRL_BREAK_EVENT:
      RecordStop(SIGBREAK);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The program is asked to end, as SIGTERM asks on Unix when a session
      // ends; SIGHUP, a closing terminal's, has no number on Windows.
      RecordStop(SIGTERM);
      // Windows ends the process once this returns, and anyway when its grace
      // of a few seconds is over. No new content may be cut short on its way
      // in place; and main, which heard the stop, abandons or finishes each file
      // in progress, says which and exits with 128 + SIGTERM. That exit, not
      // this handler's return, must end the process: this thread never returns.
      WaitWhileStopsDeferred();
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

const CodePage& ArgumentCodePage() { return CodePage::Named("utf-8"); }

bool ArgumentsAreCodePageBytes() { return false; }

void PrepareConsole() {
  // Output that goes to a file or a pipe stays plain UTF-8.
  if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &error_mode_found) &&
      !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &error_mode_found)) {
    return;
  }
  console_page_found = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  // The progress line rewrites itself with terminal sequences.
  SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE),
                 error_mode_found | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  std::atexit(RestoreConsole);
}

void CatchStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

// A process's handle table grows with no wait for other threads, and holds
// far more handles than any batch here.
unsigned ReserveOpenFiles(unsigned count) { return count; }

int LastOutputError() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_WRITE_FAULT;
}

bool ReaderGone(int error) {
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace remplacer::cli
