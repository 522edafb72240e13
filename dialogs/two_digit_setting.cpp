#include "dialogs/two_digit_setting.h"

#include "core/text.h"

namespace dorv::dialogs {

bool SendTwoDigitSetting(DialogOwner* owner, ui::TEdit* edit, char command, bool refuseZero) {
  if (!owner || !owner->Ready() || owner->Busy()) return false;
  std::string text = edit->Text();
  int n = 0;
  if (!core::Trim(text).empty()) {
    // A run of digits too long for an integer is simply out of range.
    if (!core::TryStrToInt(text, n)) {
      if (core::Trim(text).find_first_not_of("0123456789") != std::string::npos)
        n = core::StrToInt(text);  // raises the conversion error
      n = 0;
    }
  }
  if (n < 0 || n > 99) n = 0;
  edit->SetText(core::Format("%02d", n));
  edit->Repaint();
  if (refuseZero && n == 0) return false;
  owner->SendWithStatus(std::string(1, command) + edit->Text());
  return true;
}

}  // namespace dorv::dialogs
