/*
 * Tests the main window, the command its button starts and the message boxes, mostly in this
 * process with real widgets and real files. A ModalScript must be in place before the click or key
 * press, because the command opens its dialogs while that call is still running and the script
 * answers them from inside it. Once the call returns, the tests check that no step is left and
 * then read the file back byte for byte. The case that needs an unprivileged user starts this
 * binary again, with its instructions in environment variables.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolTip>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/command/replace_command.h"
#include "app/qt/application_title.h"
#include "app/qt/message_dialog.h"
#include "app/qt/unit1.h"
#include "child_test.h"
#include "designed_layout.h"
#include "modal_script.h"
#include "qstring_print.h"
#include "replace/encoding/code_page.h"
#include "replace/messages/failure.h"
#include "replace/messages/system_error_text.h"
#include "window_test_env.h"

namespace {

using remplacer::window::ApplicationTitle;
using remplacer::window::kButton1Place;
using remplacer::window::kEditFromPlace;
using remplacer::window::kEditToPlace;
using remplacer::window::kForm1Place;
using remplacer::window::kLabel1Place;

// Failure texts come as UTF-8 in a std::string, and fromStdString decodes UTF-8 whatever the
// locale, so accents survive the comparison.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The frame is measured straight after show(), which relies on a platform that frames windows at
// once; under an X window manager the frame comes later.
TEST(Window, OpensWithItsDesignedLayout) {
  TForm1 form;
  form.show();

  EXPECT_EQ(form.objectName(), "Form1");
  // The space at the end belongs to the title.
  EXPECT_EQ(form.windowTitle(), "Remplacer un mot dans un fichier texte ");
  // Outer place and size, frame included.
  EXPECT_EQ(form.frameGeometry(),
            QRect(QPoint(kForm1Place.left, kForm1Place.top), Designed(form, kForm1Place).size()));
  EXPECT_FALSE(form.windowIcon().pixmap(32).isNull()) << "the icon does not draw";
  EXPECT_EQ(form.Label1->text(), "-->");
  EXPECT_EQ(form.Button1->text(), "Executer");
  EXPECT_EQ(form.EditFrom->text(), "EXTERN");
  EXPECT_EQ(form.EditTo->text(), "EXTERNE");

  const QRect label = Designed(form, kLabel1Place);
  // Kept as found, not as designed: the label's size may differ from the design to fit its text,
  // so the check after the resize needs the real geometry.
  const QRect label_place = form.Label1->geometry();
  const QRect button = Designed(form, kButton1Place);
  const QRect from = Designed(form, kEditFromPlace);
  const QRect to = Designed(form, kEditToPlace);
  EXPECT_EQ(form.Label1->pos(), label.topLeft());
  // The width is a lower bound because the arrow's width depends on the font in use.
  EXPECT_GE(form.Label1->width(), QFontMetrics(form.Label1->font()).horizontalAdvance("-->"))
      << "the arrow is cut";
  EXPECT_EQ(form.Button1->geometry(), button);
  EXPECT_EQ(form.EditFrom->geometry(), from);
  EXPECT_EQ(form.EditTo->geometry(), to);

  // Sizeable, and nothing moves with the size.
  form.resize(900, 500);
  EXPECT_EQ(form.size(), QSize(900, 500));
  EXPECT_EQ(form.Label1->geometry(), label_place);
  EXPECT_EQ(form.Button1->geometry(), button);
  EXPECT_EQ(form.EditFrom->geometry(), from);
  EXPECT_EQ(form.EditTo->geometry(), to);

  // Tab order: button, word to find, replacement. The label is no stop on the way, as its focus
  // policy shows.
  EXPECT_EQ(form.Button1->nextInFocusChain(), form.EditFrom);
  EXPECT_EQ(form.EditFrom->nextInFocusChain(), form.EditTo);
  EXPECT_EQ(form.Label1->focusPolicy(), Qt::NoFocus);
}

TEST(Window, NamesItsControlsForAssistiveTechnologyAndGivesThemTooltips) {
  TForm1 form;
  form.show();
  struct Case {
    QWidget* control;
    QString name;
    QString tooltip;
  };
  // The button's accessible name is its own text; an edit's text is what the user typed, so its
  // name has to say what the field is for.
  const Case cases[] = {
      {form.Button1, "Executer", "Choisir le fichier et remplacer"},
      {form.EditFrom, "Mot à rechercher", "Mot à rechercher, en majuscules ou en minuscules"},
      {form.EditTo, "Mot de remplacement", "Mot qui le remplace, tel qu'il est tapé"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    // What a screen reader is told.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.control);
    // Qt owns this interface and keeps it in its cache, so the test must not delete it.
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
    EXPECT_EQ(accessible->text(QAccessible::Description), c.tooltip);
    // What the pointer resting on the control shows.
    const QPoint centre = c.control->rect().center();
    // The event takes the same point twice, in the control's coordinates and in the screen's.
    // sendEvent delivers it before returning, so the tooltip can be read on the next line without
    // waiting.
    QHelpEvent rest(QEvent::ToolTip, centre, c.control->mapToGlobal(centre));
    QApplication::sendEvent(c.control, &rest);
    EXPECT_EQ(QToolTip::text(), c.tooltip);
    QToolTip::hideText();
  }
}

TEST(Window, EnterStartsTheCommandFromTheButtonOnly) {
  TForm1 form;
  form.show();
  struct Enter {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  // The main Return key and the keypad's Enter are different Qt keys, and a handler for one need
  // not see the other.
  const Enter keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const Enter& enter : keys) {
    SCOPED_TRACE(enter.key == Qt::Key_Return ? "Return" : "keypad Enter");
    // Sends the press straight to the target, with no release after it: the press alone must start
    // the command. For the button, the call returns after the file dialog has been answered.
    auto press = [&enter](QWidget* target) {
      target->setFocus();
      QKeyEvent event(QEvent::KeyPress, enter.key, enter.modifiers);
      QApplication::sendEvent(target, &event);
    };
    {
      // With no steps, whatever window opens counts as unexpected, which is how the test proves
      // that Enter in an edit does nothing.
      ModalScript script({});
      press(form.EditFrom);
      press(form.EditTo);
      // Gives a command that was queued rather than run at once the chance to open its dialog
      // before the check.
      QApplication::processEvents();
      EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("; ").toStdString();
    }
    ModalScript script({CancelFileDialog()});
    press(form.Button1);
    EXPECT_EQ(script.remaining(), 0u) << "Enter on the button opened no dialog";
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("; ").toStdString();
  }
}

// GoogleTest builds a new fixture for each test, so each has an empty folder and a window with its
// initial words and no path chosen before. Members are destroyed in reverse order: the window goes
// before the folder.
class WindowCommand : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a folder.
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    form_.show();
  }

  // Bytes go out as given, with no newline translation. The file is flushed and closed when `file`
  // goes out of scope, so the command finds it complete.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // Opened without QIODevice::Text, so that \r\n reaches the comparison as two characters.
  static std::string Read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
  }

  // Clicks the button; the script answers what the command opens.
  void Click(ModalScript& script) {
    form_.Button1->click();
    EXPECT_EQ(script.remaining(), 0u) << "some expected window never opened";
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("; ").toStdString();
  }

  static void ExpectConfirmation(const ShownMessage& shown) {
    EXPECT_EQ(shown.text, "Traitement terminé");
    EXPECT_EQ(shown.caption, ApplicationTitle());
    EXPECT_FALSE(shown.icon);
    EXPECT_TRUE(shown.centred);
    EXPECT_TRUE(shown.closed_by_escape);
  }

  // Takes the whole expected text, final full stop included. The icon is what sets a failure apart
  // from a confirmation or a cancellation notice.
  static void ExpectFailure(const ShownMessage& shown, const QString& text) {
    EXPECT_EQ(shown.text, text);
    EXPECT_EQ(shown.caption, ApplicationTitle());
    EXPECT_TRUE(shown.icon);
  }

  QTemporaryDir folder_;
  TForm1 form_;
};

// The search ignores case and does not stop at word ends: in "Externe" the first six letters
// become EXTERNE and the last e stays, giving "EXTERNEe". The three line ends, \n, a lone \r and
// \r\n, all come out as \r\n.
TEST_F(WindowCommand, ClickRewritesTheChosenFileAndConfirms) {
  const QString path = Write("texte.txt", "EXTERN int a;\nextern Externe\rsans\r\n");
  ShownMessage shown;
  ModalScript script({ChooseFile(path), ReadMessage(&shown)});
  Click(script);
  EXPECT_EQ(Read(path), "EXTERNE int a;\r\nEXTERNE EXTERNEe\r\nsans\r\n");
  ExpectConfirmation(shown);
  EXPECT_EQ(form_.EditFrom->text(), "EXTERN");
  EXPECT_EQ(form_.EditTo->text(), "EXTERNE");
}

TEST_F(WindowCommand, SecondClickOffersTheFirstPathAndReplacesAgain) {
  const QString path = Write("deux.txt", "EXTERN\n");
  ShownMessage first, second;
  QString offered_first, offered_second;
  ModalScript script({ChooseFile(path, &offered_first), ReadMessage(&first),
                      ChooseFile(path, &offered_second), ReadMessage(&second)});
  // Clicked directly, since Click() expects the script to be used up after one click. The file
  // goes from "EXTERN\n" to "EXTERNE\r\n", then to "EXTERNEE\r\n": the word is found again inside
  // its replacement, and the \r\n is not doubled.
  form_.Button1->click();
  form_.Button1->click();
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("; ").toStdString();
  EXPECT_EQ(Read(path), "EXTERNEE\r\n");
  EXPECT_NE(offered_first, path);
  EXPECT_EQ(offered_second, path);
  ExpectConfirmation(second);
}

TEST_F(WindowCommand, CancelChangesNothingAndShowsNothing) {
  const QString path = Write("garde.txt", "EXTERN\n");
  ModalScript script({CancelFileDialog()});
  Click(script);
  // The bare \n counts too: a rewrite would have turned it into \r\n.
  EXPECT_EQ(Read(path), "EXTERN\n");
}

TEST_F(WindowCommand, CancellingTheProgressSaysTheFileWasLeftAsItWas) {
  const std::string content = "EXTERN\n";
  const QString path = Write("tenu.txt", QByteArray::fromStdString(content));
  // Held as another rewrite would hold it, for the whole command: the command
  // waits for it, so its progress shows however fast the machine.
  const int lock = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  // flock ties the lock to this open of the file, so another open conflicts with it even within
  // the same process.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  // The dialog at once, rather than after the second a person is given.
  form_.SetProgressDelay(std::chrono::milliseconds(0));
  QString label, cancel_text;
  ShownMessage shown;
  ModalScript script({ChooseFile(path), CancelProgress(&label, &cancel_text), ReadMessage(&shown)});
  Click(script);
  // Released after the click has returned, so the command could not get the lock before it was
  // cancelled. The lock is advisory and does not hinder the plain reads below.
  close(lock);
  EXPECT_EQ(cancel_text, "Annuler");
  EXPECT_EQ(shown.text, "Traitement annulé : le fichier n'a pas été modifié.");
  EXPECT_EQ(shown.caption, ApplicationTitle());
  EXPECT_FALSE(shown.icon);
  EXPECT_EQ(Read(path), content);
  // Hidden entries are listed as well, so a temporary file left behind would show.
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"tenu.txt"});
}

TEST_F(WindowCommand, MissingFileShowsTheOpenFailureAndTheWindowStaysUsable) {
  const QString missing = folder_.filePath("absent.txt");
  ShownMessage failure;
  ModalScript script({TypeFileName(missing), ReadMessage(&failure)});
  Click(script);
  ExpectFailure(failure, "Impossible d'ouvrir le fichier \"" + missing + "\". " +
                             Q(remplacer::SystemErrorText(ENOENT)) + ".");
  // The failed command must not have created the file it could not open.
  EXPECT_FALSE(QFile::exists(missing));

  // The next click starts afresh.
  const QString path = Write("ensuite.txt", "extern\n");
  ShownMessage shown;
  ModalScript next({ChooseFile(path), ReadMessage(&shown)});
  Click(next);
  EXPECT_EQ(Read(path), "EXTERNE\r\n");
  ExpectConfirmation(shown);
}

// Runs in one of three ways: in the child, on the parent's file; directly, when the user is not
// root; or, as root, by starting that child and judging its result.
TEST_F(WindowCommand, ReadOnlyFileShowsTheCreateFailureAndStaysUnchanged) {
  const std::string content = "EXTERN\n";
  if (const char* given = std::getenv(kReadOnlyFileVariable)) {
    // Started by the case below, as an unprivileged user.
    const QString path = QString::fromLocal8Bit(given);
    ShownMessage failure;
    ModalScript script({ChooseFile(path), ReadMessage(&failure)});
    Click(script);
    ExpectFailure(failure, "Impossible de créer le fichier \"" + path + "\". " +
                               Q(remplacer::SystemErrorText(EACCES)) + ".");
    EXPECT_EQ(Read(path), content);
    return;
  }

  const QString path = Write("lecture.txt", QByteArray::fromStdString(content));
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
  if (geteuid() != 0) {
    ShownMessage failure;
    ModalScript script({ChooseFile(path), ReadMessage(&failure)});
    Click(script);
    ExpectFailure(failure, "Impossible de créer le fichier \"" + path + "\". " +
                               Q(remplacer::SystemErrorText(EACCES)) + ".");
    EXPECT_EQ(Read(path), content);
    return;
  }

  // Root writes read-only files, so the command runs again as "nobody", on a
  // file in a folder that user may read but not write.
  ASSERT_EQ(chmod(QFile::encodeName(folder_.path()).constData(), 0755), 0);
  QProcessEnvironment environment;
  environment.insert(kRunAsVariable, "nobody");
  environment.insert(kReadOnlyFileVariable, path);
  const ChildTest child = RunTestInChild(
      "WindowCommand.ReadOnlyFileShowsTheCreateFailureAndStaysUnchanged", environment);
  // The child's main() returns this code before any test runs, when it cannot change user. That
  // says nothing about the command, so the case is skipped, not failed.
  if (child.exit_code == kCannotDropExitCode) {
    GTEST_SKIP() << "cannot run as the unprivileged user nobody: " << child.output.toStdString();
  }
  EXPECT_TRUE(child.passed()) << child.output.toStdString();
  EXPECT_EQ(Read(path), content);
}

TEST_F(WindowCommand, TextMissingFromTheCharacterSetIsAFailureAndWritesNothing) {
  if (remplacer::CodePage::System().kind() == remplacer::CodePage::Kind::kUtf8) {
    GTEST_SKIP() << "the locale's character set (UTF-8) has every character";
  }
  const QString path = Write("page.txt", "EXTERN\n");
  form_.EditTo->setText(QString::fromUtf8("\xE4\xB8\xAD"));  // a CJK ideograph
  QString expected;
  // The expected text is taken from the encoder's own exception, so the test does not depend on
  // which character set the locale has. If nothing is thrown, `expected` stays empty and the
  // assertion below stops the test.
  try {
    remplacer::CodePage::System().Encode(form_.EditTo->text().toStdU16String());
  } catch (const remplacer::Failure& failure) {
    expected = QString::fromStdString(remplacer::window::WithFullStop(failure.what()));
  }
  ASSERT_FALSE(expected.isEmpty()) << "the character set has the ideograph";
  ShownMessage failure;
  ModalScript script({ChooseFile(path), ReadMessage(&failure)});
  Click(script);
  ExpectFailure(failure, expected);
  EXPECT_EQ(Read(path), "EXTERN\n");
}

}  // namespace

namespace {

TEST(MessageBox, ALongPieceWidensTheBoxUpToTheScreenThenBreaksAnywhere) {
  // Never shown; it supplies the screen and the font for the measurements.
  QWidget owner;
  const QRect screen = owner.screen()->availableGeometry();
  const QFontMetrics metrics(owner.font());
  // A path wider than half the screen but narrower than it, then one wider than it.
  const auto piece = [&metrics](int width) {
    // Grows by whole "dossier_" units, so it passes the asked width by less than one unit. It
    // holds no space, so wrapping at spaces cannot split it.
    QString text = "/tmp/";
    while (metrics.horizontalAdvance(text) < width) text += "dossier_";
    return text;
  };
  struct Case {
    QString piece;
    bool fits_on_a_line;
  };
  // On a screen 800 pixels wide these are about 600 and 1600 pixels: the first fits on a line of a
  // widened box, the second on none.
  const Case cases[] = {{piece(screen.width() * 3 / 4), true}, {piece(screen.width() * 2), false}};
  for (const Case& c : cases) {
    const QString text = "Impossible d'ouvrir le fichier \"" + c.piece + "\". Permission denied.";
    QRect box_place, text_place;
    QSize text_needs;
    int line_height = 0;
    // Measured inside the step, while the box is still open, and copied out for the checks made
    // after ShowMessageDialog returns.
    ModalScript script({[&](QWidget* box) {
      auto* message = box->findChild<QWidget*>("message");
      ASSERT_NE(message, nullptr);
      box_place = box->frameGeometry();
      text_place = message->geometry();
      text_needs = message->sizeHint();
      line_height = QFontMetrics(message->font()).lineSpacing();
      box->close();
    }});
    remplacer::window::ShowMessageDialog(&owner, text, remplacer::window::MessageIcon::kStop);
    // Without this, a box that never opened would leave the measurements at their defaults, and
    // the checks below would judge those.
    ASSERT_EQ(script.remaining(), 0u);
    EXPECT_TRUE(screen.contains(box_place)) << "the box goes past the screen";
    EXPECT_GE(text_place.width(), text_needs.width()) << "the text is cut";
    EXPECT_GE(text_place.height(), text_needs.height()) << "the text is cut";
    EXPECT_GT(text_needs.width(), screen.width() / 2) << "the box did not widen";
    // Wrapped at the spaces only: the piece takes one line, with one before it
    // and one after.
    EXPECT_EQ(text_needs.height() <= 3 * line_height, c.fits_on_a_line);
  }
}

}  // namespace
