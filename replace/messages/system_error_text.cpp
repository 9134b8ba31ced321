/*
 * Shortens a system text in place, from its end.
 */
#include "replace/messages/system_error_text.h"

namespace remplacer {

void TrimSystemText(std::string& text) {
  while (!text.empty()) {
    // Unsigned, so that UTF-8 bytes from 0x80 up stop the trimming.
    unsigned char last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.' && last != 0x7F) break;
    text.pop_back();
  }
}

}  // namespace remplacer
