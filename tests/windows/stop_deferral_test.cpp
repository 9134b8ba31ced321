// Windows' StopDeferral: a console event's handler, on a thread of its own,
// waits in WaitWhileStopsDeferred while a deferral lives on any thread, nested
// or not. (Unix blocks signals instead: unix/stop_deferral_test.cpp.)
#include "replace/base/stop_deferral.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <thread>

namespace remplacer {
namespace {

TEST(StopDeferralTest, WaitingReturnsAtOnceWhenNoneLives) {
  { StopDeferral ended; }
  WaitWhileStopsDeferred();  // a wait here would hang the test until its timeout
}

TEST(StopDeferralTest, WaitingLastsUntilEveryDeferralOnEveryThreadHasEnded) {
  // Counted down just before each deferral ends, so the waiter can tell when
  // it was let go.
  std::atomic<int> still_held{3};
  std::promise<void> first_holds, second_holds;
  std::promise<void> release[3];
  std::thread first([&] {
    StopDeferral outer;
    {
      StopDeferral inner;
      first_holds.set_value();
      release[0].get_future().wait();
      --still_held;
    }
    release[1].get_future().wait();
    --still_held;
  });
  std::thread second([&] {
    StopDeferral deferral;
    second_holds.set_value();
    release[2].get_future().wait();
    --still_held;
  });
  first_holds.get_future().wait();
  second_holds.get_future().wait();

  std::atomic<int> held_when_let_go{-1};
  std::future<void> waited = std::async(std::launch::async, [&] {
    WaitWhileStopsDeferred();
    held_when_let_go = still_held.load();
  });
  size_t released = 0;
  for (; released < std::size(release); ++released) {
    // Room for a wrong early return to show; the outcome never depends on
    // how long this takes.
    if (waited.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
    release[released].set_value();
  }
  waited.wait();
  EXPECT_EQ(held_when_let_go, 0);
  // After a wrong early return, the holders still wait for the rest.
  for (; released < std::size(release); ++released) release[released].set_value();
  first.join();
  second.join();
}

}  // namespace
}  // namespace remplacer
