// The check the store fuzz targets share: a second store gives the first
// store's text again, byte for byte; anything else stops the fuzzer with
// both texts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline void RequireSettled(const char* what, const std::string& s1, const std::string& s2) {
  if (s1 == s2) return;
  std::fprintf(stderr, "%s\n--- S1:\n%s\n--- S2:\n%s\n", what, s1.c_str(), s2.c_str());
  std::abort();
}
