#pragma once
// Choosing a port when none is set: the serial layer asks whoever installed a
// chooser (the port chooser dialog of the forms above); with none installed
// there is no choice and the open fails with "no port selected".
#include <cstdint>
#include <functional>

namespace dorv::serial {

// True when port n exists: it opens, or another program holds it.
bool IsPortAvailable(int n);

// Asks the user for a port; true with n set when one was confirmed.
using PortChooser = std::function<bool(uint16_t& n)>;
void SetPortChooser(PortChooser chooser);

// The installed chooser's answer (false when none is installed).
bool ChoosePort(uint16_t& n);

}  // namespace dorv::serial
