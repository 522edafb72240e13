#pragma once
// Numbers written in decimal into a character buffer, for the lines written
// by the thousand (each record of a download, each row of an export) where a
// formatted print per line costs more than the rest of the line's work:
// whole numbers as printf's "%<width>d" (spaces before the sign) and
// "%0<width>d" (zeros after it) write them, and quotients as std::to_chars
// writes their double.
#include <charconv>
#include <system_error>

namespace dorv::base {

// Writes v right-aligned in at least `width` characters, padded before it
// with `pad`: ' ' as "%Nd" does, '0' as "%0Nd" does (the zeros follow the
// sign). Returns the end of what was written; the buffer must hold
// max(width, 20) characters.
inline char* PutDecimal(char* out, long long v, int width, char pad = ' ') {
  char digits[20];
  int n = 0;
  // The magnitude as unsigned, so that the least value has one too.
  unsigned long long m =
      v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    digits[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  const int used = n + (v < 0 ? 1 : 0);
  if (pad != '0')
    for (int i = used; i < width; ++i) *out++ = pad;
  if (v < 0) *out++ = '-';
  if (pad == '0')
    for (int i = used; i < width; ++i) *out++ = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// Writes num / den (den at least 1) as std::to_chars writes the quotient's
// double: the shortest text that reads back as it. For a den of 1, 10, 100
// or 1000 and a num of fewer than six digits that is the quotient's exact
// decimal in fixed notation (no shorter digits read back as the same double,
// and the exponent form is never shorter), written here digit by digit; any
// other quotient goes through to_chars. Returns the end of what was written
// (at most end; nothing when the buffer is too small for to_chars).
inline char* PutQuotient(char* out, char* end, int num, int den) {
  const int scale = den == 1 ? 0 : den == 10 ? 1 : den == 100 ? 2 : den == 1000 ? 3 : -1;
  // Room for what PutDecimal may need, a sign, a point and three digits.
  if (scale >= 0 && num > -100000 && num < 100000 && end - out >= 25) {
    const int magnitude = num < 0 ? -num : num;
    if (num < 0) *out++ = '-';
    out = PutDecimal(out, magnitude / den, 0);
    int fraction = magnitude % den;
    if (fraction != 0) {
      char digits[3];
      for (int i = scale - 1; i >= 0; --i, fraction /= 10)
        digits[i] = static_cast<char>('0' + fraction % 10);
      int n = scale;
      while (digits[n - 1] == '0') --n;
      *out++ = '.';
      for (int i = 0; i < n; ++i) *out++ = digits[i];
    }
    return out;
  }
  const auto [p, ec] = std::to_chars(out, end, static_cast<double>(num) / den);
  return ec == std::errc() ? p : out;
}

}  // namespace dorv::base
