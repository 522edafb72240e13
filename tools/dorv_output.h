#pragma once
// Where the command line writes what it saves (-o), checked before any
// logger is touched, and how it is written: a new file, a file replaced only
// with --force, a folder that takes the default name, standard output, or a
// device or FIFO written through (never replaced by a regular file).
#include <string>

namespace dorv::cli {

struct Output {
  enum class Kind {
    kFile,        // a file to create, or to replace with --force
    kFolder,      // an existing folder: the default name goes into it
    kDescriptor,  // an open descriptor of this process: "-", /dev/stdout, /dev/fd/N
    kDevice,      // a character device or a FIFO, opened and written through
  };
  Kind kind = Kind::kFile;
  std::string path;  // as given (the folder for kFolder)
  int fd = -1;       // kDescriptor
  bool replace = false;
  // The file the data goes to, once the default name is known (kFile, kFolder).
  std::string File(const std::string& defaultName) const;
  // What to call it in messages and in the finished line.
  std::string Name(const std::string& defaultName) const;
  // Whether it is this process's standard output (the finished line then
  // goes to standard error).
  bool IsStandardOutput() const { return kind == Kind::kDescriptor && fd == 1; }
};

// Checks -o's argument (empty: the default name in the current folder). A
// file that exists is refused without `replace`; a folder, a device or a
// FIFO that cannot be written, a path whose folder is missing, a block
// device or a socket are refused; an export (two files) takes a file or a
// folder only. False with the reason (status 1; usage mistakes status 2).
bool CheckOutput(const std::string& out, bool replace, bool twoFiles, Output& output,
                 std::string& why, int& code);

// Writes bytes to a descriptor, device or FIFO (kDescriptor, kDevice): a
// FIFO without a reader is a failure, not a wait. Throws core::Exception
// with the reason.
void WriteThrough(const Output& output, const std::string& bytes);

// A text made safe as a part of a file name: letters, digits, "-", "_" and
// "." (not first) kept, everything else "_"; "logger" when nothing is left.
std::string SafeNamePart(const std::string& text);

// A text for a terminal: control characters written as \xHH.
std::string Printable(const std::string& text);

// "yyyymmdd-hhmmss" of the PC's local time now.
std::string TimeStamp();

// The default name of a download: "<serial>-<yyyymmdd-hhmmss>.csv", the
// serial number made safe (the port name when it has none).
std::string DefaultDataName(const std::string& serial, const std::string& portName,
                            const std::string& stamp, const std::string& suffix = "");

}  // namespace dorv::cli
