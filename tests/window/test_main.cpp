#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "window_test_env.h"

namespace {

// A test that needs an unprivileged user starts this binary again with the
// user's name in the environment; the rights are given up before anything else.
bool DropPrivileges(const char* user) {
  const passwd* entry = getpwnam(user);
  if (entry == nullptr) return false;
  return setgroups(0, nullptr) == 0 && setgid(entry->pw_gid) == 0 && setuid(entry->pw_uid) == 0 &&
         geteuid() != 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const char* user = std::getenv(kRunAsVariable)) {
    if (!DropPrivileges(user)) {
      std::fprintf(stderr, "cannot run as %s\n", user);
      return kCannotDropExitCode;
    }
  }
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
