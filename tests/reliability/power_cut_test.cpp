// Power cuts, one row per file system, each on a loop image the test makes.
// A cut is `xfs_io -x -c shutdown` on the file system that holds the files:
// as xfstests' godown does, nothing more of its log or its cache reaches the
// disk; it is then unmounted and mounted again, and what was not on disk is
// gone, as a control file written last shows. Some twenty small files and a
// large one are rewritten with -r: cut right after an exit with 0, every file
// is new; cut at moments during a run, every file is old or new, and the next
// run completes.
//
// tmpfs has no disk: a power cut leaves nothing of it at all. There the cut
// stands for what is left in memory, the program killed where it stood.
//
// Root only. Everything is mounted in a private mount namespace of the test
// process: should the test die, its mounts and their loop devices go with it.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "replace/messages/system_error_text.h"
#include "tests/leftovers.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// What the files are seen through, above the image's file system.
enum class Layer { kNone, kOverlay, kBindfs };

struct FileSystemRow {
  const char* name;
  const char* type;  // the image's file system: ext4, xfs, btrfs; tmpfs has no image
  Layer layer;
};
// For the names of the tests.
void PrintTo(const FileSystemRow& row, std::ostream* out) { *out << row.name; }

// Runs `program` and waits for it: its exit status, or -1; what it printed in `output`.
int RunProgram(const std::vector<std::string>& program, std::string* output = nullptr) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(channel[1], 1);
    dup2(channel[1], 2);
    close(channel[0]);
    close(channel[1]);
    std::vector<char*> argv;
    for (const std::string& word : program) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(channel[1]);
  std::string printed;
  char buffer[4096];
  ssize_t got;
  while ((got = read(channel[0], buffer, sizeof buffer)) > 0) printed.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (output != nullptr) *output = printed;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  folders += ":/usr/sbin:/sbin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

dev_t DeviceOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

constexpr int kSmallFiles = 20;
// Where the run stops itself to be cut: before its first rename, one in the
// middle and its last (each file is renamed once), give or take the renames
// other threads make while it stops.
constexpr int kRenames = kSmallFiles + 1;
const int kCutMoments[] = {1, kRenames / 2 + 1, kRenames};

class PowerCutTest : public testing::TempFolderTest,
                     public ::testing::WithParamInterface<FileSystemRow> {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "loop images and mounts need root";
    std::vector<std::string> tools;
    if (OnDisk()) tools = {std::string("mkfs.") + Row().type, "xfs_io"};
    if (Row().layer == Layer::kBindfs) tools.push_back("bindfs");
    for (const std::string& tool : tools) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is missing (scripts/setup.sh installs it)";
    }
    if (unshare(CLONE_NEWNS) != 0) {
      GTEST_SKIP() << "no mount namespace of its own: " << SystemErrorText(errno);
    }
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    image_ = PathOf("image");
    disk_ = PathOf("disque");
    view_ = Row().layer == Layer::kNone ? disk_ : PathOf("vue");
    files_ = view_ + "/d";
    ASSERT_EQ(mkdir(disk_.c_str(), 0755), 0);
    if (view_ != disk_) {
      ASSERT_EQ(mkdir(view_.c_str(), 0755), 0);
    }
    for (int i = 1; i <= kSmallFiles; ++i) {
      std::string old_text, new_text;
      for (int line = 0; line < 10 * i; ++line) {
        old_text += "Le chat " + std::to_string(i) + " dort.\n";
        new_text += "Le chien " + std::to_string(i) + " dort.\r\n";
      }
      files_old_new_.push_back({"f" + std::to_string(i) + ".txt", old_text, new_text});
    }
    // A few MiB: several of the program's 1 MiB blocks, written on a thread of
    // their own, into a staging file that has no name until its rename where
    // the file system has anonymous files (not through FUSE).
    std::string old_text, new_text;
    for (int line = 0; line < 150000; ++line) {
      old_text += "Le grand chat " + std::to_string(line) + " dort.\n";
      new_text += "Le grand chien " + std::to_string(line) + " dort.\r\n";
    }
    files_old_new_.push_back({"grand.txt", old_text, new_text});
  }

  void TearDown() override {
    Unmount();
    TempFolderTest::TearDown();
  }

  const FileSystemRow& Row() const { return GetParam(); }
  bool OnDisk() const { return std::string(Row().type) != "tmpfs"; }

  // A new file system holding the files' old contents, on disk, seen through its layer.
  void Fresh() {
    Unmount();
    if (OnDisk()) {
      const int image = open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(image, 0);
      // Sparse: xfs takes no less than 300 MiB.
      ASSERT_EQ(ftruncate(image, off_t{512} << 20), 0);
      close(image);
      const std::string type = Row().type;
      const std::string force = type == "ext4" ? "-F" : "-f";
      std::string printed;
      ASSERT_EQ(RunProgram({"mkfs." + type, "-q", force, image_}, &printed), 0) << printed;
    }
    ASSERT_NO_FATAL_FAILURE(MountDisk());
    // An overlay gets its odd-numbered files and the large one from the lower
    // layer, the others from the upper one.
    const std::string lower = disk_ + "/bas", upper = disk_ + "/haut";
    if (Row().layer == Layer::kOverlay) {
      for (const std::string& folder :
           {lower, lower + "/d", upper, upper + "/d", disk_ + "/travail"})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    } else {
      ASSERT_EQ(mkdir((disk_ + "/d").c_str(), 0755), 0);
    }
    for (size_t i = 0; i < files_old_new_.size(); ++i) {
      const std::string folder = Row().layer != Layer::kOverlay ? disk_ + "/d"
                                 : i % 2 == 0                   ? lower + "/d"
                                                                : upper + "/d";
      WriteFile(folder + "/" + files_old_new_[i].name, files_old_new_[i].old_text);
    }
    FlushDisk();
    ASSERT_NO_FATAL_FAILURE(MountView());
  }

  void MountDisk() {
    if (OnDisk()) {
      std::string printed;
      ASSERT_EQ(RunProgram({"mount", "-o", "loop", image_, disk_}, &printed), 0) << printed;
    } else {
      ASSERT_EQ(mount("remplacer-test", disk_.c_str(), "tmpfs", 0, "size=64m"), 0)
          << SystemErrorText(errno);
    }
    disk_mounted_ = true;
  }

  void MountView() {
    if (Row().layer == Layer::kOverlay) {
      const std::string options =
          "lowerdir=" + disk_ + "/bas,upperdir=" + disk_ + "/haut,workdir=" + disk_ + "/travail";
      ASSERT_EQ(mount("overlay", view_.c_str(), "overlay", 0, options.c_str()), 0)
          << SystemErrorText(errno);
      view_mounted_ = true;
    } else if (Row().layer == Layer::kBindfs) {
      const pid_t parent = getpid();
      bindfs_ = fork();
      if (bindfs_ == 0) {
        // Ends with the test, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        execlp("bindfs", "bindfs", "-f", disk_.c_str(), view_.c_str(), nullptr);
        _exit(127);
      }
      view_mounted_ = true;
      const dev_t below = DeviceOf(folder_);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (DeviceOf(view_) == below || DeviceOf(view_) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "bindfs did not mount";
        ASSERT_EQ(waitpid(bindfs_, nullptr, WNOHANG), 0) << "bindfs ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }

  void FlushDisk() {
    const int disk = open(disk_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(disk, 0);
    EXPECT_EQ(syncfs(disk), 0);
    close(disk);
  }

  static void UnmountOne(const std::string& path) {
    for (int attempt = 0; umount2(path.c_str(), 0) != 0; ++attempt) {
      if (errno != EBUSY || attempt == 200) {
        ADD_FAILURE() << "umount " << path << ": " << SystemErrorText(errno);
        umount2(path.c_str(), MNT_DETACH);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void Unmount() {
    if (view_mounted_) {
      UnmountOne(view_);
      view_mounted_ = false;
    }
    if (bindfs_ > 0) {
      // Done once its mount is gone; should it linger, it is ended.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (waitpid(bindfs_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ADD_FAILURE() << "bindfs outlived its mount";
          kill(bindfs_, SIGKILL);
          waitpid(bindfs_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      bindfs_ = -1;
    }
    if (disk_mounted_) {
      UnmountOne(disk_);
      disk_mounted_ = false;
    }
  }

  // The power cut. On tmpfs, what memory holds stays: the program killed once
  // cut is all there is to it.
  void Cut() {
    if (!OnDisk()) return;
    std::string printed;
    EXPECT_EQ(RunProgram({"xfs_io", "-x", "-c", "shutdown", disk_}, &printed), 0) << printed;
  }

  // Back after the cut: the disk mounted again, and what was lost is gone.
  void Restart() {
    if (!OnDisk()) return;
    Unmount();
    ASSERT_NO_FATAL_FAILURE(MountDisk());
    MountView();
  }

  // Written last before a cut, never flushed: the cut must lose it.
  void WriteControl() {
    if (OnDisk()) WriteFile(view_ + "/témoin.txt", control_);
  }
  void ExpectControlLost() {
    if (OnDisk()) {
      EXPECT_NE(ReadFile(view_ + "/témoin.txt"), control_)
          << "a file never flushed outlived the cut: it was no power cut";
    }
  }

  testing::CliRun RunOnFiles(const testing::CliSettings& settings = {}) {
    return testing::RunCli({"-r", "chat", "chien", files_}, settings);
  }

  enum class Expected { kNew, kOldOrNew };
  // Every file whole, old or new as `expected` says; nothing else beside
  // them but the staging files a cut run may leave.
  void ExpectFiles(Expected expected, bool after_a_cut_run) {
    std::vector<std::string> listing = testing::ListingOf(files_);
    const std::vector<std::string> temporary = testing::TakeTemporaryNames(listing);
    // libfuse's own: a file still open when its name went (the old content,
    // held by its lock until the rename was on disk) is hidden under such a
    // name until it is closed, and a cut can come before its removal is on disk.
    if (Row().layer == Layer::kBindfs) {
      std::erase_if(listing,
                    [](const std::string& name) { return name.starts_with(".fuse_hidden"); });
    }
    if (!after_a_cut_run) {
      EXPECT_TRUE(temporary.empty()) << temporary.front();
    }
    std::vector<std::string> names;
    for (const Files& file : files_old_new_) names.push_back(file.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listing, names);
    for (const Files& file : files_old_new_) {
      const std::string content = ReadFile(files_ + "/" + file.name);
      if (content != file.new_text && (expected == Expected::kNew || content != file.old_text)) {
        ADD_FAILURE() << file.name << ": "
                      << (content == file.old_text ? "old"
                          : content.empty()        ? "empty"
                                                   : "mixed")
                      << " (" << content.size() << " bytes)";
      }
    }
  }

  struct Files {
    std::string name, old_text, new_text;
  };
  std::vector<Files> files_old_new_;
  const std::string control_ = "jamais mis sur le disque\n";
  std::string image_, disk_, view_, files_;
  bool disk_mounted_ = false, view_mounted_ = false;
  pid_t bindfs_ = -1;
};

TEST_P(PowerCutTest, AfterAnExitWithZeroEveryFileIsNew) {
  if (!OnDisk()) GTEST_SKIP() << "tmpfs keeps nothing across a power cut";
  ASSERT_NO_FATAL_FAILURE(Fresh());
  const testing::CliRun run = RunOnFiles();
  ASSERT_EQ(run.status, 0) << run.err;
  WriteControl();
  Cut();
  ASSERT_NO_FATAL_FAILURE(Restart());
  ExpectFiles(Expected::kNew, /*after_a_cut_run=*/false);
  ExpectControlLost();
}

TEST_P(PowerCutTest, CutDuringARunEveryFileIsOldOrNewAndTheNextRunCompletes) {
  for (const int rename : kCutMoments) {
    SCOPED_TRACE("cut before rename " + std::to_string(rename));
    ASSERT_NO_FATAL_FAILURE(Fresh());
    testing::CliSettings settings;
    settings.preload_faults = true;
    // SIGSTOP: the program stands still where it is, and is cut there.
    settings.environment = {"REMPLACER_FAULTS=renameat:" + std::to_string(rename) + ":sig19"};
    settings.when_stopped = [this] { Cut(); };
    const testing::CliRun cut = RunOnFiles(settings);
    ASSERT_TRUE(cut.stopped) << "exit " << cut.status << ": " << cut.err;
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectFiles(Expected::kOldOrNew, /*after_a_cut_run=*/true);

    const testing::CliRun next = RunOnFiles();
    EXPECT_EQ(next.status, 0) << next.err;
    Cut();
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectFiles(Expected::kNew, /*after_a_cut_run=*/true);
  }
}

const FileSystemRow kRows[] = {
    {"Ext4", "ext4", Layer::kNone},
    {"Xfs", "xfs", Layer::kNone},
    {"Btrfs", "btrfs", Layer::kNone},
    {"Tmpfs", "tmpfs", Layer::kNone},
    {"OverlayOverExt4", "ext4", Layer::kOverlay},
    {"OverlayOverXfs", "xfs", Layer::kOverlay},
    {"BindfsOverXfs", "xfs", Layer::kBindfs},
    {"BindfsOverExt4", "ext4", Layer::kBindfs},
};

INSTANTIATE_TEST_SUITE_P(FileSystems, PowerCutTest, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace remplacer
