/*
 * Keeps the latest stop signal in one flag, written through RecordStop and polled through
 * StopSignal, and tells on standard error which files the stop left unchanged or finished.
 */
#include "cli/interruption.h"

#include <csignal>
#include <cstdio>

#include "replace/messages/shown_name.h"

namespace remplacer::cli {
namespace {

#ifdef SIGPIPE
static_assert(SIGPIPE == kOutputClosed);
#endif

// The type the standard lets a signal handler write; a second signal overwrites the first.
volatile sig_atomic_t g_stop_signal = 0;

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    // The constant stands in for SIGPIPE, which Windows does not define.
    case kOutputClosed:
      return "SIGPIPE";
    case SIGTERM:
      return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP:
      return "SIGHUP";
#endif
#ifdef SIGBREAK
    case SIGBREAK:  // Windows' Ctrl+Break
      return "SIGBREAK";
#endif
    default:
      return "?";
  }
}

}  // namespace

int StopSignal() { return g_stop_signal; }

void RecordStop(int signal) { g_stop_signal = signal; }

// Flushes standard output first, so that on a shared terminal the buffered report lines come
// before this message.
void ReportStop(int signal, const std::string& file, bool file_unchanged) {
  std::fflush(stdout);
  std::fprintf(stderr, "remplacer-cli: interrompu (%s) : le fichier %s %s\n", SignalName(signal),
               QuotedName(file).c_str(),
               file_unchanged ? "est resté inchangé" : "a été entièrement traité");
}

void ReportFilesNotBegun(int signal, unsigned long long count) {
  std::fflush(stdout);
  std::fprintf(stderr,
               "remplacer-cli: interrompu (%s) : %llu fichier(s) non commencé(s), inchangé(s)\n",
               SignalName(signal), count);
}

}  // namespace remplacer::cli
