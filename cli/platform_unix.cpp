#include <signal.h>

#include "cli/interruption.h"
#include "cli/platform.h"

namespace remplacer::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

const CodePage& ArgumentCodePage() { return CodePage::System(); }

// A terminal shows the locale's character set already.
void PrepareConsole() {}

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
}

}  // namespace remplacer::cli
