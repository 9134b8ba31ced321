/*
 * Formats the run's counters into one status line redrawn in place on standard error, with shown_
 * telling Update whether the text changed and Clear whether there is anything to erase.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace remplacer::cli {
namespace {

constexpr auto kQuietAtFirst = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

double Mebibytes(uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

ProgressLine::ProgressLine()
    : terminal_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(const RunCounters& counters) {
  if (!terminal_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - start_ < kQuietAtFirst || now - drawn_at_ < kRedrawEvery) return;
  char text[160];
  std::snprintf(text, sizeof text, "%llu/%llu fichier(s), %.1f/%.1f Mio",
                static_cast<unsigned long long>(counters.files_done.load()),
                static_cast<unsigned long long>(counters.files_listed.load()),
                Mebibytes(counters.bytes_done.load()), Mebibytes(counters.bytes_total.load()));
  if (uint64_t waiting = counters.files_waiting.load(); waiting > 0) {
    // Measures what is really in the buffer, since snprintf's result would count characters cut
    // off.
    const size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof text - used,
                  " ; %llu en attente de la fin d'un autre remplacement",
                  static_cast<unsigned long long>(waiting));
  }
  // Leaves drawn_at_ alone, so the next change need not wait another 200 ms.
  if (shown_ == text) return;
  std::fflush(stdout);
  std::fprintf(stderr, "\r\033[K%s", text);
  std::fflush(stderr);
  shown_ = text;
  drawn_at_ = now;
}

void ProgressLine::Clear() {
  // Off a terminal shown_ stays empty, so no escape sequence reaches a redirected file.
  if (shown_.empty()) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  // Once emptied, even an unchanged text is drawn again.
  shown_.clear();
}

}  // namespace remplacer::cli
