// Storing is idempotent after one pass: recall any text into a fresh project
// and store it, giving S1; recall S1 into a fresh project and store: S1
// again, byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/document.h"
#include "model/model.h"
#include "settle.h"

namespace {

std::string RecallAndStore(const std::string& text) {
  ClearInternalArrays();
  ApplyMixDocument(text);
  return ComposeMixDocument(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string s1 = RecallAndStore(input);
  const std::string s2 = RecallAndStore(s1);
  RequireSettled("store not idempotent", s1, s2);
  return 0;
}
