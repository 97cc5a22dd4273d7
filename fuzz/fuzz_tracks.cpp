// Any text recalled as tracks.txt and stored settles: recall it into a fresh
// project and store, giving S1; recall S1 into a fresh project and store:
// S1 again, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/core.h"
#include "settings/settings.h"

namespace {

std::string RecallAndStore(const std::string& text) {
  ClearInternalArrays();
  ApplyTracksText(text);
  return ComposeTracksText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string s1 = RecallAndStore(input);
  const std::string s2 = RecallAndStore(s1);
  if (s1 != s2) {
    std::fprintf(stderr, "tracks store does not settle\n--- S1:\n%s\n--- S2:\n%s\n", s1.c_str(),
                 s2.c_str());
    std::abort();
  }
  return 0;
}
