// The user's folders on Windows: the local application data and the
// Documents folder of the shell.
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>

#include "platform/user_dirs.h"
#include "platform/win32_text.h"

namespace dorv::platform {

namespace {

std::string ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
  return win32::Narrow(path);
}

}  // namespace

std::string UserDataDir() {
  std::string base;
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local)
    base = win32::Narrow(local);
  else
    base = ShellFolder(CSIDL_LOCAL_APPDATA);
  return base.empty() ? std::string() : base + "\\dorv";
}

std::string DocumentsDir() {
  return ShellFolder(CSIDL_PERSONAL);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + '\\' + name;
}

std::string ShownPath(const std::string& path) {
  return path;
}

}  // namespace dorv::platform
