#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <csignal>
#include <cstdlib>

#include "cli/interruption.h"
#include "cli/platform.h"
#include "replace/windows/wide_text.h"

namespace remplacer::cli {
namespace {

UINT console_page_found = 0;
DWORD error_mode_found = 0;

void RestoreConsole() {
  SetConsoleOutputCP(console_page_found);
  SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), error_mode_found);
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

// The C run-time turns Ctrl+C in the console into SIGINT.
void CatchStopSignals() {
  for (int signal : {SIGINT, SIGTERM}) std::signal(signal, RecordStop);
}

}  // namespace remplacer::cli
