// Any text recalled as faders.txt.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/document.h"
#include "model/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The model's tables outlive a call, so each input starts afresh.
  ClearInternalArrays();
  // Passing the size keeps zero bytes within the text.
  ApplyMixDocument(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
