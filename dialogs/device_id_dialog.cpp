/*
 * Form3 edits the logger's unit number: the edit is filled from the owner's status, takes digits
 * only, and sends 'N' plus two digits, refusing zero.
 */
#include "dialogs/device_id_dialog.h"

#include "dialogs/two_digit_setting.h"

namespace dorv::dialogs {

TForm3* Form3 = nullptr;

TForm3::TForm3() : TForm("Form3") {
  BindControls();
  WireEvents();
}

TForm3::~TForm3() {
  if (Form3 == this) Form3 = nullptr;
}

void TForm3::SetOwner(DialogOwner* owner) {
  owner_ = owner;
  if (owner_) Edit1->SetText(owner_->Status().unit.text);
}

void TForm3::FormShow() {
  Edit1->SetFocus();
}

void TForm3::Edit1KeyPress(char& key) {
  // Keys other than digits and code 8 are dropped.
  if (key != 8 && (key < '0' || key > '9')) key = 0;
}

void TForm3::Button1Click() {
  if (SendTwoDigitSetting(owner_, Edit1, 'N', true)) Hide();
}

}  // namespace dorv::dialogs
