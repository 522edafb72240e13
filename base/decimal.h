#pragma once
// Whole numbers written in decimal into a character buffer, as printf's
// "%<width>d" (spaces before the sign) and "%0<width>d" (zeros after it) write
// them, for the lines written by the thousand (each record of a download)
// where a formatted print per line costs more than the rest of the line's
// work.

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

}  // namespace dorv::base
