/*
 * Serves the command's requests with dialogs above window_, and keeps in running_ the work under
 * way, so that a request to end the program can stop it.
 */
#include "app/qt_command_toolkit.h"

#include <QFile>
#include <QString>

#include "app/failure_display.h"
#include "app/message_dialog.h"

namespace remplacer::window {

bool QtCommandToolkit::RequestEnd() {
  // Marked first, so that Ending() holds whichever answer is returned.
  MarkEnding();
  if (running_ == nullptr) return true;
  running_->Stop();
  return false;
}

std::optional<std::string> QtCommandToolkit::AskForFile() {
  if (!open_dialog_.Execute(window_)) return std::nullopt;
  return QFile::encodeName(open_dialog_.file_name()).toStdString();
}

void QtCommandToolkit::RunLongWork(const std::function<void(WorkMonitor&)>& work) {
  LongWork long_work(window_, progress_delay_);
  running_ = &long_work;
  try {
    long_work.Run(work);
  } catch (...) {
    // long_work is local to this call: running_ is cleared on both ways out, or RequestEnd would
    // call Stop() on a destroyed object.
    running_ = nullptr;
    throw;
  }
  running_ = nullptr;
}

void QtCommandToolkit::ShowMessage(const std::string& text) {
  ShowMessageDialog(window_, QString::fromStdString(text));
}

void QtCommandToolkit::ShowFailure(const std::string& text) {
  remplacer::window::ShowFailure(window_, QString::fromStdString(text));
}

}  // namespace remplacer::window
