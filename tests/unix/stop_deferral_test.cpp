// Unix's StopDeferral: the stop signals blocked in the calling thread while one
// lives, delivered when the last one ends, and the thread's mask given back as
// it was. (Windows counts deferrals instead: windows/stop_deferral_test.cpp.)
#include "replace/base/stop_deferral.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace remplacer {
namespace {

volatile sig_atomic_t g_delivered = 0;
void CountDelivery(int) { g_delivered = g_delivered + 1; }

bool Blocked(int signal) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

TEST(StopDeferralTest, HoldsStopSignalsUntilTheLastDeferralEnds) {
  struct sigaction counting {};
  counting.sa_handler = CountDelivery;
  sigemptyset(&counting.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGTERM, &counting, &previous), 0);
  // Blocked by the caller beforehand: it must stay blocked afterwards.
  sigset_t caller_blocked;
  sigemptyset(&caller_blocked);
  sigaddset(&caller_blocked, SIGHUP);
  sigset_t mask_before;
  pthread_sigmask(SIG_BLOCK, &caller_blocked, &mask_before);
  g_delivered = 0;
  {
    StopDeferral outer;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_TRUE(Blocked(signal)) << signal;
    {
      StopDeferral inner;
      pthread_kill(pthread_self(), SIGTERM);
    }
    EXPECT_TRUE(Blocked(SIGTERM)) << "the outer deferral still lives";
    EXPECT_EQ(g_delivered, 0);
  }
  EXPECT_EQ(g_delivered, 1) << "held back, then delivered";
  EXPECT_FALSE(Blocked(SIGINT));
  EXPECT_FALSE(Blocked(SIGTERM));
  EXPECT_TRUE(Blocked(SIGHUP)) << "the caller's own mask is given back";
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  sigaction(SIGTERM, &previous, nullptr);
}

}  // namespace
}  // namespace remplacer
