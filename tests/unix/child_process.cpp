/*
 * Runs test bodies in a forked child, so that a change of user or a resource limit ends with the
 * child and leaves the test process as it was. RunAs, RunAsNobody and RunWithFileSizeLimit differ
 * in the setup step they hand to RunInChild, which forks and turns the child's report into a
 * ChildResult. A failed expectation inside a body is recorded only in the child, so a body signals
 * trouble by throwing.
 */
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "replace/messages/failure.h"
#include "replace/messages/system_error_text.h"
#include "tests/test_support.h"

namespace remplacer::testing {

// The child reports through a pipe: a letter for the outcome, the message, then
// after a NUL what `inspect` saw.
ChildResult RunInChild(const std::function<std::string()>& prepare,
                       const std::function<void()>& body,
                       const std::function<std::string()>& inspect) {
  int channel[2];
  if (pipe(channel) != 0) return {.message = "pipe"};
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string report;
    if (std::string why = prepare(); !why.empty()) {
      report = "N" + why;
    } else {
      try {
        body();
        report = "R";
      } catch (const Failure& failure) {
        report = std::string("F") + failure.what();
      } catch (const std::exception& error) {
        report = std::string("E") + error.what();
      }
      if (inspect) report += '\0' + inspect();
    }
    ssize_t ignored = write(channel[1], report.data(), report.size());
    (void)ignored;
    // Skips the exit handlers and unflushed stdio buffers copied from the parent, which would
    // otherwise take effect twice.
    _exit(0);
  }
  // While the parent held a write end itself, the read loop below would never meet the end of the
  // pipe.
  close(channel[1]);
  std::string report;
  char buffer[4096];
  ssize_t got;
  while ((got = read(channel[0], buffer, sizeof buffer)) > 0) report.append(buffer, got);
  close(channel[0]);
  int status = 0;
  // Comes after the pipe is drained: a child whose report overfills the pipe blocks in write until
  // it is read.
  waitpid(child, &status, 0);
  // A child that died did run, and failed: it must not pass for one that could
  // not be set up, which the tests skip.
  if (report.empty()) return {.ran = true, .message = "the child died"};
  // With no NUL the whole report is the message. "Fbad\0a.txt" splits at 4, giving "bad" and
  // "a.txt".
  const size_t split = std::min(report.find('\0'), report.size());
  ChildResult result;
  result.message = report.substr(1, split - 1);
  if (split < report.size()) result.inspection = report.substr(split + 1);
  result.ran = report[0] != 'N';
  result.threw = report[0] == 'F' || report[0] == 'E';
  if (report[0] == 'E') result.message = "unexpected exception: " + result.message;
  return result;
}

ChildResult RunAsNobody(const std::function<void()>& body) {
  struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return {.message = "no user nobody"};
  return RunAs(nobody->pw_uid, nobody->pw_gid, body);
}

ChildResult RunAs(uid_t uid, gid_t gid, const std::function<void()>& body) {
  return RunInChild(
      [uid, gid] {
        // Groups change before the user, since after setuid the process may no longer change them.
        // A caller other than root passes only if it already has this uid and gid.
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
          return "could not become user " + std::to_string(uid);
        }
        return getuid() == uid && getgid() == gid ? std::string()
                                                  : "not user " + std::to_string(uid);
      },
      body);
}

ChildResult RunWithFileSizeLimit(size_t limit, const std::function<void()>& body) {
  return RunInChild(
      [limit] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        struct rlimit rule = {limit, limit};
        return setrlimit(RLIMIT_FSIZE, &rule) == 0 ? "" : "setrlimit: " + SystemErrorText(errno);
      },
      body);
}

void GiveToNobody(const std::string& path) {
  struct passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
}

}  // namespace remplacer::testing
