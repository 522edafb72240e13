/*
 * Turns display texts into command arguments: a signed number in two digits, and an ON/OFF state
 * as a code.
 */
#include "link/command_set.h"

#include <cstdlib>

#include "core/text.h"

namespace dorv::link {

std::string FormatSignedArg(std::string_view text) {
  int n = core::StrToInt(core::TrimRight(text));
  long long a = std::llabs(static_cast<long long>(n));
  // -5 gives "-05"; 123 gives "123", because the tens part is not cut to one digit.
  return (n < 0 ? "-" : "") + std::to_string(a / 10) + std::to_string(a % 10);
}

std::string ToggleArg(std::string_view stateText) {
  // Only "ON" gives "00"; "on", "OFF" or anything else gives "01".
  return core::TrimRight(stateText) == "ON" ? "00" : "01";
}

}  // namespace dorv::link
