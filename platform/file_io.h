#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace dorv::platform {

// Replaces the file at path with text at once: the text goes to a new file
// beside it, reaches the disk, and only then takes the file's name, so that
// the file is always the old one or the new one whole. A symbolic link is
// followed (the link stays). The new file keeps the mode of the one it
// replaces. Returns "" on success, else the reason in the system's words.
std::string ReplaceFileText(const std::string& path, const std::string& text);

// Files written as one: every text reaches the disk under a temporary name
// before any file takes its name, and when one cannot take its name the ones
// before it get their old contents back (or go, when they are new), so that
// either every file is new or every file is as it was. With `replace` false
// a file that exists is not replaced: that is a failure ("File exists"),
// decided at the moment the name is taken. Returns "" on success, else the
// path that failed and the reason ("out.json: No space left on device").
struct FileText {
  std::string path;
  std::string text;
};
std::string WriteFilesTogether(const std::vector<FileText>& files, bool replace);

// Reads a regular file of at most maxBytes into text, without blocking on a
// special file (a FIFO would wait for a writer for good). Returns "" on
// success, else the reason ("not a regular file (a FIFO)", the system's text).
std::string ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text);

// Makes the folder at path and the folders above it that are missing (only
// the user may enter those made, on POSIX systems: they hold the user's own
// data). Returns "" when the folder is there, else the reason.
std::string MakeFolders(const std::string& path);

// The names in a folder ("." and ".." left out), in no particular order;
// empty when the folder cannot be read.
std::vector<std::string> FolderEntries(const std::string& path);

// Removes a file, or a folder that is empty. Returns "" on success, else the
// reason.
std::string RemovePath(const std::string& path);

}  // namespace dorv::platform
