// Windows only: junctions and links to folders are reparse points there, which
// the C++ library's symlink_status does not see. The same rule on Unix, with
// its symbolic links, is tested in many_files_test.cpp.
#include <windows.h>

#include <filesystem>
#include <functional>

#include "tests/run_cli.h"
#include "tests/test_support.h"
#include "wide_text/wide_text.h"

namespace remplacer {
namespace {

using testing::CliRun;

// Wine's own file calls, present only under Wine.
using UnixFileName = char*(CDECL*)(const wchar_t*);
UnixFileName WineUnixFileName() {
  return reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs a program of the Unix host. Wine starts it without a handle to wait on:
// this waits until `done` holds instead, and gives up after a minute.
bool RunOnHost(std::wstring command_line, const std::function<bool()>& done) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  for (int wait = 0; wait < 6000 && !done(); ++wait) Sleep(10);
  return done();
}

std::wstring UnixPath(UnixFileName unix_file_name, const std::string& path) {
  char* name = unix_file_name(Utf8ToWide(path).c_str());
  std::wstring wide = Utf8ToWide(name);
  HeapFree(GetProcessHeap(), 0, name);
  return wide;
}

class FolderLinkTest : public testing::TempFolderTest {
 protected:
  // A link at `link` to the folder `target` (relative to the link's folder).
  // Wine 8 makes neither junctions (FSCTL_SET_REPARSE_POINT is refused) nor
  // links (CreateSymbolicLinkW does nothing), but shows a Unix link to a folder
  // as a folder that is a reparse point: the host's ln makes one.
  bool MakeLinkToFolder(const std::string& link, const std::string& target) {
    link_ = link;
    if (UnixFileName unix_file_name = WineUnixFileName()) {
      return RunOnHost(L"Z:\\bin\\ln -s \"" + Utf8ToWide(target) + L"\" \"" +
                           UnixPath(unix_file_name, link) + L"\"",
                       [&link] { return Exists(link); });
    }
    return CreateSymbolicLinkW(
        Utf8ToWide(link).c_str(), Utf8ToWide(target).c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  }

  // The link goes first: the folder's removal would walk through it.
  void TearDown() override {
    if (UnixFileName unix_file_name = WineUnixFileName(); unix_file_name && !link_.empty()) {
      RunOnHost(L"Z:\\bin\\rm \"" + UnixPath(unix_file_name, link_) + L"\"",
                [this] { return !Exists(link_); });
    } else if (!link_.empty()) {
      RemoveDirectoryW(Utf8ToWide(link_).c_str());
    }
    TempFolderTest::TearDown();
  }

  std::string link_;
};

TEST_F(FolderLinkTest, WalkDoesNotFollowALinkToAFolder) {
  std::filesystem::create_directories(PathOf("tree/sub"));
  testing::WriteFile(PathOf("tree/a.txt"), "chat\n");
  testing::WriteFile(PathOf("tree/sub/b.txt"), "chat\n");
  // Followed, it would hold the tree again below itself, and again.
  if (!MakeLinkToFolder(PathOf("tree/sub/up"), "..")) GTEST_SKIP() << "no link can be made here";
  ASSERT_EQ(GetFileAttributesW(Utf8ToWide(PathOf("tree/sub/up/a.txt")).c_str()) &
                FILE_ATTRIBUTE_DIRECTORY,
            0u)
      << "the link does not lead to the tree";

  CliRun run = testing::RunCli({"-rv", "chat", "chien", PathOf("tree")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, PathOf("tree/a.txt") + " : 1 remplacement(s), réécrit\n" +
                         PathOf("tree/sub/b.txt") + " : 1 remplacement(s), réécrit\n" +
                         PathOf("tree/sub/up") +
                         " : ignoré : c'est un lien symbolique, que le parcours ne suit pas : il "
                         "peut mener hors du dossier\n"
                         "Total : 2 remplacement(s), 2 fichier(s) réécrit(s), 0 inchangé(s), "
                         "1 ignoré(s), 0 en échec\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace remplacer
