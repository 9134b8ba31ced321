#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "replace/code_page.h"

namespace remplacer {

struct ReplaceOptions {
  const CodePage* code_page = &CodePage::Windows1252();
  // Called as the file is read, at most once per block: bytes read so far, of total.
  std::function<void(uint64_t done, uint64_t total)> progress;
  // Asked once per block; returning true abandons the command with the file untouched.
  std::function<bool()> cancelled;
  // Called once the new content is complete, right before it takes the file's
  // place; from then on the command is no longer asked whether to stop.
  std::function<void()> committing;
  // Count the replacements without writing anything.
  bool dry_run = false;
  // Bytes asked of each read; small values let tests cut lines anywhere.
  size_t read_size = 1 << 20;
};

struct ReplaceOutcome {
  uint64_t replacements = 0;
  bool cancelled = false;
};

// Rewrites the text file at `path` so that on every line each occurrence of
// `find`, in any case, becomes `replacement`; every line ends in CR LF afterwards.
// The file holds either its old or its complete new content at every moment.
// Throws Failure with the French message of whatever went wrong.
ReplaceOutcome ReplaceInFile(const std::string& path, std::string_view find,
                             std::string_view replacement, const ReplaceOptions& options = {});

}  // namespace remplacer
