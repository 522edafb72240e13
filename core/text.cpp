/*
 * Converts between cp932 bytes and UTF-8, parses and prints integers, and trims and formats text.
 * Both cp932 decoders share WalkCp932, which checks each character with the platform converter and
 * converts each run of good characters at once. The two decoders differ only in what a bad byte
 * becomes: U+FFFD or \xHH. Utf8ToCp932 tries the whole string first and falls back to one
 * character at a time, writing '?' for each one that does not convert. StrToInt and StrToIntDef
 * both go through TryStrToInt; the first raises EConvertError on failure and the second returns
 * the default.
 */
#include "core/text.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "base/hex.h"
#include "base/utf8.h"
#include "core/exceptions.h"
#include "platform/text_encoding.h"

namespace dorv::core {

namespace {

// A cp932 lead byte (0x81..0x9F or 0xE0..0xFC) takes the byte after it as the second half of the
// same character.
bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Walks cp932 text character by character; calls bad(byte) for a byte that is
// not a valid character and good(utf8) for each converted run.
template <class Good, class Bad>
void WalkCp932(std::string_view bytes, Good good, Bad bad) {
  size_t i = 0, runStart = 0;
  auto flush = [&](size_t end) {
    if (end > runStart) {
      std::string out;
      platform::Cp932ToUtf8(bytes.substr(runStart, end - runStart), out);
      good(out);
    }
  };
  while (i < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // A lead byte that is the last byte of the text stays a one-byte character and is tried alone.
    size_t len = (IsLeadByte(b) && i + 1 < bytes.size()) ? 2 : 1;
    std::string tmp;
    bool ok = true;
    // A byte below 0x80 standing alone passes without a check, as ASCII.
    if (b >= 0x80 || len == 2) ok = platform::Cp932ToUtf8(bytes.substr(i, len), tmp);
    // A failed pair gives up only its first byte; the second byte is tried again as the start of
    // the next character.
    if (!ok && len == 2) {
      len = 1;
      ok = false;
    }
    if (!ok) {
      flush(i);
      bad(b);
      i += 1;
      runStart = i;
      continue;
    }
    i += len;
  }
  // The last good run is converted here.
  flush(i);
}

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes) {
  std::string out;
  bool ascii = true;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  // All-ASCII text is the same in both encodings, so it is returned without conversion.
  if (ascii) return std::string(bytes);
  WalkCp932(
      bytes, [&](const std::string& s) { out += s; },
      [&](unsigned char) { out += "\xEF\xBF\xBD"; });
  return out;
}

std::string Cp932ToUtf8Escaped(std::string_view bytes) {
  std::string out;
  WalkCp932(
      bytes, [&](const std::string& s) { out += s; },
      [&](unsigned char b) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", b);
        out += buf;
      });
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  if (platform::Utf8ToCp932(utf8, out)) return out;
  // Convert character by character, replacing what has no cp932 form.
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t len = base::Utf8Length(b);
    // A sequence cut off by the end of the text is taken one byte at a time.
    if (i + len > utf8.size()) len = 1;
    std::string part;
    if (platform::Utf8ToCp932(utf8.substr(i, len), part))
      out += part;
    else
      out += '?';
    i += len;
  }
  return out;
}

bool TryStrToInt(std::string_view text, int& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    neg = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  long long v = 0;
  // Any character that is not a digit of the base makes the text invalid, trailing blanks
  // included.
  for (; i < text.size(); ++i) {
    char c = text[i];
    const int d = base::HexDigitValue(c);
    if (d < 0 || d >= base) return false;
    v = v * base + d;
    // v may reach INT_MAX + 1 so that "-2147483648" parses: negated, it is INT_MIN, while
    // "2147483648" fails the range check below.
    if (v > (long long)INT_MAX + 1) return false;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view text) {
  int v = 0;
  if (!TryStrToInt(text, v)) {
    // Control bytes are shown as \xHH: a NUL would end the message there.
    std::string shown;
    for (char c : text) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", u);
        shown += hex;
      } else {
        shown += c;
      }
    }
    throw EConvertError("'" + shown + "' は整数ではありません");
  }
  return v;
}

int StrToIntDef(std::string_view text, int def) {
  int v = 0;
  return TryStrToInt(text, v) ? v : def;
}

std::string IntToStr(long long v) {
  return std::to_string(v);
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(0, e));
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  // This first pass only measures the length, and it uses up ap; that is why a copy is made for
  // the second pass.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? n : 0, '\0');
  // With n + 1, vsnprintf writes its NUL into the string's terminator slot; a negative n gives an
  // empty string.
  if (n > 0) std::vsnprintf(out.data(), n + 1, fmt, ap2);
  va_end(ap2);
  return out;
}

}  // namespace dorv::core
