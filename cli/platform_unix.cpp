#include <signal.h>

#include <cerrno>
#include <clocale>
#include <string_view>

#include "cli/interruption.h"
#include "cli/platform.h"

namespace remplacer::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// The C and POSIX locales name no character set: there the arguments are read as
// UTF-8, as Python reads them, since that is what terminals send today.
const CodePage& ArgumentCodePage() {
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  const std::string_view locale = name != nullptr ? name : "C";
  return locale == "C" || locale == "POSIX" ? CodePage::Named("UTF-8") : CodePage::System();
}

// A terminal shows the locale's character set already.
void PrepareConsole() {}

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
