// Runs remplacer-cli.exe as a child process with its output captured. The
// arguments arrive as bytes in the given locale's character set, as a Unix
// shell would pass them; they are handed over as the UTF-16 command line.
#include "tests/run_cli.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "tests/test_support.h"
#include "wide_text/wide_text.h"

namespace remplacer::testing {
namespace {

std::wstring ToWide(const std::string& text, const std::string& locale) {
  // The C locale's bytes are Windows-1252, as for the program itself.
  const UINT page = locale == "C" || locale == "POSIX" ? 1252 : CP_UTF8;
  int length = MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
void AppendQuoted(const std::wstring& argument, std::wstring& line) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The program's path as Windows sees it: Wine shows the Unix root as drive Z:.
std::wstring ProgramPath() {
  std::string path = REMPLACER_CLI;
  if (path.starts_with("/")) path = "Z:" + path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return Utf8ToWide(path);
}

std::string ReadAll(HANDLE pipe, bool as_bytes) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  CloseHandle(pipe);
  if (as_bytes) return text;
  // Text written by the program ends its lines with CR LF, as on Windows.
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  }
  return lines;
}

// True once `process` has ended, after waiting at most `wait`.
bool Ended(HANDLE process, std::chrono::milliseconds wait) {
  return WaitForSingleObject(process, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
}

// Windows delivers a console event by starting a thread in the process at
// CtrlRoutine, which runs the handlers the program set; the same is done here,
// for every event, with or without a console. CtrlRoutine lies in a system
// library, loaded at the same address in every process.
void DeliverConsoleEvent(HANDLE process, const CliSettings& settings, CliRun& run) {
  while (settings.event_from && !settings.event_from()) {
    if (Ended(process, std::chrono::milliseconds(1))) return;
  }
  if (Ended(process, std::chrono::milliseconds(settings.kill_after_us / 1000))) return;
  // Through void*: FARPROC says nothing of the routine's real type.
  auto* routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) {
    ADD_FAILURE() << "kernelbase.dll has no CtrlRoutine";
    return;
  }
  void* event = reinterpret_cast<void*>(static_cast<uintptr_t>(settings.console_event));
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine, event, 0, nullptr);
  if (thread == nullptr) return;  // the run was ending: not delivered
  run.event_delivered = true;
  WaitForSingleObject(thread, INFINITE);
  GetExitCodeThread(thread, &run.event_thread_status);
  CloseHandle(thread);
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& arguments, const CliSettings& settings) {
  if (settings.preload_faults || !settings.environment.empty() || settings.output_to ||
      (settings.kill_after_us >= 0) != (settings.console_event >= 0)) {
    ADD_FAILURE() << "fault injection, signals, added variables and output files are for the "
                     "Unix tests";
    return {};
  }
  const std::wstring program = ProgramPath();
  std::wstring line;
  AppendQuoted(program, line);
  for (const std::string& argument : arguments)
    AppendQuoted(ToWide(argument, settings.locale), line);

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherited, 0) ||
      !CreatePipe(&err_read, &err_write, &inherited, 0)) {
    return {};
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE in_read = GetStdHandle(STD_INPUT_HANDLE), in_write = nullptr;
  if (settings.input) {
    if (!CreatePipe(&in_read, &in_write, &inherited, 0)) return {};
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  CloseHandle(out_write);
  CloseHandle(err_write);
  std::thread input_writer;
  if (settings.input) {
    CloseHandle(in_read);
    // Written beside the readers, so that a large input cannot block the child.
    input_writer = std::thread([&settings, in_write] {
      DWORD written = 0;
      ::WriteFile(in_write, settings.input->data(), static_cast<DWORD>(settings.input->size()),
                  &written, nullptr);
      CloseHandle(in_write);
    });
  }
  CliRun run;
  std::thread error_reader([&run, err_read] { run.err = ReadAll(err_read, false); });
  std::thread event_sender;
  if (started && settings.console_event >= 0) {
    event_sender = std::thread([&] { DeliverConsoleEvent(process.hProcess, settings, run); });
  }
  if (settings.output_closed) {
    CloseHandle(out_read);
  } else {
    run.out = ReadAll(out_read, settings.output_as_bytes);
  }
  error_reader.join();
  if (input_writer.joinable()) input_writer.join();
  if (event_sender.joinable()) event_sender.join();
  if (!started) return run;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  run.status = static_cast<int>(status);
  PROCESS_MEMORY_COUNTERS memory{};
  if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
    run.max_rss_kb = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

}  // namespace remplacer::testing
