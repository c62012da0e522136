#pragma once
// A 4-byte real in Microsoft Binary Format, built here from the IEEE bits so that expected
// files do not depend on the code under test.
#include <cstdint>
#include <cstring>
#include <string>

inline std::string mbf(float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  uint32_t e = (bits >> 23) & 0xFF;
  if (e == 0) return std::string(4, '\0');
  std::string b(4, '\0');
  b[0] = static_cast<char>(bits & 0xFF);
  b[1] = static_cast<char>((bits >> 8) & 0xFF);
  b[2] = static_cast<char>(((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F));
  b[3] = static_cast<char>(e + 2);
  return b;
}
