// The user's folders on a freedesktop system: the XDG base and user
// directories.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/user_dirs.h"

namespace dorv::platform {

namespace {

std::string Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An XDG variable's folder: a relative path is ignored, as XDG base
// directories require.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : std::string();
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/..."
// or an absolute path in quotes.
std::string UserDirsDocuments(const std::string& home) {
  std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    const size_t quote = value.rfind('"');
    if (quote == std::string::npos) return {};
    value.resize(quote);
    if (value.rfind("$HOME", 0) == 0) return home.empty() ? std::string() : home + value.substr(5);
    return value.rfind('/', 0) == 0 ? value : std::string();
  }
  return {};
}

}  // namespace

std::string UserDataDir() {
  std::string base = AbsoluteEnv("XDG_DATA_HOME");
  if (base.empty()) {
    const std::string home = Home();
    if (home.empty()) return {};
    base = home + "/.local/share";
  }
  return base + "/dorv";
}

std::string DocumentsDir() {
  const std::string home = Home();
  for (const std::string& candidate : {AbsoluteEnv("XDG_DOCUMENTS_DIR"), UserDirsDocuments(home),
                                       home.empty() ? std::string() : home + "/Documents"})
    // The home folder itself is no documents folder (user-dirs.dirs says so
    // for a folder the user removed).
    if (IsDirectory(candidate) && candidate != home) return candidate;
  return home;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + '/' + name;
}

std::string ShownPath(const std::string& path) {
  const std::string home = Home();
  if (home.size() > 1 && path.rfind(home + "/", 0) == 0) return "~" + path.substr(home.size());
  return path;
}

}  // namespace dorv::platform
