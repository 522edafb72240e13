#pragma once
// What the main window's small dialogs do through it; the main window gives
// itself as this to each dialog at start-up.
#include <string>

#include "link/logger_status.h"

namespace dorv::dialogs {

class DialogOwner {
 public:
  virtual ~DialogOwner() = default;
  // The send procedure's guards: the logger is ready; an exchange runs.
  virtual bool Ready() const = 0;
  virtual bool Busy() const = 0;
  // Sends a command and asks for the status at the logger's next prompt.
  virtual void SendWithStatus(const std::string& command) = 0;
  // The logger's status as the main window shows it.
  virtual const link::LoggerStatus& Status() const = 0;
  // The reservation time ("mm/dd hh:mm"); a time chosen in the reservation
  // dialog (which goes on with a reserved start the recording mode box asked
  // for).
  virtual std::string ReserveTime() const = 0;
  virtual void ReserveTimeChosen(const std::string& time) = 0;
};

}  // namespace dorv::dialogs
