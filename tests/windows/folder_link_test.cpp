// Windows only: junctions and links to folders are reparse points there, which
// the C++ library's symlink_status does not see. The same rule on Unix, with
// its symbolic links, is tested in unix/many_files_test.cpp.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
    return MakeLink(link, target, SYMBOLIC_LINK_FLAG_DIRECTORY);
  }
  // The same to a file. Wine shows a Unix link to a file as a plain file.
  bool MakeLinkToFile(const std::string& link, const std::string& target) {
    return MakeLink(link, target, 0);
  }

  std::string link_;

 private:
  bool MakeLink(const std::string& link, const std::string& target, DWORD kind) {
    link_ = link;
    if (UnixFileName unix_file_name = WineUnixFileName()) {
      return RunOnHost(L"Z:\\bin\\ln -s \"" + Utf8ToWide(target) + L"\" \"" +
                           UnixPath(unix_file_name, link) + L"\"",
                       [&link] { return Exists(link); });
    }
    return CreateSymbolicLinkW(Utf8ToWide(link).c_str(), Utf8ToWide(target).c_str(),
                               kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  }

 protected:
  // The link goes first: the folder's removal would walk through it.
  void TearDown() override {
    if (UnixFileName unix_file_name = WineUnixFileName(); unix_file_name && !link_.empty()) {
      RunOnHost(L"Z:\\bin\\rm \"" + UnixPath(unix_file_name, link_) + L"\"",
                [this] { return !Exists(link_); });
    } else if (!link_.empty()) {
      RemoveDirectoryW(Utf8ToWide(link_).c_str());
      DeleteFileW(Utf8ToWide(link_).c_str());
    }
    TempFolderTest::TearDown();
  }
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

// A link to a file outside the tree, which Wine shows as a plain file: the
// walk rewrote it, and the rewrite made the link a file and removed its
// target. A file whose final path is not the one listed is passed over as a link.
TEST_F(FolderLinkTest, WalkDoesNotFollowALinkToAFile) {
  std::filesystem::create_directories(PathOf("tree"));
  testing::WriteFile(PathOf("tree/a.txt"), "extern\n");
  testing::WriteFile(PathOf("outside.txt"), "extern\n");
  if (!MakeLinkToFile(PathOf("tree/lien.txt"), "../outside.txt")) {
    GTEST_SKIP() << "no link can be made here";
  }
  ASSERT_EQ(testing::ReadFile(PathOf("tree/lien.txt")), "extern\n") << "the link leads nowhere";

  CliRun run = testing::RunCli({"-rv", "extern", "EXTERNE", PathOf("tree")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, PathOf("tree/a.txt") + " : 1 remplacement(s), réécrit\n" +
                         PathOf("tree/lien.txt") +
                         " : ignoré : c'est un lien symbolique, que le parcours ne suit pas : il "
                         "peut mener hors du dossier\n"
                         "Total : 1 remplacement(s), 1 fichier(s) réécrit(s), 0 inchangé(s), "
                         "1 ignoré(s), 0 en échec\n");
  EXPECT_EQ(testing::ReadFile(PathOf("outside.txt")), "extern\n");
  EXPECT_EQ(testing::ReadFile(PathOf("tree/lien.txt")), "extern\n");
}

// `path` in the extended-length form, which takes any length.
std::string Long(const std::string& path) { return R"(\\?\)" + path; }

// A walk skipped, silently, every folder whose path reached the classic limit
// of 260 characters: the listing must take the long form the rest takes.
TEST_F(FolderLinkTest, WalkListsFoldersPastTheClassicPathLimit) {
  const std::string tree = PathOf("tree");
  std::filesystem::create_directories(tree);
  std::vector<std::string> files;
  for (size_t length : {259, 260, 261}) {
    const std::string folder = tree + "\\" + std::string(length - tree.size() - 1, 'd');
    ASSERT_EQ(folder.size(), length);
    ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(Long(folder)).c_str(), nullptr)) << length;
    files.push_back(folder + "\\f.txt");
    testing::WriteFile(Long(files.back()), "extern\n");
  }
  CliRun run = testing::RunCli({"-rv", "extern", "EXTERNE", tree});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string out;
  for (const std::string& file : files) out += file + " : 1 remplacement(s), réécrit\n";
  EXPECT_EQ(run.out, out +
                         "Total : 3 remplacement(s), 3 fichier(s) réécrit(s), 0 inchangé(s), "
                         "0 ignoré(s), 0 en échec\n");
  for (const std::string& file : files) {
    EXPECT_EQ(testing::ReadFile(Long(file)), "EXTERNE\r\n") << file.size();
  }
  std::error_code ignored;
  std::filesystem::remove_all(Utf8ToWide(Long(tree)), ignored);
}

}  // namespace
}  // namespace remplacer
