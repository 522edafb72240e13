/*
 * Sorts the -o argument into a new or replaced file, a folder, one of this process's own
 * descriptors, or a device or FIFO, and refuses what cannot be written. CheckOutput fills the
 * Output that a command keeps until it saves. File and Name then join that Output with the default
 * name, giving the path written or the name shown. WriteThrough sends the bytes for descriptors
 * and devices. The other helpers build that default name from a serial or port name and a local
 * time stamp, and make text fit for file names and terminals.
 */
#include "tools/dorv_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>

#include "core/exceptions.h"
#include "core/text.h"
#include "files/export_csv.h"
#include "platform/local_time.h"

namespace dorv::cli {

namespace {

std::string Reason(int err) {
  return std::strerror(err);
}

// The descriptor a path names when it is one of this process's own
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1): writing through it keeps what
// the shell opened it as (appending, a pipe); reopening the file it points
// at would start at its beginning, and replacing it would cut the shell's
// file off.
std::optional<int> DescriptorNumber(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string& prefix :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
        std::string("/proc/thread-self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
    // rfind at position 0 tests only whether the path starts with the prefix.
    if (path.rfind(prefix, 0) != 0) continue;
    const std::string digits = path.substr(prefix.size());
    // At most nine digits keep std::stoi within int range; "/dev/fd/12" gives 12, and "/dev/fd/x"
    // gives nullopt without trying the other prefixes.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    return std::stoi(digits);
  }
  return std::nullopt;
}

std::optional<int> DescriptorOf(std::string path) {
  // Symbolic links are followed up to 40 steps, and each name is checked first, so a link "out ->
  // /dev/stdout" gives 1; a loop of links ends here with nullopt.
  for (int depth = 0; depth < 40; ++depth) {
    if (auto fd = DescriptorNumber(path)) return fd;
    struct stat st {};
    // A missing path, or one that is no link and no descriptor name, is an ordinary path.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    char buf[PATH_MAX];
    // readlink does not terminate its result, so only the returned length is used.
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return std::nullopt;
    const std::string link(buf, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    // A relative target is taken from the link's own folder: the link "a/out" pointing at "x"
    // becomes "a/x".
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return std::nullopt;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "file.csv" gives ".", "/file" gives "/", and "a/b" gives "a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A folder a new file can be made in: "" or the reason.
std::string WritableFolder(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return folder + ": " + Reason(errno);
  if (!S_ISDIR(st.st_mode)) return folder + ": not a folder";
  // Making an entry in a folder needs both write and search permission on it.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + Reason(errno);
  return "";
}

const char* KindOf(mode_t mode) {
  return S_ISBLK(mode)    ? "a block device"
         : S_ISSOCK(mode) ? "a socket"
         : S_ISFIFO(mode) ? "a FIFO"
         : S_ISCHR(mode)  ? "a character device"
                          : "no regular file";
}

// A file name that is new, or a regular file that may be replaced: "" or
// why it may not be written.
std::string FileMayBeWritten(const std::string& path, bool replace) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    // Block devices and sockets, which CheckOutput passes on as kFile, are refused here as not
    // regular.
    if (!S_ISREG(st.st_mode)) return path + ": " + KindOf(st.st_mode) + ", not a file";
    if (!replace) return path + ": the file exists (--force replaces it)";
  } else if (errno != ENOENT) {
    return path + ": " + Reason(errno);
  }
  const std::string folder = WritableFolder(FolderOf(path));
  return folder.empty() ? folder : path + ": its folder " + folder;
}

}  // namespace

std::string Output::File(const std::string& defaultName) const {
  if (kind != Kind::kFolder) return path;
  if (path.empty()) return defaultName;
  // Both "out" and "out/" give "out/<default name>".
  return path.back() == '/' ? path + defaultName : path + "/" + defaultName;
}

std::string Output::Name(const std::string& defaultName) const {
  // Other descriptors are shown by the path as given ("/dev/fd/3"), because File returns the path
  // for every kind but kFolder.
  if (kind == Kind::kDescriptor && path == "-") return "standard output";
  return File(defaultName);
}

bool CheckOutput(const std::string& out, bool replace, bool twoFiles, Output& output,
                 std::string& why, int& code) {
  output = Output{};
  output.replace = replace;
  output.path = out;
  code = 1;
  auto refuse = [&](const std::string& reason, int status = 1) {
    why = reason;
    code = status;
    return false;
  };
  if (out.empty()) {
    output.kind = Output::Kind::kFolder;  // the current folder
    return true;
  }
  // "-" is descriptor 1 at once; every other path goes through the link and prefix checks.
  std::optional<int> fd = out == "-" ? std::optional<int>(1) : DescriptorOf(out);
  if (fd) {
    if (twoFiles)
      return refuse(
          "-o " + out + ": the export is two files (a CSV and its JSON); give a file name", 2);
    const int flags = fcntl(*fd, F_GETFL);
    // A descriptor that fcntl cannot read, or one open read-only (often "/dev/fd/0"), is refused.
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
      return refuse(out + ": descriptor " + std::to_string(*fd) + " is not open for writing");
    output.kind = Output::Kind::kDescriptor;
    output.fd = *fd;
    return true;
  }
  struct stat st {};
  if (stat(out.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      output.kind = Output::Kind::kFolder;
      std::string folder = WritableFolder(out);
      // True for a writable folder; otherwise refuse records the reason and gives false.
      return folder.empty() || refuse(folder);
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      if (twoFiles)
        return refuse("-o " + out + ": the export is two files (a CSV and its JSON); " +
                          KindOf(st.st_mode) + " takes one",
                      2);
      if (access(out.c_str(), W_OK) != 0) return refuse(out + ": " + Reason(errno));
      output.kind = Output::Kind::kDevice;
      return true;
    }
  } else if (errno == ENOENT && out.back() == '/') {
    return refuse(out + ": no such folder");
  }
  output.kind = Output::Kind::kFile;
  std::string file = FileMayBeWritten(out, replace);
  // An export writes a CSV and a JSON beside it, so the JSON's path must pass the same check.
  if (file.empty() && twoFiles) file = FileMayBeWritten(files::ExportJsonPath(out), replace);
  return file.empty() || refuse(file);
}

void WriteThrough(const Output& output, const std::string& bytes) {
  int fd = output.fd;
  const std::string name = output.Name("");
  if (output.kind == Output::Kind::kDevice) {
    // Without waiting for a reader: a FIFO nobody reads would hang here.
    fd = open(output.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      throw core::Exception(
          "保存できません: " + name + ": " +
          (errno == ENXIO ? std::string("no program reads the FIFO") : Reason(errno)));
    // Then at the reader's pace, as any program writing to it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  // Text buffered in std::cout is flushed first so that it comes before the raw write to
  // descriptor 1.
  if (fd == 1) std::cout.flush();
  int err = 0;
  // Short writes continue from where they stopped, and EINTR is retried; any other error ends the
  // loop.
  for (size_t done = 0; done < bytes.size() && !err;) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // Only a device this function opened is closed; a descriptor stays the process's own.
  if (output.kind == Output::Kind::kDevice && close(fd) != 0 && !err) err = errno;
  if (err) throw core::Exception("保存できません: " + name + ": " + Reason(err));
}

std::string SafeNamePart(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || (c == '.' && !out.empty());
    out += keep ? c : '_';
  }
  if (out.size() > 64) out.resize(64);
  // Every character yields one, so "logger" comes only from empty text.
  return out.empty() ? "logger" : out;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text whole; a newline becomes "\x0A".
    if (c < 0x20 || c == 0x7F)
      out += core::Format("\\x%02X", c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

std::string TimeStamp() {
  const base::CivilTime t = platform::LocalTimeOf(std::time(nullptr));
  return core::Format("%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
}

std::string DefaultDataName(const std::string& serial, const std::string& portName,
                            const std::string& stamp, const std::string& suffix) {
  // The serial "AB 1" with suffix "-burst" gives "AB_1-<stamp>-burst.csv".
  return SafeNamePart(serial.empty() ? portName : serial) + "-" + stamp + suffix + ".csv";
}

}  // namespace dorv::cli
