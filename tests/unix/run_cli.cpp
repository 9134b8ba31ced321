/*
 * Runs the program under test as a child process and reports its output, exit status or signal,
 * and peak memory. The environment and arguments are built first, then the child sets up its
 * descriptors, signals and limits before the exec, while the parent feeds the input and polls both
 * output pipes. The loop ends once both pipes are closed, and only then is the child reaped. A
 * stop and a deadline are handled inside that loop, so output written before a kill is still
 * collected.
 */
#include "tests/run_cli.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

extern char** environ;

namespace remplacer::testing {
namespace {

// Does one read, so it is called only when poll has reported the descriptor. At end of file or on
// an error other than EINTR it closes the descriptor and sets the caller's variable to -1, which
// is how the loop in RunCli learns that this stream is finished.
void ReadAvailable(int& fd, std::string& into) {
  char buffer[4096];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    close(fd);
    fd = -1;
  }
}

long long NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& arguments, const CliSettings& settings) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    // These three are dropped here because RunCli adds its own entries below; keeping the
    // inherited ones would give the child two entries of the same name.
    if (text.starts_with("LC_ALL=") || text.starts_with("LD_PRELOAD=") ||
        text.starts_with("ASAN_OPTIONS=")) {
      continue;
    }
    environment.emplace_back(text);
  }
  environment.emplace_back("LC_ALL=" + settings.locale);
  std::string asan_options = "ASAN_OPTIONS=";
  if (const char* given = getenv("ASAN_OPTIONS")) asan_options += given;
  if (settings.preload_faults) {
    environment.emplace_back("LD_PRELOAD=" REMPLACER_FAULT_SHIM);
    // Under AddressSanitizer the preloaded library comes before the sanitizer's own.
    asan_options += ":verify_asan_link_order=0";
  }
  environment.push_back(asan_options);
  for (const std::string& entry : settings.environment) environment.push_back(entry);

  std::vector<std::string> argv_text = {REMPLACER_CLI};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv, envp;
  // The pointers lead into the strings of argv_text and environment, so neither vector may change
  // from here to the exec.
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);

  int out[2], err[2], in[2];
  if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    // A test run as a background job inherits ignored and blocked signals; the
    // program must meet them as a user's shell would give them.
    for (int stop : {SIGINT, SIGTERM, SIGHUP}) signal(stop, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);  // the parent ignores it while it feeds the input
    if (settings.input) dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    if (settings.output_to) {
      const int file = open(settings.output_to->c_str(), O_WRONLY);
      dup2(file, 1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    // Lowered last, once the pipes are in place. Status 126 tells a refused limit from 127, a
    // failed exec.
    if (settings.open_file_limit) {
      const rlimit limit{*settings.open_file_limit, *settings.open_file_limit};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    execve(REMPLACER_CLI, argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or the reads would never meet end of file
  // and the loop would not finish.
  close(out[1]);
  close(err[1]);
  close(in[0]);
  if (settings.input) {
    signal(SIGPIPE, SIG_IGN);  // the child may be gone before it reads
    ssize_t written = write(in[1], settings.input->data(), settings.input->size());
    (void)written;  // a child that stops early reads less
  }
  close(in[1]);
  CliRun run;
  if (settings.output_closed) {
    close(out[0]);
    out[0] = -1;
  }
  int fds[2] = {out[0], err[0]};
  long long deadline = settings.kill_after_us >= 0 ? NowUs() + settings.kill_after_us : -1;
  while (fds[0] >= 0 || fds[1] >= 0) {
    // Only a stop is looked for: the exit is left for wait4 below.
    siginfo_t stop{};
    // With WNOHANG, waitid also returns 0 when nothing has stopped; si_pid, zeroed beforehand,
    // tells the two apart.
    if (settings.when_stopped && !run.stopped &&
        waitid(P_PID, static_cast<id_t>(child), &stop, WSTOPPED | WNOHANG) == 0 &&
        stop.si_pid == child) {
      run.stopped = true;
      settings.when_stopped();
      kill(child, SIGKILL);
    }
    pollfd watched[2];
    int count = 0;
    for (int fd : fds) {
      if (fd >= 0) watched[count++] = {fd, POLLIN, 0};
    }
    // A stop closes no pipe: looked for again every few milliseconds.
    int timeout_ms = settings.when_stopped && !run.stopped ? 5 : -1;
    if (deadline >= 0) {
      long long left = deadline - NowUs();
      if (left <= 0) {
        kill(child, settings.kill_signal);
        deadline = -1;
        continue;
      }
      // Rounded up to whole milliseconds: 1500 µs left gives 2. Rounded down, the last fraction
      // would give a timeout of 0 and a busy loop.
      timeout_ms =
          std::min(timeout_ms < 0 ? INT_MAX : timeout_ms, static_cast<int>((left + 999) / 1000));
    }
    if (poll(watched, count, timeout_ms) <= 0) continue;
    for (int i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      if (watched[i].fd == fds[0])
        ReadAvailable(fds[0], run.out);
      else
        ReadAvailable(fds[1], run.err);
    }
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.max_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace remplacer::testing
