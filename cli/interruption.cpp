#include "cli/interruption.h"

#include <signal.h>

#include <cstdio>

namespace remplacer::cli {
namespace {

volatile sig_atomic_t g_stop_signal = 0;

void Record(int signal) { g_stop_signal = signal; }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "?";
  }
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = Record;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in progress returns, and the stop is heard sooner.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction given {};
    // An ignored signal stays ignored, as nohup and background jobs expect.
    if (sigaction(signal, nullptr, &given) == 0 && given.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int StopSignal() { return g_stop_signal; }

void ReportStop(int signal, const std::string& file, bool file_unchanged) {
  std::fflush(stdout);
  std::fprintf(stderr, "remplacer-cli: interrompu (%s) : le fichier \"%s\" %s\n",
               SignalName(signal), file.c_str(),
               file_unchanged ? "est resté inchangé" : "a été entièrement traité");
}

}  // namespace remplacer::cli
