// The receive and output rings of an open port's dispatcher, holding bytes
// that begin anywhere in the ring, wrapping past its end included: which
// byte a peek returns, how many bytes each ring counts, and how much room
// the output ring leaves for the next block.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "pty_fixture.h"
#include "serial/comm_dispatcher.h"
#include "serial/serial_errors.h"
#include "serial/serial_port.h"

namespace dorv::serial {
namespace {

using namespace std::chrono_literals;
using testing::PtyPeer;

constexpr int kCom = 15;
constexpr uint32_t kOutSize = 512;

// A dispatcher over a real device whose writes take only the bytes the test
// lets through, so that queued bytes stay in the output ring where the test
// put them.
class MeteredDispatcher : public TCommDispatcher {
 public:
  using TCommDispatcher::TCommDispatcher;
  ~MeteredDispatcher() override {
    Let(UINT32_MAX);
    Shutdown();  // while the writes above still exist
  }

  void Let(uint32_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    allowance_ += n;
    changed_.notify_all();
  }
  // True once `passed` bytes in all have gone to the device and the writer
  // waits with more.
  bool Held(uint64_t passed) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return passed_ == passed && waiting_; });
  }

  long WriteDevice(const char* buf, uint32_t n, bool& cancelled) override {
    uint32_t m;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return allowance_ > 0 || cancel_; });
      waiting_ = false;
      if (cancel_) {
        cancel_ = false;
        cancelled = true;
        return 0;
      }
      m = static_cast<uint32_t>(std::min<uint64_t>(n, allowance_));
      allowance_ -= m;
      passed_ += m;
    }
    return TCommDispatcher::WriteDevice(buf, m, cancelled);
  }
  // Every byte goes through the metered write above.
  long TryWriteDevice(const char*, uint32_t) override { return 0; }
  void CancelDeviceWrite() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancel_ = true;
      changed_.notify_all();
    }
    TCommDispatcher::CancelDeviceWrite();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t allowance_ = 0, passed_ = 0;
  bool waiting_ = false, cancel_ = false;
};

bool WaitFor(const std::function<bool()>& pred) {
  auto end = std::chrono::steady_clock::now() + 5s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Bytes that differ from their neighbours, going on from where the last
// call ended.
std::string Pattern(uint32_t n, uint32_t& next) {
  std::string s;
  for (uint32_t i = 0; i < n; ++i) s += static_cast<char>(next++ % 251);
  return s;
}

// The receive ring: `start` bytes arrive and are read, then `held` bytes
// arrive and stay unread.
void CheckReceiveRing(TBaseDispatcher& d, const PtyPeer& peer, uint32_t start, uint32_t held) {
  uint32_t next = 0;
  if (start > 0) {
    std::string before = Pattern(start, next);
    peer.Write(before);
    ASSERT_TRUE(WaitFor([&] { return d.InBuffUsed() == start; }));
    std::string got(start, '\0');
    ASSERT_EQ(d.GetBlock(got.data(), start), static_cast<int32_t>(start));
    ASSERT_EQ(got, before);
  }
  const std::string data = Pattern(held, next);
  peer.Write(data);
  ASSERT_TRUE(WaitFor([&] { return d.InBuffUsed() == held; }));
  EXPECT_EQ(d.InBuffFree(), kDispatchBufferSize - held);

  // Position n is the n-th unread byte, the oldest first.
  std::string peeked;
  for (uint32_t n = 1; n <= held; ++n) {
    char c = 0;
    if (d.PeekChar(c, n) != 0) break;
    peeked += c;
  }
  EXPECT_TRUE(peeked == data) << "bytes peeked one by one differ";
  char c = 0;
  EXPECT_EQ(d.PeekChar(c, held + 1), ecBufferIsEmpty);
  std::string block(held + 1, '\0');
  EXPECT_EQ(d.PeekBlock(block.data(), held + 1), ecBufferIsEmpty);
  ASSERT_EQ(d.PeekBlock(block.data(), held), static_cast<int32_t>(held));
  EXPECT_TRUE(block.substr(0, held) == data) << "the peeked block differs";

  // Peeks leave the bytes; a read takes the oldest and the next is first.
  ASSERT_EQ(d.GetChar(c), 0);
  EXPECT_EQ(c, data[0]);
  ASSERT_EQ(d.PeekChar(c, 1), 0);
  EXPECT_EQ(c, data[1]);
  EXPECT_EQ(d.InBuffUsed(), held - 1);
}

// The output ring: `start` bytes are written to the device first, and
// `held` bytes wait after them.
void CheckOutputRing(MeteredDispatcher& d, const PtyPeer& peer, uint32_t start, uint32_t held) {
  uint32_t next = 0;
  const uint32_t waiting = std::min(held, 100u);  // of the first block, after `start`
  std::string queued = Pattern(start + waiting, next);
  ASSERT_EQ(d.PutBlock(queued.data(), start + waiting), 0);
  d.Let(start);
  ASSERT_TRUE(d.Held(start));
  const std::string second = Pattern(held - waiting, next);
  ASSERT_EQ(d.PutBlock(second.data(), held - waiting), 0);
  queued += second;

  EXPECT_EQ(d.OutBuffUsed(), held);
  EXPECT_EQ(d.OutBuffFree(), kOutSize - held);
  // Room for exactly the free bytes: one more is refused and queues nothing.
  const uint32_t room = kOutSize - held;
  const std::string more = Pattern(room + 1, next);
  EXPECT_EQ(d.PutBlock(more.data(), room + 1), ecOutputBufferTooSmall);
  EXPECT_EQ(d.OutBuffUsed(), held);
  if (room > 0) {
    ASSERT_EQ(d.PutBlock(more.data(), room), 0);
    queued += more.substr(0, room);
    EXPECT_EQ(d.OutBuffUsed(), kOutSize);
  }

  // Everything reaches the device once, in the order queued.
  d.Let(UINT32_MAX);
  EXPECT_TRUE(peer.Read(queued.size()) == queued) << "the bytes written differ";
  EXPECT_TRUE(WaitFor([&] { return d.OutBuffUsed() == 0; }));
}

TEST(Rings, PeeksCountsAndRoomWhereverTheBytesLie) {
  struct {
    const char* what;
    bool output;
    uint32_t start, held;  // where the held bytes begin, and how many
  } cases[] = {
      {"receive ring, from its start", false, 0, 5},
      {"receive ring, across its end", false, 8190, 5},
      {"receive ring, full across its end", false, 100, kDispatchBufferSize},
      {"output ring, from its start", true, 0, 500},
      {"output ring, across its end", true, 300, 400},
      {"output ring, up to its end", true, 300, 212},
      {"output ring, full across its end", true, 300, kOutSize},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPeer peer(kCom);
    ASSERT_TRUE(peer.Ok());
    TSerialPort owner;
    MeteredDispatcher d(&owner);
    ASSERT_EQ(d.InitPort("\\\\.\\COM" + std::to_string(kCom), 115200, 0, 8, 1, 4096, kOutSize, true,
                         false),
              0);
    if (c.output)
      CheckOutputRing(d, peer, c.start, c.held);
    else
      CheckReceiveRing(d, peer, c.start, c.held);
  }
}

// A block goes to the driver at once only while nothing is queued, and
// otherwise waits in the output ring behind the bytes queued before it. With
// the peer reading slower than the port writes, the driver and the ring fill
// and drain again and again; every byte still reaches the peer once, in the
// order written.
TEST(Rings, BlocksWrittenAtOnceNeverOvertakeBlocksQueued) {
  PtyPeer peer(kCom);
  ASSERT_TRUE(peer.Ok());
  TSerialPort owner;
  TCommDispatcher d(&owner);
  ASSERT_EQ(
      d.InitPort("\\\\.\\COM" + std::to_string(kCom), 115200, 0, 8, 1, 4096, kOutSize, true, false),
      0);
  constexpr uint32_t kBlock = 100, kTotal = 1000000;
  std::string received;
  // Small reads: room in the driver comes a little at a time, and the
  // output thread and the next block meet at it again and again.
  std::thread reader([&] {
    while (received.size() < kTotal) {
      std::string part = peer.Read(std::min<std::size_t>(37, kTotal - received.size()), 30000);
      if (part.empty()) break;
      received += part;
    }
  });
  uint32_t next = 0;
  std::string sent;
  int refused = 0;
  while (sent.size() < kTotal) {
    const uint32_t from = next;
    const std::string block = Pattern(kBlock, next);
    if (d.PutBlock(block.data(), kBlock) == 0) {
      sent += block;
    } else {
      next = from;  // the ring is full: the same block again
      ++refused;
      std::this_thread::yield();
    }
  }
  reader.join();
  EXPECT_GT(refused, 0) << "the ring never filled";
  EXPECT_TRUE(received == sent) << "the bytes written differ";
}

}  // namespace
}  // namespace dorv::serial
