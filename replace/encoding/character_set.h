#pragma once
// What each system tells of a character set.

#include <memory>
#include <string>
#include <string_view>

#include "replace/encoding/code_page_kind.h"
#include "replace/messages/failure.h"

namespace remplacer {

// What the system knows of one character set: its family, its lead bytes and
// how one character is upper-cased. Each platform gives its own (ICU on Unix,
// the code-page calls on Windows); CodePage turns it into fast tables.
class CharacterSet {
 public:
  virtual ~CharacterSet() = default;

  virtual CodePageKind kind() const = 0;
  // Double-byte pages: whether `byte` starts a two-byte character.
  virtual bool IsLeadByte(unsigned char byte) const = 0;
  // The system's upper-case form of the one character that `bytes` encode; the
  // bytes as they are when they hold no character. May differ in length.
  virtual std::string UpperCharacter(std::string_view bytes) const = 0;
  // Whether the one character that `bytes` encode is a letter or a digit by
  // the system's rule, or "_"; false when they encode none.
  virtual bool IsWordCharacter(std::string_view bytes) const = 0;
  // Throw MissingCharacterFailure / InvalidTextFailure.
  virtual std::string Encode(std::u16string_view text) const = 0;
  virtual std::u16string Decode(std::string_view bytes) const = 0;
};

// Throws UnknownCharacterSetFailure or UnsupportedCharacterSetFailure.
std::unique_ptr<CharacterSet> OpenCharacterSet(std::string_view name);
// The name of the page that the system's text is in.
std::string SystemCharacterSetName();

Failure UnknownCharacterSetFailure(std::string_view name);
Failure UnsupportedCharacterSetFailure(std::string_view name);
Failure MissingCharacterFailure(std::string_view name);
Failure InvalidTextFailure(std::string_view name);

}  // namespace remplacer
