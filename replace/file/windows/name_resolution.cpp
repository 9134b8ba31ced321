// Windows' calls take paths: a name becomes its final path, links and
// junctions resolved, and the location is that whole path.
#include "replace/file/name_resolution.h"

#include <windows.h>

#include <string>

#include "replace/file/step_hook.h"
#include "wide_text/wide_text.h"

namespace remplacer {
namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// `path` with its links and junctions resolved, as the system's calls take it.
int ResolveLinks(const std::string& path, std::string& resolved) {
  HANDLE file = CreateFileW(FilePathForSystem(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length = 0;
  for (;;) {
    length =
        GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length < final_path.size()) break;
    final_path.resize(length);
  }
  CloseHandle(file);
  if (length == 0) {
    resolved = path;  // not a file system's name: the file's own name will do
    return 0;
  }
  final_path.resize(length);
  // Short enough for the classic calls, as the C library's own functions need.
  if (final_path.starts_with(LR"(\\?\)") && final_path.size() < MAX_PATH + 4 &&
      final_path.compare(4, 4, L"UNC\\") != 0) {
    final_path.erase(0, 4);
  }
  resolved = WideToUtf8(final_path);
  return 0;
}

}  // namespace

int ResolveName(const std::string& name, std::shared_ptr<const FileLocation>& location) {
  std::string target;
  const int error = ResolveLinks(name, target);
  if (error == kNoSuchFile) target = name;  // where a new one goes
  const size_t separator = target.find_last_of("\\/");
  std::string file_name = separator == std::string::npos ? target : target.substr(separator + 1);
  location = std::make_shared<FileLocation>(nullptr, file_name, target);
  if (error != 0) return error;
  FileStatus status;
  if (StatusAt(*location, status) == 0) {
    location = std::make_shared<FileLocation>(nullptr, std::move(file_name), target, status);
  }
  ReachStep(RewriteStep::kNameFollowed);
  return 0;
}

// Windows has no owners to walk past as Unix has: the rule is Unix's.
bool StepIsUnsafe(const FileStatus&, const FileStatus&) { return false; }

Failure UnsafeStepFailure(std::string_view name, std::string_view from_path, const FileStatus& from,
                          std::string_view to_path, const FileStatus& to) {
  return Failure({.kind = FailureKind::kUnsafeStep,
                  .path = std::string(name),
                  .step_from = std::string(from_path),
                  .step_from_owner = std::to_string(from.owner),
                  .step_to = std::string(to_path),
                  .step_to_owner = std::to_string(to.owner)});
}

}  // namespace remplacer
