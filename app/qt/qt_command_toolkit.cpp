/*
 * Serves the command's requests with dialogs above window_, converting at the border: a path
 * leaves in the file system's encoding, and messages arrive as UTF-8.
 */
#include "app/qt/qt_command_toolkit.h"

#include <QFile>
#include <QString>

#include "app/qt/failure_display.h"
#include "app/qt/message_dialog.h"

namespace remplacer::window {

std::optional<std::string> QtCommandToolkit::AskForFile() {
  if (!open_dialog_.Execute(window_)) return std::nullopt;
  return QFile::encodeName(open_dialog_.file_name()).toStdString();
}

void QtCommandToolkit::RunLongWork(const std::function<void(WorkMonitor&)>& work) {
  LongWork long_work(window_, progress_delay_);
  // Declared after long_work, so destroyed before it, even when Run throws: the state it was given
  // outlives it.
  RunningWork running(*this, long_work.state());
  long_work.Run(work);
}

void QtCommandToolkit::ShowMessage(const std::string& text) {
  ShowMessageDialog(window_, QString::fromStdString(text));
}

void QtCommandToolkit::ShowFailure(const std::string& text) {
  remplacer::window::ShowFailure(window_, QString::fromStdString(text));
}

}  // namespace remplacer::window
