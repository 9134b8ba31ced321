#include "replace/messages/system_error_text.h"

#include <cstring>
#include <string>

namespace remplacer {

std::string SystemErrorText(int error) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  std::string text = strerror_r(error, buffer, sizeof buffer);
  TrimSystemText(text);
  return text;
}

}  // namespace remplacer
