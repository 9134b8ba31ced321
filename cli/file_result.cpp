#include "cli/file_result.h"

#include "cli/interruption.h"
#include "replace/messages/failure.h"
#include "replace/messages/shown_name.h"

namespace remplacer::cli {

void TellFailure(const std::exception& failure, const ListedFile& file, bool recursive,
                 FileResult& result) {
  result.status = FileResult::Status::kSkipped;
  // A walk passes over what is not text, and takes only files, as find -type f
  // does; a file named stays a failure, the user having asked for it.
  if (const auto* not_text = dynamic_cast<const NotTextFailure*>(&failure);
      file.walked && not_text != nullptr) {
    result.skipped_because = not_text->reason() + ", ce n'est pas un fichier texte";
    return;
  }
  if (file.walked && dynamic_cast<const SpecialFileFailure*>(&failure) != nullptr) {
    result.skipped_because = "ce n'est pas un fichier ordinaire (tube, socket ou périphérique)";
    return;
  }
  result.status = FileResult::Status::kFailed;
  result.failure = failure.what();
  // Among many files, a text that does not say which one is no help.
  if (const auto* known = dynamic_cast<const Failure*>(&failure);
      known == nullptr || !known->names_the_file()) {
    result.failure = QuotedName(file.path) + " : " + result.failure;
  }
  // The library's text, shown by the window too, says what the folder is; the
  // command line can say what to do with it.
  if (!recursive && dynamic_cast<const FolderGivenFailure*>(&failure) != nullptr) {
    result.failure += " (l'option -r le parcourt)";
  }
}

void Conclude(const ReplaceOutcome& outcome, FileResult& result) {
  // A file abandoned by a stop keeps none of the replacements found in it.
  if (!outcome.cancelled) result.replacements = outcome.replacements;
  result.status = outcome.cancelled   ? FileResult::Status::kStopped
                  : outcome.unchanged ? FileResult::Status::kUnchanged
                                      : FileResult::Status::kRewritten;
  result.breaks_made_crlf =
      result.status == FileResult::Status::kRewritten && outcome.breaks_made_crlf;
  result.in_progress_at_stop = StopSignal() != 0;
}

}  // namespace remplacer::cli
