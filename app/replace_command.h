#pragma once
// The replacement command, written once for every window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The replacement command without any desktop toolkit: the window's click
// handler calls RunReplaceCommand, and the toolkit of that window (Qt here,
// Win32 elsewhere) supplies the dialogs and the long-running work through
// CommandToolkit. All texts crossing this interface are UTF-8; paths are in the
// file system's own encoding.

namespace remplacer::window {

// What the long part of a command tells the window and asks of it. Called on
// the thread the work runs on.
class WorkMonitor {
 public:
  // `done` of `total` units of the work are behind.
  virtual void Progress(uint64_t done, uint64_t total) = 0;
  // Whether the user asked to stop.
  virtual bool Cancelled() = 0;
  // The new content is taking the file's place; from now on it cannot be stopped.
  virtual void Committing() = 0;

 protected:
  ~WorkMonitor() = default;
};

class CommandToolkit {
 public:
  virtual ~CommandToolkit() = default;

  // Shows the open-file dialog. The chosen file's full path, or nothing when
  // the user cancelled.
  virtual std::optional<std::string> AskForFile() = 0;

  // Runs `work` away from the user-interface thread while the window stays
  // painted and takes no input; after about a second shows its progress and
  // offers to cancel. Returns once `work` has returned, and throws what it threw.
  virtual void RunLongWork(const std::function<void(WorkMonitor&)>& work) = 0;

  // Whether the program has been asked to end (its window closed, the session
  // ending): the command then starts no work and shows nothing more.
  bool Ending() const { return ending_; }

  // The modal message dialog with `text`, captioned with the application title.
  virtual void ShowMessage(const std::string& text) = 0;

  // The failure box with `text` as it is to be shown.
  virtual void ShowFailure(const std::string& text) = 0;

 protected:
  // From now on Ending() tells.
  void MarkEnding() { ending_ = true; }

 private:
  bool ending_ = false;
};

// The message as the failure box shows it: a full stop is added when the last
// character's code is above that of '.', so a message that already ends in '.',
// ' ', ')' or '"' (or any other character up to '.') gets none.
std::string WithFullStop(std::string message);

// One replacement command: asks for a file, converts both texts to the system's
// code page, replaces `find` by `replacement` in the file and confirms with
// "Traitement terminé". A failure ends the command and is shown in the failure
// box; a cancel ends it silently with the file untouched. Never throws.
void RunReplaceCommand(CommandToolkit& toolkit, std::u16string_view find,
                       std::u16string_view replacement);

}  // namespace remplacer::window
