#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "replace/failure.h"
#include "tests/test_support.h"

namespace remplacer::testing {
namespace {

// Runs `body` in a child after `prepare`; the child reports through a pipe.
ChildResult RunInChild(const std::function<bool()>& prepare, const std::function<void()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return {false, "pipe", false};
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string report;
    if (!prepare()) {
      report = "N";
    } else {
      try {
        body();
        report = "R";
      } catch (const Failure& failure) {
        report = std::string("F") + failure.what();
      } catch (const std::exception& error) {
        report = std::string("E") + error.what();
      }
    }
    ssize_t ignored = write(channel[1], report.data(), report.size());
    (void)ignored;
    _exit(0);
  }
  close(channel[1]);
  std::string report;
  char buffer[4096];
  ssize_t got;
  while ((got = read(channel[0], buffer, sizeof buffer)) > 0) report.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (report.empty()) return {false, "the child died", false};
  switch (report[0]) {
    case 'N':
      return {false, "could not set the child up", false};
    case 'R':
      return {true, "", false};
    case 'F':
      return {true, report.substr(1), true};
    default:
      return {true, "unexpected exception: " + report.substr(1), true};
  }
}

}  // namespace

ChildResult RunAsNobody(const std::function<void()>& body) {
  struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return {false, "no user nobody", false};
  return RunAs(nobody->pw_uid, nobody->pw_gid, body);
}

ChildResult RunAs(uid_t uid, gid_t gid, const std::function<void()>& body) {
  return RunInChild(
      [uid, gid] {
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
          return false;
        }
        return getuid() == uid && getgid() == gid;
      },
      body);
}

ChildResult RunWithFileSizeLimit(size_t limit, const std::function<void()>& body) {
  return RunInChild(
      [limit] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        struct rlimit rule = {limit, limit};
        return setrlimit(RLIMIT_FSIZE, &rule) == 0;
      },
      body);
}

void GiveToNobody(const std::string& path) {
  struct passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
}

}  // namespace remplacer::testing
