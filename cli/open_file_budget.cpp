#include "cli/open_file_budget.h"

#include <algorithm>

#include "cli/platform.h"

namespace remplacer::cli {
namespace {

// Files a file being prepared or staged holds open: the file, its folder
// twice, the file for writing, the staging file, and one to spare (a second
// staging file, briefly, for a copy in place). And the walk's: the folder
// named, a few below it, and a copy of the one being listed.
constexpr unsigned kOpenFilesPerFile = 6;
constexpr unsigned kOpenFilesForWalk = 4;

}  // namespace

FilesAtOnce BudgetOpenFiles(unsigned workers, unsigned staged) {
  const unsigned wanted = workers + staged;
  const unsigned free_files = ReserveOpenFiles(wanted * kOpenFilesPerFile + kOpenFilesForWalk);
  const unsigned files =
      std::max(1u, (free_files - std::min(free_files, kOpenFilesForWalk)) / kOpenFilesPerFile);
  FilesAtOnce budget;
  budget.workers = std::clamp(files / (staged > 0 ? 2 : 1), 1u, workers);
  budget.open = std::clamp(files, budget.workers, wanted);
  return budget;
}

}  // namespace remplacer::cli
