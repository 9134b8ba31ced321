/*
 * Converts text by calling the system twice, first to measure and then to fill a string of exactly
 * that size. A file path is widened, made absolute, and prefixed only if the absolute form has 248
 * characters or more.
 */
#include "wide_text/wide_text.h"

#include <windows.h>

namespace remplacer {
namespace {

// Folders hold at most MAX_PATH - 12 characters without the prefix (room for an 8.3 name).
constexpr size_t kClassicPathLimit = MAX_PATH - 12;

std::wstring FullWidePath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    // On success the length leaves out the terminator; when the buffer is too small it includes
    // it. A 299-character path returns 300, the buffer grows to 300, and the next pass returns 299
    // and ends the loop.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  if (text.empty()) return {};
  int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // The source length is passed explicitly, so no terminator is counted here.
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  return bytes;
}

std::wstring FilePathForSystem(const std::string& path) {
  std::wstring wide = Utf8ToWide(path);
  // Already prefixed paths must not gain a second prefix.
  if (wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)")) return wide;
  std::wstring full = FullWidePath(wide);
  if (full.size() < kClassicPathLimit) return full;
  // The two leading backslashes give way to the prefix: \\server\share becomes
  // \\?\UNC\server\share.
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

}  // namespace remplacer
