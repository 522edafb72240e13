// Whole-file saving and loading on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>  // renameat2
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/file_io.h"

namespace dorv::platform {

namespace {

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The file a save writes: a symbolic link is followed to its target (also
// one that does not exist yet), so that the link stays and the file it
// names gets the text. Empty for a loop of links.
std::string SaveTarget(const std::string& path) {
  std::string target = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return target;
    link.resize(static_cast<size_t>(n));
    if (link.empty() || link[0] == '/') {
      target = link;
    } else {
      size_t slash = target.find_last_of('/');
      target = slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
  }
  return {};  // a loop of links
}

std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files are named "<name>.saving-<pid>-XXXXXX" beside the target,
// with at most kTempBaseBytes of the name, so that a name near the file
// system's limit still has room for the temporary's.
constexpr size_t kTempBaseBytes = 100;

std::string TempPrefix(const std::string& base) {
  size_t n = std::min(base.size(), kTempBaseBytes);
  // Not in the middle of a UTF-8 character.
  while (n > 0 && n < base.size() && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) --n;
  return base.substr(0, n) + ".saving-";
}

// Removes what a save of the same file left when its process was killed:
// this program's temporaries, of this user, whose process has ended.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = TempPrefix(base);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    std::string rest = name.substr(prefix.size());
    size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != 6 ||
        rest.find_first_not_of("0123456789") != dash)
      continue;
    long pid = std::strtol(rest.c_str(), nullptr, 10);
    if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::string path = dir + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
      unlink(path.c_str());
  }
  closedir(d);
}

// A new name for the temporary file, not yet taken.
std::string TempName(const std::string& dir, const std::string& base) {
  return dir + "/" + TempPrefix(base) + std::to_string(getpid()) + "-XXXXXX";
}

// A temporary's name with its six last characters drawn at random, as
// mkstemp draws them, for a link that fails where the name is taken: no
// file is made only to pick the name (each costs the file system an inode
// made and freed).
std::string FreshTempName(const std::string& dir, const std::string& base) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}() ^
                                      (static_cast<std::uint64_t>(getpid()) << 32)};
  std::string name = TempName(dir, base);
  for (size_t i = name.size() - 6; i < name.size(); ++i)
    name[i] = kChars[random() % (sizeof kChars - 1)];
  return name;
}

// A second name for a file that exists, of the temporaries' form (so that a
// killed process's one is removed as theirs are). Empty when it cannot be
// made.
std::string LinkBeside(const std::string& dir, const std::string& base, const std::string& file) {
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = FreshTempName(dir, base);
    if (link(file.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

// One file of a save: its text complete on the disk under a temporary name,
// and where it goes.
struct Prepared {
  std::string target, dir, base, tmp;
  bool hadOld = false;
  std::string backup;  // a second name of the file it replaced, until the save is done
  bool placed = false;
};

// Writes the text to a temporary file beside the target. Returns "" or the
// reason; on failure nothing is left behind.
std::string Prepare(const std::string& path, const std::string& text, Prepared& p) {
  p.target = SaveTarget(path);
  if (p.target.empty()) return std::strerror(ELOOP);
  p.dir = DirOf(p.target);
  p.base = BaseOf(p.target);
  RemoveStaleTemporaries(p.dir, p.base);

  // The new file gets the mode (and, where this user may, the owner) of the
  // file it replaces, or the mode of an ordinary new file.
  struct stat old {};
  p.hadOld = stat(p.target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  mode_t mode;
  if (p.hadOld) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  // An unnamed file first: killed while writing, it leaves nothing behind.
  // It gets a name only once complete. Where the file system has no unnamed
  // files, a named temporary takes its place (left by a kill, the next save
  // removes it).
  std::string tmp;
  bool named = false;
  int fd = open(p.dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    tmp = TempName(p.dir, p.base);
    fd = mkstemp(tmp.data());
    if (fd < 0) return std::strerror(errno);
    named = true;
  }
  int err = 0;
  if (fchmod(fd, mode) != 0) err = errno;
  if (!err && p.hadOld && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    // Only a privileged user may give a file away; the group where allowed.
    if (fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    // A change of owner clears the set-id bits: the mode once more.
    (void)!fchmod(fd, mode);
  }
  if (!err && !WriteAll(fd, text.data(), text.size())) err = errno;
  if (!err && fsync(fd) != 0) err = errno;
  if (!err && !named) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int tries = 0; tries < 100; ++tries) {
      tmp = FreshTempName(p.dir, p.base);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        named = true;
        break;
      }
      if (errno != EEXIST) {
        err = errno;
        break;
      }
    }
  }
  if (close(fd) != 0 && !err) err = errno;
  if (err) {
    if (named) unlink(tmp.c_str());
    return std::strerror(err);
  }
  p.tmp = tmp;
  return "";
}

// Gives a prepared file its name: over the old file, or only where none is.
int Place(Prepared& p, bool replace) {
  if (replace) {
    if (rename(p.tmp.c_str(), p.target.c_str()) != 0) return errno;
  } else {
    // A rename that fails where the name is taken: no file that appeared
    // meanwhile is replaced. Where the file system cannot do that, a second
    // name that fails likewise, then the temporary one goes.
    if (renameat2(AT_FDCWD, p.tmp.c_str(), AT_FDCWD, p.target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
      if (link(p.tmp.c_str(), p.target.c_str()) != 0) return errno;
      unlink(p.tmp.c_str());
    }
  }
  p.tmp.clear();
  p.placed = true;
  return 0;
}

void SyncDir(const std::string& dir) {
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

}  // namespace

std::string WriteFilesTogether(const std::vector<FileText>& files, bool replace) {
  std::vector<Prepared> prepared(files.size());
  auto discard = [&] {
    for (auto& p : prepared) {
      if (!p.tmp.empty()) unlink(p.tmp.c_str());
      if (!p.backup.empty()) unlink(p.backup.c_str());
    }
  };
  // Every text on the disk first: a full disk or a folder that refuses
  // leaves every file as it was.
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string why = Prepare(files[i].path, files[i].text, prepared[i]);
    if (!why.empty()) {
      discard();
      return files.size() > 1 ? files[i].path + ": " + why : why;
    }
  }
  // Then the names, each old file kept under a second name while another
  // file may still fail, so that it can come back.
  for (size_t i = 0; i < prepared.size(); ++i) {
    Prepared& p = prepared[i];
    if (replace && p.hadOld && i + 1 < prepared.size())
      p.backup = LinkBeside(p.dir, p.base, p.target);
    if (int err = Place(p, replace)) {
      for (size_t k = 0; k < i; ++k) {
        Prepared& done = prepared[k];
        if (!done.placed) continue;
        if (!done.backup.empty()) {
          if (rename(done.backup.c_str(), done.target.c_str()) == 0) done.backup.clear();
        } else if (!done.hadOld) {
          unlink(done.target.c_str());
        }
      }
      discard();
      return files.size() > 1 ? files[i].path + ": " + std::strerror(err) : std::strerror(err);
    }
  }
  discard();  // the second names of the old files
  // The names themselves on disk: each folder once (a kept download's files
  // share one).
  std::vector<std::string> synced;
  for (auto& p : prepared) {
    if (std::find(synced.begin(), synced.end(), p.dir) != synced.end()) continue;
    SyncDir(p.dir);
    synced.push_back(p.dir);
  }
  return "";
}

std::string ReplaceFileText(const std::string& path, const std::string& text) {
  return WriteFilesTogether({{path, text}}, true);
}

std::string ReadRegularFile(const std::string& path, size_t maxBytes, std::string& text) {
  // Without blocking: a FIFO would wait for a writer for good. Its type is
  // checked before anything is read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    return std::strerror(e);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return std::strerror(EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a special file";
    return std::string("not a regular file (") + kind + ")";
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    close(fd);
    return std::strerror(EFBIG);
  }
  text.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      return std::strerror(e);
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > maxBytes) {
      close(fd);
      return std::strerror(EFBIG);
    }
  }
  close(fd);
  return "";
}

std::string MakeFolders(const std::string& path) {
  if (path.empty()) return std::strerror(ENOENT);
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return part + ": " + std::strerror(errno);
    if (end == std::string::npos) break;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  return S_ISDIR(st.st_mode) ? "" : std::strerror(ENOTDIR);
}

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

std::string RemovePath(const std::string& path) {
  return remove(path.c_str()) == 0 ? "" : std::strerror(errno);
}

}  // namespace dorv::platform
