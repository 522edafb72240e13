#include "serial/port_choice.h"

#include <string>

#include "serial/comm_dispatcher.h"
#include "serial/serial_errors.h"

namespace dorv::serial {

namespace {
PortChooser& Installed() {
  static PortChooser chooser;  // user-interface thread only
  return chooser;
}
}  // namespace

bool IsPortAvailable(int n) {
  if (n <= 0) return false;
  TCommDispatcher probe(nullptr);
  int32_t rc = probe.OpenCom("\\\\.\\COM" + std::to_string(n), 64, 64);
  if (rc == 0) {
    probe.CloseCom();
    return true;
  }
  // Held by another program, or not ours to use: the port exists.
  return rc == -platform::kErrSharingViolation || rc == -platform::kErrAccessDenied;
}

void SetPortChooser(PortChooser chooser) {
  Installed() = std::move(chooser);
}

bool ChoosePort(uint16_t& n) {
  return Installed() && Installed()(n);
}

}  // namespace dorv::serial
