#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace remplacer::testing {

struct CliRun {
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;   // the signal that ended it, if any
  std::string out, err;
  long max_rss_kb = 0;  // peak resident memory of the run
  // Windows: whether `console_event` was delivered before the run ended, and
  // the exit status of the thread it ran the program's handlers on.
  bool event_delivered = false;
  unsigned long event_thread_status = 0;
  bool stopped = false;  // Unix: it stopped itself, and `when_stopped` was called
};

struct CliSettings {
  std::string locale = "C.UTF-8";        // LC_ALL for the run
  std::vector<std::string> environment;  // "NAME=value" added to ours
  bool preload_faults = false;           // preload the fault-injection library
  long kill_after_us = -1;               // `kill_signal` from outside after this long
  int kill_signal = 9;                   // SIGKILL
  std::optional<std::string> input;      // standard input, when given (small)
  bool output_closed = false;            // standard output's reader goes away at once
  std::optional<std::string> output_to;  // Unix: standard output goes to this file instead
  // Unix: the run's limit on open files, soft and hard, as `ulimit -n` sets it.
  std::optional<unsigned> open_file_limit;
  // Windows: the console event (CTRL_C_EVENT, ...) delivered instead, on a
  // thread of the program's own as Windows delivers it, `kill_after_us` after
  // `event_from` first holds (polled).
  int console_event = -1;
  std::function<bool()> event_from;
  // Standard output as bytes (a filter's text, a diff); otherwise, on Windows,
  // its CR LF breaks are read as LF, as the program's messages end in either.
  bool output_as_bytes = false;
  // Unix: once the program stops itself (the fault library's "sig19"), this is
  // called while it stands still, then the program is killed by SIGKILL.
  std::function<void()> when_stopped;
};

// Runs remplacer-cli and waits for it.
CliRun RunCli(const std::vector<std::string>& arguments, const CliSettings& settings = {});

}  // namespace remplacer::testing
