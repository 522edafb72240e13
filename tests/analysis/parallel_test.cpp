// The pool that analyses many recordings at once.
#include "analysis/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace dorv::analysis {
namespace {

TEST(Parallel, RunsEveryIndexExactlyOnce) {
  // Each of these thread counts must still run all 1000 indices once; atomic counters keep
  // concurrent increments from being lost.
  for (unsigned threads : {0u, 1u, 3u, 64u}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(1000);
    ForEachInParallel(
        runs.size(), [&](std::size_t i) { ++runs[i]; }, threads);
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  }
  // With a count of zero the callback must never run, or FAIL would fire.
  ForEachInParallel(0, [](std::size_t) { FAIL(); });
}

TEST(Parallel, AFailureStopsNoOtherAndTheFirstIsThrownAfterAll) {
  std::vector<std::atomic<int>> runs(200);
  try {
    ForEachInParallel(
        runs.size(),
        [&](std::size_t i) {
          ++runs[i];
          // Two indices throw; the test expects "file 7", the lower one, to reach the caller.
          if (i == 7 || i == 150) throw std::runtime_error("file " + std::to_string(i));
        },
        4);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "file 7");
  }
  // Every index ran once, including those after the throws.
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
}

}  // namespace
}  // namespace dorv::analysis
