// Any text recalled as tracks.txt.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearInternalArrays();
  ApplyTracksText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
