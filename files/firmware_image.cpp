/*
 * Supplies the embedded firmware image text, either as separate line strings or pushed line by
 * line into one LineStore, and reports whether the build carried the release image.
 */
#include "files/firmware_image.h"

#include "core/line_store.h"
#include "files/text_lines.h"
#include "firmware_release.h"
#include "resources/resources.h"

namespace dorv::files {

std::vector<std::string> FirmwareImageLines() {
  return FirmwareImageLinesOf(resources::Get("firmware/PIC18F87K90.hex"));
}

core::LineStore FirmwareImageStore() {
  const std::string_view text = resources::Get("firmware/PIC18F87K90.hex");
  core::LineStore store;
  store.Reserve(text.size());
  ForEachLine(text, [&](std::string_view line) { store.PushBack(line); });
  return store;
}

bool FirmwareImageIsRelease() {
  return kFirmwareImageIsRelease;
}

}  // namespace dorv::files
