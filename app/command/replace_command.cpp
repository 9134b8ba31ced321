#include "app/command/replace_command.h"

#include <exception>
#include <optional>

#include "replace/encoding/code_page.h"
#include "replace/messages/failure.h"
#include "replace/replace_in_file.h"

namespace remplacer::window {

namespace {

// How a command that did not fail ended.
enum class CommandEnd {
  kRewritten,  // the chosen file was rewritten
  kCancelled,  // the user stopped it: the file is as it was
  kSilent,     // no file was chosen, or the program is ending
};

// False when the command was cancelled.
bool Replace(CommandToolkit& toolkit, const std::string& path, std::u16string_view find_text,
             std::u16string_view replacement_text) {
  const CodePage& code_page = CodePage::System();
  const std::string find = code_page.Encode(find_text);
  const std::string replacement = code_page.Encode(replacement_text);

  ReplaceOutcome outcome;
  toolkit.RunLongWork([&](WorkMonitor& monitor) {
    ReplaceOptions options;
    options.code_page = &code_page;
    options.progress = [&monitor](uint64_t done, uint64_t total) { monitor.Progress(done, total); };
    options.cancelled = [&monitor] { return monitor.Cancelled(); };
    options.committing = [&monitor] { monitor.Committing(); };
    outcome = ReplaceInFile(path, find, replacement, options);
  });
  return !outcome.cancelled;
}

CommandEnd AskAndReplace(CommandToolkit& toolkit, std::u16string_view find,
                         std::u16string_view replacement) {
  const std::optional<std::string> path = toolkit.AskForFile();
  if (!path || toolkit.Ending()) return CommandEnd::kSilent;
  const bool rewritten = Replace(toolkit, *path, find, replacement);
  // An ending program stops its command too, and then says nothing more.
  if (toolkit.Ending()) return CommandEnd::kSilent;
  return rewritten ? CommandEnd::kRewritten : CommandEnd::kCancelled;
}

}  // namespace

std::string WithFullStop(std::string message) {
  // In UTF-8 every byte of a character beyond ASCII is above '.', as the
  // character itself is: looking at the last byte is enough.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

void RunReplaceCommand(CommandToolkit& toolkit, std::u16string_view find,
                       std::u16string_view replacement) {
  std::string failure;
  try {
    WithOutOfMemoryFailure([&] {
      switch (AskAndReplace(toolkit, find, replacement)) {
        case CommandEnd::kRewritten:
          toolkit.ShowMessage("Traitement terminé");
          break;
        case CommandEnd::kCancelled:
          toolkit.ShowMessage("Traitement annulé : le fichier n'a pas été modifié.");
          break;
        case CommandEnd::kSilent:
          break;
      }
    });
    return;
  } catch (const std::exception& error) {
    // Failure carries the French text; anything else is still better shown
    // than let loose in the toolkit's event loop.
    failure = error.what();
  }
  // Shown outside the handler, so the exception object is gone when the box opens.
  if (!toolkit.Ending()) toolkit.ShowFailure(WithFullStop(std::move(failure)));
}

}  // namespace remplacer::window
