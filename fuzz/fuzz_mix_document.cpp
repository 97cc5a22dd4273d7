// Any text recalled as faders.txt.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/model.h"
#include "document/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearInternalArrays();
  ApplyMixDocument(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
