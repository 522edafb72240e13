/*
 * Runs indexed work on a pool in which each thread, the calling one included, claims the next
 * index from a shared atomic counter until count is reached. Exceptions are stored per index so
 * that one failure does not stop the rest. After all threads join, the lowest failing index's
 * exception is rethrown.
 */
#include "analysis/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace dorv::analysis {

unsigned PoolSize(unsigned threads) {
  if (threads > 0) return threads;
  // hardware_concurrency may report 0, so the pool always has at least one thread.
  return std::max(1u, std::thread::hardware_concurrency());
}

void ForEachInParallel(std::size_t count, const std::function<void(std::size_t)>& work,
                       unsigned threads) {
  // Each slot is written only by the thread that claimed its index, so no lock is needed.
  std::vector<std::exception_ptr> errors(count);
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  // The pool never has more threads than items: 3 items on 8 hardware threads use this thread plus
  // 2 new ones.
  const std::size_t helpers = std::min<std::size_t>(PoolSize(threads), count);
  std::vector<std::thread> pool;
  // This thread is one of the pool; fewer threads when no more can start.
  for (std::size_t t = 1; t < helpers; ++t) {
    try {
      pool.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    }
  }
  run();
  for (std::thread& t : pool) t.join();
  // Scanning in index order makes the rethrown exception the lowest failing index's.
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace dorv::analysis
