// dorv-bench-download: a paced download through the utility's forms and
// serial layer against its wire time, from the logger the port search finds.
// The Windows build's bench: tests/windows/bench.sh plugs a simulated logger
// paced at 115200 baud into Wine and runs it there. Ends with the line
//   download: records=N wire_s=W download_s=D ratio=R cpu_s=C
// (ratio = D / W; the wire time is that of the bytes the download read, at
// 115200 baud: every record line with its CR LF, and the closing prompt).
#include <chrono>
#include <cstdio>
#include <functional>

#include "app/main_window.h"
#include "app/program.h"
#include "serial/serial_port.h"
#include "ui/application.h"
#include "ui/headless_modals.h"

// After the project's headers, whose names the Windows macros would take.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds of this process, all threads.
double CpuSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
#else
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
#endif
}

// The main window's byte stream, counting what its receive handler reads.
class CountingBytes : public dorv::app::ByteSource {
 public:
  explicit CountingBytes(dorv::app::ByteSource* inner) : inner_(inner) {}
  bool CharReady() override { return inner_->CharReady(); }
  char GetChar() override {
    ++count;
    return inner_->GetChar();
  }
  void PutString(const std::string& s) override { inner_->PutString(s); }
  long long count = 0;

 private:
  dorv::app::ByteSource* inner_;
};

bool RunUntil(const std::function<bool()>& pred, int seconds) {
  return dorv::ui::Application()->Loop().RunUntil(pred, std::chrono::seconds(seconds));
}

}  // namespace

int main() {
  using namespace dorv;
  ui::TApplication app;
  static_cast<ui::HeadlessModals&>(app.Modals()).SetAnswerDelay(std::chrono::milliseconds(0));
  app::CreateForms(app);
  app::TForm1& f = *app::Form1;

  if (!RunUntil([&] { return f.LoggerReady == 1 && f.Timer1->Interval() == 1000; }, 60)) {
    std::fprintf(stderr, "dorv-bench-download: no logger answered\n");
    return 1;
  }
  auto closed = [&] { return f.SerialPort1->PortPhase() == serial::TPortPhase::ppClosed; };
  RunUntil(closed, 10);
  // The logger finishes its second status answer before a person clicks.
  app.Loop().RunFor(std::chrono::milliseconds(500));

  CountingBytes bytes(f.Bytes);
  f.Bytes = &bytes;
  auto t0 = Clock::now();
  double cpu0 = CpuSeconds();
  f.Button30Click();
  if (!RunUntil([&] { return f.Downloading == 0; }, 600) || f.RecordCount <= 0) {
    std::fprintf(stderr, "dorv-bench-download: the download did not complete\n");
    return 1;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpu = CpuSeconds() - cpu0;

  double wire = static_cast<double>(bytes.count) * 10.0 / 115200.0;
  std::printf("download: records=%d wire_s=%.3f download_s=%.3f ratio=%.4f cpu_s=%.3f\n",
              f.RecordCount, wire, seconds, seconds / wire, cpu);
  return 0;
}
