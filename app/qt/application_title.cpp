/*
 * Applies the shared title rule to Qt strings, converting to UTF-16 standard strings and back and
 * lending it QString's lower case.
 */
#include "app/qt/application_title.h"

#include <QCoreApplication>

#include "app/command/application_title.h"

namespace remplacer::window {

QString ApplicationTitle(const QString& executable_path) {
  return QString::fromStdU16String(
      ApplicationTitleOf(executable_path.toStdU16String(), [](std::u16string_view text) {
        // The view has no terminator at its end, so its size is passed.
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))
            .toLower()
            .toStdU16String();
      }));
}

QString ApplicationTitle() { return ApplicationTitle(QCoreApplication::applicationFilePath()); }

}  // namespace remplacer::window
