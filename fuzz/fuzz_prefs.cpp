// Any text recalled as prefs.txt and stored over itself settles: recall the
// text and store it, giving S1; recall S1 and store: S1 again, byte for
// byte. (A recall starts from the defaults, so a setting that is not written
// comes back as its default, which is not written either.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/model.h"
#include "settings/settings.h"
#include "settle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ClearInternalArrays();
  ApplyPreferencesText(text);
  const std::string s1 = ComposePreferencesText(text);
  ApplyPreferencesText(s1);
  const std::string s2 = ComposePreferencesText(s1);
  RequireSettled("prefs store does not settle", s1, s2);
  return 0;
}
