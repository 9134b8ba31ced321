#pragma once
// What the replacement command asks of Qt.

#include <chrono>

#include "app/command/command_toolkit.h"
#include "app/qt/long_work.h"
#include "app/qt/open_dialog.h"

class QWidget;

namespace remplacer::window {

// The replacement command's toolkit pieces, in Qt, for the window `window`.
class QtCommandToolkit : public CommandToolkit {
 public:
  QtCommandToolkit(QWidget* window, OpenDialog& open_dialog)
      : window_(window), open_dialog_(open_dialog) {}

  // How long a command runs before its progress dialog appears.
  void SetProgressDelay(std::chrono::milliseconds delay) { progress_delay_ = delay; }

  std::optional<std::string> AskForFile() override;
  void RunLongWork(const std::function<void(WorkMonitor&)>& work) override;
  void ShowMessage(const std::string& text) override;
  void ShowFailure(const std::string& text) override;

 private:
  QWidget* window_;
  OpenDialog& open_dialog_;
  std::chrono::milliseconds progress_delay_ = LongWork::kDefaultDelay;
};

}  // namespace remplacer::window
