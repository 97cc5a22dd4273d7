// Any text recalled as tracks.txt and stored settles: recall it into a fresh
// project and store, giving S1; recall S1 into a fresh project and store:
// S1 again, byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/model.h"
#include "settle.h"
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
  RequireSettled("tracks store does not settle", s1, s2);
  return 0;
}
