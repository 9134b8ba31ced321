#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QWidget;

// Answers the modal windows (and the progress dialog, which takes input the
// same way) that a command opens, in the order they open, each with the next
// step given. A window that no step is left for is noted and closed, so a test
// never hangs on it and can say that nothing more appeared.
class ModalScript : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;

  explicit ModalScript(std::deque<Step> steps);
  ~ModalScript() override;

  size_t remaining() const { return steps_.size(); }
  const QStringList& unexpected() const { return unexpected_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Answer(QPointer<QWidget> window);

  std::deque<Step> steps_;
  QStringList unexpected_;
};

// What a message or failure box showed.
struct ShownMessage {
  QString caption;
  QString text;
  bool icon = false;
  bool centred = false;
  bool closed_by_escape = false;
};

// Steps for the open-file dialog.
ModalScript::Step ChooseFile(const QString& path, QString* offered = nullptr);
ModalScript::Step TypeFileName(const QString& text);
ModalScript::Step CancelFileDialog();
// Reads the box and closes it with Escape.
ModalScript::Step ReadMessage(ShownMessage* shown);
// Reads the progress dialog's texts and presses its cancel button.
ModalScript::Step CancelProgress(QString* label, QString* cancel_text);
