#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>

namespace remplacer::cli {

ProgressLine::ProgressLine(std::string file)
    : file_(std::move(file)),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
  if (shown_) std::fputs("\r\033[K", stderr);
}

void ProgressLine::Report(uint64_t done, uint64_t total) {
  if (!terminal_ || total == 0) return;
  if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
  int percent = static_cast<int>(done * 100 / total);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  shown_ = true;
  std::fprintf(stderr, "\r\033[K%s : %d %%", file_.c_str(), percent);
  std::fflush(stderr);
}

}  // namespace remplacer::cli

namespace remplacer::cli {

void ProgressLine::Waiting() {
  if (!terminal_) return;
  std::fprintf(stderr, "\r\033[K%s : en attente de la fin d'un autre remplacement de ce fichier",
               file_.c_str());
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace remplacer::cli
