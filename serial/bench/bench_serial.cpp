// Figures of the serial port over a pseudo-terminal, beside plain system
// calls on the same kind of pty:
//   1. receive throughput through the port and its availability handler,
//      reading byte by byte as the reply handler does, against a read loop;
//   2. turnaround: the peer writes one byte and the handler answers one at
//      once; median round trip, against a poll/read/write echo;
//   3. lone bytes: the peer writes one byte every 3 ms and nothing answers
//      (no output to mark a reply); median time until the handler has it,
//      against a poll/read loop;
//   4. CPU time and wake-ups of an open, idle port over 10 s (wake-ups are
//      the voluntary context switches of every thread of this process).
// The first two alternate between the port and the reference, a share at a
// time, so that both see the same load. The last line holds the figures as
// key=value pairs.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/port_namespace.h"
#include "serial/serial_port.h"
#include "ui/application.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using dorv::serial::TCustomSerialPort;
using dorv::serial::TSerialPort;

constexpr int kPortNumber = 42;
constexpr std::size_t kStreamBytes = 16u << 20;
constexpr int kRoundTrips = 2000;

struct Pty {
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
      std::perror("openpty");
      std::exit(1);
    }
    path = name;
    for (int fd : {master, slave}) {
      termios t{};
      tcgetattr(fd, &t);
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
};

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, p, n);
    if (r > 0) {
      p += r;
      n -= static_cast<std::size_t>(r);
    } else if (r < 0 && errno != EINTR && errno != EAGAIN) {
      std::perror("write");
      std::exit(1);
    }
  }
}

bool ReadOne(int fd, char& c, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  return ::read(fd, &c, 1) == 1;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Voluntary context switches of all threads of this process: each one is a
// thread going to sleep, so over an idle stretch it counts the wake-ups.
long long VoluntarySwitches() {
  long long total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        total += std::stoll(line.substr(line.find(':') + 1));
  }
  return total;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void OpenPort(TSerialPort& port) {
  port.LoadDesign(nlohmann::json{
      {"ComNumber", kPortNumber}, {"Baud", 115200}, {"OutSize", 512}, {"RTS", false}});
  port.SetOpen(true);
}

// The receive and turnaround figures alternate between the port and its
// plain reference, a share of the work at a time, so that both meet the same
// load of the machine however it changes during the run.
constexpr int kRounds = 8;

struct Throughputs {
  double plainMb = 0, portMb = 0;
};

// Reads `bytes` of `data` from a fresh pty with a plain read loop; seconds.
double PlainReceive(const std::string& data, std::size_t bytes) {
  Pty pty;
  std::size_t got = 0;
  auto start = Clock::now();
  std::thread reader([&] {
    std::vector<char> buf(65536);
    while (got < bytes) {
      ssize_t r = ::read(pty.slave, buf.data(), buf.size());
      if (r > 0) got += static_cast<std::size_t>(r);
    }
  });
  WriteAll(pty.master, data.data(), bytes);
  reader.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Throughputs ReceiveThroughputs(dorv::ui::TApplication& app, const std::string& data) {
  const std::size_t round = data.size() / kRounds;
  Pty pty;
  dorv::platform::PortNamespace::Register(kPortNumber, pty.path);
  TSerialPort port;
  std::size_t got = 0;
  unsigned long sum = 0;
  port.SetOnTriggerAvail([&](TCustomSerialPort* p, uint16_t) {
    while (p->CharReady()) {
      sum += static_cast<unsigned char>(p->GetChar());
      ++got;
    }
  });
  OpenPort(port);
  double plainS = 0, portS = 0;
  for (int i = 0; i < kRounds; ++i) {
    plainS += PlainReceive(data, round);
    got = 0;
    auto start = Clock::now();
    std::thread writer([&] { WriteAll(pty.master, data.data(), round); });
    while (got < round) app.Loop().RunUntil([&] { return got >= round; }, 5ms);
    portS += std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
  }
  port.SetOpen(false);
  if (sum == 0) std::puts("(no data)");
  const double all = static_cast<double>(round * kRounds) / 1e6;
  return {all / plainS, all / portS};
}

// Round trips of one byte from `master`, appended to `us`.
void RoundTrips(int master, int count, std::vector<double>& us) {
  for (int i = 0; i < count; ++i) {
    char c = static_cast<char>('a' + i % 26), r = 0;
    auto t0 = Clock::now();
    WriteAll(master, &c, 1);
    if (!ReadOne(master, r, 1000)) break;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
}

struct Turnarounds {
  double plainUs = 0, portUs = 0;
};

Turnarounds TurnaroundMedians(dorv::ui::TApplication& app) {
  // The plain echo: poll, read, write.
  Pty plain;
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    char c;
    while (!stop) {
      pollfd p{plain.slave, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      if (::read(plain.slave, &c, 1) == 1) WriteAll(plain.slave, &c, 1);
    }
  });
  // The port's handler answers each byte at once.
  Pty pty;
  dorv::platform::PortNamespace::Register(kPortNumber, pty.path);
  TSerialPort port;
  port.SetOnTriggerAvail([](TCustomSerialPort* p, uint16_t) {
    while (p->CharReady()) p->PutChar(p->GetChar());
  });
  OpenPort(port);
  std::vector<double> plainUs, portUs;
  const int batch = kRoundTrips / (2 * kRounds);
  for (int i = 0; i < 2 * kRounds; ++i) {
    RoundTrips(plain.master, batch, plainUs);
    std::atomic<bool> done{false};
    std::thread peer([&] {
      RoundTrips(pty.master, batch, portUs);
      done = true;
    });
    while (!done) app.Loop().RunUntil([&] { return done.load(); }, 5ms);
    peer.join();
  }
  port.SetOpen(false);
  stop = true;
  echo.join();
  return {Median(plainUs), Median(portUs)};
}

// A byte alone every 3 ms: close enough to the one before to look like a
// stream's next bytes by time, but far too few for one.
constexpr int kLoneBytes = 300;
constexpr auto kLoneSpacing = 3ms;

// Writes the lone bytes to `master` one at a time and returns the
// microseconds until the reader set `seen` (a clock count) for each.
std::vector<double> LoneByteDelays(int master, std::atomic<int64_t>& seen) {
  std::vector<double> us;
  for (int i = 0; i < kLoneBytes; ++i) {
    char c = 'x';
    seen = 0;
    auto t0 = Clock::now();
    WriteAll(master, &c, 1);
    while (seen == 0 && Clock::now() - t0 < 1s) std::this_thread::sleep_for(20us);
    if (seen == 0) break;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::duration(seen.load()) -
                                                           t0.time_since_epoch())
                     .count());
    std::this_thread::sleep_for(kLoneSpacing);
  }
  return us;
}

double PlainLoneByte() {
  Pty pty;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> seen{0};
  std::thread reader([&] {
    char c;
    while (!stop) {
      pollfd p{pty.slave, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      if (::read(pty.slave, &c, 1) == 1) seen = Clock::now().time_since_epoch().count();
    }
  });
  const std::vector<double> us = LoneByteDelays(pty.master, seen);
  stop = true;
  reader.join();
  return Median(us);
}

double PortLoneByte(dorv::ui::TApplication& app) {
  Pty pty;
  dorv::platform::PortNamespace::Register(kPortNumber, pty.path);
  TSerialPort port;
  std::atomic<int64_t> seen{0};
  port.SetOnTriggerAvail([&](TCustomSerialPort* p, uint16_t) {
    while (p->CharReady()) p->GetChar();
    seen = Clock::now().time_since_epoch().count();
  });
  OpenPort(port);
  std::atomic<bool> done{false};
  std::vector<double> us;
  std::thread peer([&] {
    us = LoneByteDelays(pty.master, seen);
    done = true;
  });
  while (!done) app.Loop().RunUntil([&] { return done.load(); }, 5ms);
  peer.join();
  port.SetOpen(false);
  return Median(us);
}

struct Idle {
  double cpuPercent = 0;
  double wakeupsPerSecond = 0;
};

Idle IdleFigures(dorv::ui::TApplication& app) {
  Pty pty;
  dorv::platform::PortNamespace::Register(kPortNumber, pty.path);
  TSerialPort port;
  port.SetOnTriggerAvail([](TCustomSerialPort* p, uint16_t) {
    while (p->CharReady()) p->GetChar();
  });
  OpenPort(port);
  app.Loop().RunFor(200ms);  // past the start-up of the port's threads
  double cpu0 = CpuSeconds();
  long long switches0 = VoluntarySwitches();
  auto t0 = Clock::now();
  app.Loop().RunFor(10s);
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  long long switches = VoluntarySwitches() - switches0;
  double cpu = CpuSeconds() - cpu0;
  port.SetOpen(false);
  return {cpu / wall * 100.0, static_cast<double>(switches) / wall};
}

}  // namespace

int main(int argc, char** argv) {
  // --only receive|turnaround|idle runs one part (for a profiler's run).
  std::string only;
  if (argc == 3 && std::string(argv[1]) == "--only") {
    only = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: dorv-bench-serial [--only receive|turnaround|lone|idle]\n");
    return 2;
  }
  auto runs = [&](const char* part) { return only.empty() || only == part; };
  dorv::ui::TApplication app;
  std::string data(kStreamBytes, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('0' + i % 64);

  double plainMb = 0, portMb = 0, plainUs = 0, portUs = 0, plainLoneUs = 0, portLoneUs = 0;
  Idle idle;
  if (runs("receive")) {
    const Throughputs t = ReceiveThroughputs(app, data);
    plainMb = t.plainMb;
    portMb = t.portMb;
    std::printf("receive: port %.2f MB/s, plain read loop %.2f MB/s (%zu bytes each, %d rounds)\n",
                portMb, plainMb, data.size(), kRounds);
    std::fflush(stdout);
  }
  if (runs("turnaround")) {
    const Turnarounds t = TurnaroundMedians(app);
    plainUs = t.plainUs;
    portUs = t.portUs;
    std::printf("turnaround (median of %d each): port %.1f us, plain echo %.1f us\n", kRoundTrips,
                portUs, plainUs);
    std::fflush(stdout);
  }
  if (runs("lone")) {
    plainLoneUs = PlainLoneByte();
    portLoneUs = PortLoneByte(app);
    std::printf("lone byte every 3 ms (median of %d): port %.1f us, plain read %.1f us\n",
                kLoneBytes, portLoneUs, plainLoneUs);
    std::fflush(stdout);
  }
  if (runs("idle")) {
    idle = IdleFigures(app);
    std::printf("idle open port over 10 s: %.3f %% of one core, %.1f wake-ups/s\n", idle.cpuPercent,
                idle.wakeupsPerSecond);
  }
  std::printf(
      "throughput_mb_s=%.2f plain_mb_s=%.2f turnaround_us=%.1f plain_us=%.1f "
      "lone_byte_us=%.1f plain_lone_us=%.1f idle_cpu_percent=%.3f idle_wakeups_per_s=%.1f\n",
      portMb, plainMb, portUs, plainUs, portLoneUs, plainLoneUs, idle.cpuPercent,
      idle.wakeupsPerSecond);
  return 0;
}
