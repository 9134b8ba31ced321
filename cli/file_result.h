#pragma once
// What became of one file of a run, told in French.

#include <cstdint>
#include <exception>
#include <string>

#include "cli/file_listing.h"
#include "replace/replace_in_file.h"

namespace remplacer::cli {

// What became of one file; in a dry run, what would become of it (rewritten
// or unchanged).
struct FileResult {
  // kStopped: a stop signal came first, and the file was left untouched.
  enum class Status { kRewritten, kUnchanged, kSkipped, kFailed, kStopped };
  std::string path;
  Status status = Status::kFailed;
  // A stop signal came while the file was being done: kStopped, or finished
  // because it was already being put in place.
  bool in_progress_at_stop = false;
  uint64_t replacements = 0;
  bool breaks_made_crlf = false;  // rewritten, its LF or lone CR breaks made CR LF
  std::string failure;            // the message, when it failed
  std::string skipped_because;    // in French, when it was skipped
  std::string diff;               // with --diff, what the rewrite would change
};

// Fills `result` with `failure`, or passes the file over where a walk meets
// what it is not meant to rewrite.
void TellFailure(const std::exception& failure, const ListedFile& file, bool recursive,
                 FileResult& result);

// Fills in what became of a file, once finished or abandoned.
void Conclude(const ReplaceOutcome& outcome, FileResult& result);

}  // namespace remplacer::cli
