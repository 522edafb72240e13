#include "ui/modal.h"

#include "platform/user_dirs.h"

namespace dorv::ui {

namespace {

// The folder part of a path ("" for a bare name); both separators count, as
// on Windows.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

}  // namespace

bool ModalServices::FileDialog(FileDialogRequest& req) {
  Box box(*this);
  // Not the working directory (the program's, not the user's): where the
  // user chose a file last, else the documents folder.
  if (req.initialDir.empty() && FolderOf(req.fileName).empty())
    req.initialDir = lastFolder_.empty() ? platform::DocumentsDir() : lastFolder_;
  if (!DoFileDialog(req)) return false;
  if (std::string folder = FolderOf(req.fileName); !folder.empty()) lastFolder_ = folder;
  return true;
}

}  // namespace dorv::ui
