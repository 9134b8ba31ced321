#include "replace/batch/helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

namespace remplacer {
namespace {

class HelperThreadsTest : public ::testing::TestWithParam<unsigned> {};

// The loop must not wait for a task started before it: the flush of one batch
// runs beside the renames of the other. Here the task ends only once the loop
// is over, so a loop that waited for it would never end.
TEST_P(HelperThreadsTest, ALoopCallsEachIndexOnceWithoutWaitingForAStartedTask) {
  HelperThreads helpers(GetParam());
  std::promise<void> loop_over;
  std::future<void> told = loop_over.get_future();
  std::future_status seen = std::future_status::ready;
  if (GetParam() > 0) {
    helpers.Start([&] { seen = told.wait_for(std::chrono::seconds(30)); });
  }
  std::vector<std::atomic<int>> calls(1000);
  helpers.ForEach(calls.size(), [&](size_t i) { ++calls[i]; });
  loop_over.set_value();
  helpers.Wait();
  EXPECT_EQ(seen, std::future_status::ready) << "the loop waited for the task";
  for (size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i], 1) << i;
  helpers.ForEach(0, [](size_t) { FAIL() << "called for no index"; });
}

TEST_P(HelperThreadsTest, WhatATaskOrACallThrowsReachesTheCaller) {
  HelperThreads helpers(GetParam());
  std::atomic<int> calls{0};
  EXPECT_THROW(helpers.ForEach(100,
                               [&](size_t i) {
                                 ++calls;
                                 if (i == 10) throw std::runtime_error("call");
                               }),
               std::runtime_error);
  EXPECT_LE(calls, 100);
  // A task's exception waits for Wait, where there are helpers to run it.
  bool thrown_at_start = false;
  try {
    helpers.Start([] { throw std::runtime_error("task"); });
  } catch (const std::runtime_error&) {
    thrown_at_start = true;
  }
  EXPECT_EQ(thrown_at_start, GetParam() == 0);
  if (GetParam() > 0) {
    EXPECT_THROW(helpers.Wait(), std::runtime_error);
  }
  // Told once: the helpers go on working.
  helpers.Wait();
  std::atomic<int> after{0};
  helpers.ForEach(10, [&](size_t) { ++after; });
  EXPECT_EQ(after, 10);
}

INSTANTIATE_TEST_SUITE_P(Helpers, HelperThreadsTest, ::testing::Values(0u, 1u, 3u),
                         [](const ::testing::TestParamInfo<unsigned>& helpers) {
                           return std::to_string(helpers.param) + "_helpers";
                         });

}  // namespace
}  // namespace remplacer
