#pragma once
// Work on many recordings at once (a folder of files for a summary).
#include <cstddef>
#include <functional>

namespace dorv::analysis {

// Runs work(0) to work(count - 1) on a pool of `threads` threads (0: one per
// hardware thread), each index exactly once, and returns when all are done.
// work must be safe to run on several threads at once for different indices.
// An exception from work does not stop the others; the first one (by index)
// is thrown again once all have ended.
void ForEachInParallel(std::size_t count, const std::function<void(std::size_t)>& work,
                       unsigned threads = 0);

// The pool's size for `threads` as ForEachInParallel reads it.
unsigned PoolSize(unsigned threads);

}  // namespace dorv::analysis
