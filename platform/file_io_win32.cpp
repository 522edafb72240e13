// Whole-file saving and loading on Windows.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/file_io.h"
#include "platform/win32_text.h"

namespace dorv::platform {

namespace {

// The system's text for an error; its number where the system has no text
// (a failure must never read as the empty success).
std::string Reason(DWORD e) {
  std::string text = win32::ErrorText(e);
  return text.empty() ? "Windows error " + std::to_string(e) : text;
}

std::string LastErrorText() {
  return Reason(GetLastError());
}

}  // namespace

namespace {

// Writes text to a new file of its own beside target; its name, or the
// reason it could not be written (nothing is left behind then).
std::string WriteBeside(const std::wstring& target, const std::string& text, std::wstring& tmp) {
  // At most 100 characters of the name, so that a name near the file
  // system's limit still has room for the temporary's.
  const size_t nameAt = target.find_last_of(L"\\/") + 1;
  const std::wstring stem =
      target.substr(0, nameAt + std::min<size_t>(target.size() - nameAt, 100));
  HANDLE h = INVALID_HANDLE_VALUE;
  for (unsigned k = 0; k < 100 && h == INVALID_HANDLE_VALUE; ++k) {
    tmp = stem + L".saving-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(k);
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return LastErrorText();
  }
  if (h == INVALID_HANDLE_VALUE) return LastErrorText();
  std::string why;
  size_t done = 0;
  while (why.empty() && done < text.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
    DWORD wrote = 0;
    if (!WriteFile(h, text.data() + done, chunk, &wrote, nullptr))
      why = LastErrorText();
    else
      done += wrote;
  }
  if (why.empty() && !FlushFileBuffers(h)) why = LastErrorText();
  CloseHandle(h);
  if (!why.empty()) {
    DeleteFileW(tmp.c_str());
    tmp.clear();
  }
  return why;
}

}  // namespace

std::string WriteFilesTogether(const std::vector<FileText>& files, bool replace) {
  // Every file is written under a name of its own beside its target first;
  // then each is moved over its target, the old file moved aside while
  // another may still fail, so that it can come back.
  struct Prepared {
    std::wstring target, tmp, aside;
    bool hadOld = false, placed = false;
  };
  std::vector<Prepared> prepared(files.size());
  auto discard = [&] {
    for (auto& p : prepared) {
      if (!p.tmp.empty()) DeleteFileW(p.tmp.c_str());
      if (!p.aside.empty()) DeleteFileW(p.aside.c_str());
    }
  };
  auto failed = [&](size_t i, const std::string& why) {
    return files.size() > 1 ? files[i].path + ": " + why : why;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    prepared[i].target = win32::Widen(files[i].path);
    const std::string why = WriteBeside(prepared[i].target, files[i].text, prepared[i].tmp);
    if (!why.empty()) {
      discard();
      return failed(i, why);
    }
  }
  for (size_t i = 0; i < prepared.size(); ++i) {
    Prepared& p = prepared[i];
    p.hadOld = GetFileAttributesW(p.target.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (replace && i + 1 < prepared.size() && p.hadOld) {
      p.aside = p.target + L".old-" + std::to_wstring(GetCurrentProcessId());
      if (!MoveFileExW(p.target.c_str(), p.aside.c_str(), MOVEFILE_REPLACE_EXISTING))
        p.aside.clear();
    }
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(p.tmp.c_str(), p.target.c_str(), flags)) {
      const std::string why = LastErrorText();
      if (!p.aside.empty() && MoveFileExW(p.aside.c_str(), p.target.c_str(), 0)) p.aside.clear();
      for (size_t k = 0; k < i; ++k) {
        Prepared& done = prepared[k];
        if (!done.placed) continue;
        if (!done.aside.empty()) {
          if (MoveFileExW(done.aside.c_str(), done.target.c_str(), MOVEFILE_REPLACE_EXISTING))
            done.aside.clear();
        } else if (!done.hadOld) {
          DeleteFileW(done.target.c_str());
        }
      }
      discard();
      return failed(i, why);
    }
    p.tmp.clear();
    p.placed = true;
  }
  discard();
  return "";
}

std::string ReplaceFileText(const std::string& path, const std::string& text) {
  return WriteFilesTogether({{path, text}}, true);
}

std::string ReadRegularFile(const std::string& path, size_t maxBytes, std::string& text) {
  text.clear();
  const std::wstring name = win32::Widen(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return "is a directory";
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastErrorText();
  std::string why;
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    why = "not a regular file (a device or a pipe)";
  } else if (!GetFileSizeEx(h, &size)) {
    why = LastErrorText();
  } else if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    why = Reason(ERROR_FILE_TOO_LARGE);
  }
  char buf[65536];
  while (why.empty()) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      why = LastErrorText();
      break;
    }
    if (got == 0) break;
    text.append(buf, got);
    if (text.size() > maxBytes) why = Reason(ERROR_FILE_TOO_LARGE);
  }
  CloseHandle(h);
  return why;
}

std::string MakeFolders(const std::string& path) {
  if (path.empty()) return Reason(ERROR_PATH_NOT_FOUND);
  // Each folder from the top down; a drive ("C:") or a share's root exists
  // or fails as the folder below it.
  for (size_t end = path.find_first_of("\\/", 1);; end = path.find_first_of("\\/", end + 1)) {
    const std::wstring part = win32::Widen(path.substr(0, end));
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS &&
        GetLastError() != ERROR_ACCESS_DENIED && end == std::string::npos)
      return LastErrorText();
    if (end == std::string::npos) break;
  }
  const DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorText();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "" : Reason(ERROR_DIRECTORY);
}

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW(win32::Widen(path + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = win32::Narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

std::string RemovePath(const std::string& path) {
  const std::wstring name = win32::Widen(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorText();
  const BOOL done = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(name.c_str())
                                                            : DeleteFileW(name.c_str());
  return done ? "" : LastErrorText();
}

}  // namespace dorv::platform
