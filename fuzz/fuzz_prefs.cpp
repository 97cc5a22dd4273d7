// Any text recalled as prefs.txt, then stored over itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ClearInternalArrays();
  ApplyPreferencesText(text);
  const std::string stored = ComposePreferencesText(text);
  ApplyPreferencesText(stored);
  return 0;
}
