#pragma once
// The connected logger's identity and settings as the main window shows them,
// for the recording's logger (the export's JSON and the graph report).
#include <string>

#include "link/recording.h"

namespace dorv::app {

class TForm1;

// Model, unit number, USB serial number (of the identity the port search
// matched; empty while no logger is connected), record interval and
// threshold.
link::RecordingLogger LoggerIdentityOf(const TForm1& form);

// "VID_0403+PID_6001+DORV0001A" -> "DORV0001" (the serial number without the
// converter's port letter).
std::string UsbSerialOf(const std::string& identity);

}  // namespace dorv::app
