// The window's rules that need no toolkit, on every system: the long work's
// states and the caption's rule.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/command/application_title.h"
#include "app/command/long_work_state.h"

namespace remplacer::window {
namespace {

TEST(LongWorkState, AStopIsTakenUntilTheWorkCommitsAndRefusedAfter) {
  struct Case {
    const char* name;
    bool committing_first;
    bool stop_taken;
  };
  const Case cases[] = {{"running", false, true}, {"committing", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LongWorkState work;
    WorkMonitor& monitor = work;
    monitor.Progress(3, 8);
    if (c.committing_first) monitor.Committing();
    EXPECT_EQ(work.Stop(), c.stop_taken);
    EXPECT_EQ(work.Stop(), c.stop_taken) << "asked twice";
    EXPECT_EQ(monitor.Cancelled(), c.stop_taken);
    EXPECT_EQ(work.stopping(), c.stop_taken);
    EXPECT_EQ(work.committing(), c.committing_first);
    EXPECT_EQ(work.done(), 3u);
    EXPECT_EQ(work.total(), 8u);
  }
}

TEST(LongWorkState, CommittingAfterAStopGoesOn) {
  // The stop came too late for the work to see it: the window then says it
  // commits, and the command confirms.
  LongWorkState work;
  ASSERT_TRUE(work.Stop());
  work.Committing();
  EXPECT_FALSE(work.Cancelled());
  EXPECT_TRUE(work.committing());
  EXPECT_FALSE(work.Stop());
}

std::u16string AsciiLower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

TEST(ApplicationTitleOf, FileNameCutAtFirstFullStopAndLowerCasedAfterFirst) {
  struct Case {
    std::u16string_view executable;
    std::u16string_view title;
  };
  const Case cases[] = {
      {u"/usr/bin/remplacer", u"remplacer"},
      {u"/opt/Remplacer/REMPLACER.EXE", u"Remplacer"},
      {u"C:/Outils/Project1.exe", u"Project1"},
      {u"/x/mon.outil.v2", u"mon"},
      {u"relatif/aBC", u"abc"},
      {u"/x/Z", u"Z"},
      {u"/x/.cache", u""},
      {u"", u""},
  // Windows' own folder separator too; elsewhere it is part of the name.
#ifdef _WIN32
      {u"C:\\Outils\\OUTIL.EXE", u"Outil"},
#else
      {u"/x/A\\B", u"A\\b"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplicationTitleOf(c.executable, AsciiLower), c.title)
        << std::string(c.executable.begin(), c.executable.end());
  }
}

TEST(ApplicationTitleOf, OnlyWhatFollowsTheFirstCharacterIsLowerCased) {
  std::u16string asked;
  const auto lower = [&asked](std::u16string_view text) {
    asked = text;
    return std::u16string(u"xyz");
  };
  EXPECT_EQ(ApplicationTitleOf(u"/x/ABCD.exe", lower), u"Axyz");
  EXPECT_EQ(asked, u"BCD");
}

}  // namespace
}  // namespace remplacer::window
