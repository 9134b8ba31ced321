#include "app/command/application_title.h"

namespace remplacer::window {

namespace {
#ifdef _WIN32
constexpr std::u16string_view kFolderSeparators = u"\\/";
#else
constexpr std::u16string_view kFolderSeparators = u"/";
#endif
}  // namespace

std::u16string ApplicationTitleOf(std::u16string_view executable_path, const LowerCase& lower) {
  std::u16string_view title = executable_path;
  const size_t separator = title.find_last_of(kFolderSeparators);
  if (separator != std::u16string_view::npos) title.remove_prefix(separator + 1);
  title = title.substr(0, title.find(u'.'));
  if (title.size() <= 1) return std::u16string(title);
  // The first character keeps its case even when it is half of a surrogate pair:
  // the other half is not a letter, so lower-casing the rest leaves it whole.
  std::u16string result(title.substr(0, 1));
  result += lower(title.substr(1));
  return result;
}

}  // namespace remplacer::window
