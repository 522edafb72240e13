#pragma once
// What the dispatcher's source files share and nothing else uses.
#include <cstdint>

#include "serial/dispatcher.h"

namespace dorv::serial::internal {

// A position in the receive ring.
inline uint32_t Wrap(uint32_t i) {
  return i % kDispatchBufferSize;
}

// Bytes moved at once that mark a fast stream: the device may already hold
// more (the terminal layer hands over a few kilobytes at a time).
inline constexpr uint32_t kLargeRead = 1024;

// The dispatcher whose dispatching thread this is (null elsewhere).
inline thread_local const TBaseDispatcher* tl_dispatcherOfThread = nullptr;

}  // namespace dorv::serial::internal
