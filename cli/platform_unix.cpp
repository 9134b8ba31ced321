#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <string_view>

#include "cli/interruption.h"
#include "cli/platform.h"

namespace remplacer::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

namespace {

bool LocaleNamesNoCharacterSet() {
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  const std::string_view locale = name != nullptr ? name : "C";
  return locale == "C" || locale == "POSIX";
}

}  // namespace

// The C and POSIX locales name no character set: there names are read and
// printed as UTF-8, as Python does, since that is what terminals send today.
const CodePage& ArgumentCodePage() {
  return LocaleNamesNoCharacterSet() ? CodePage::Named("UTF-8") : CodePage::System();
}

bool ArgumentsAreCodePageBytes() { return LocaleNamesNoCharacterSet(); }

// A terminal shows the locale's character set already.
void PrepareConsole() {}

namespace {

// Files open now, the standard streams among them.
unsigned OpenFilesHeld() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return 3;  // no /proc: the standard streams, as a program starts
  unsigned count = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(listing);
  return count > 0 ? count - 1 : 0;  // the listing's own
}

}  // namespace

unsigned ReserveOpenFiles(unsigned count) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t held = OpenFilesHeld();
  const rlim_t wanted = held + count;
  // The soft limit is there for programs that do not ask (select() takes no
  // more than 1024); the hard one is what the system allows.
  if (limit.rlim_cur < wanted && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  const rlim_t highest = std::min(wanted, limit.rlim_cur);
  // A copy of any standard stream under the highest number asked for: the
  // table grows to hold it, and never shrinks.
  for (int stream : {STDERR_FILENO, STDOUT_FILENO, STDIN_FILENO}) {
    if (highest < 1) break;
    const int copy = fcntl(stream, F_DUPFD_CLOEXEC, static_cast<int>(highest - 1));
    if (copy >= 0) {
      close(copy);
      break;
    }
  }
  return static_cast<unsigned>(highest > held ? highest - held : 0);
}

int LastOutputError() { return errno != 0 ? errno : EIO; }

bool ReaderGone(int error) { return error == EPIPE; }

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = RecordStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in progress returns, and the stop is heard sooner.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction given {};
    // An ignored signal stays ignored, as nohup and background jobs expect.
    if (sigaction(signal, nullptr, &given) == 0 && given.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  // A reader that goes away must not end the program in the middle of an
  // overwrite: the write that fails says so instead, and stops the run.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace remplacer::cli
