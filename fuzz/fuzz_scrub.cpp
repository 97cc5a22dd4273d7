// Both scrubs on any text: the result never holds a key line, a blank line
// or an end line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/document.h"
#include "model/model.h"

namespace {

void CheckScrubbed(const std::string& text, std::size_t from) {
  std::size_t pos = from;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) std::abort();  // every kept line ends with a newline
    std::size_t f = pos;
    while (f < eol && text[f] == '\t') ++f;
    std::size_t e = f;
    while (e < eol && text[e] != '\t') ++e;
    const std::string field = text.substr(f, e - f);
    const bool is_key = field.find('\0') == std::string::npos && CheckForKey(field.c_str());
    if (f == eol || field == "end" || is_key) std::abort();
    pos = eol + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  ClearInternalArrays();
  std::string faders = input;
  ScrubEffects(faders);
  const std::size_t first = faders.find('\n');
  if (first == std::string::npos) std::abort();
  CheckScrubbed(faders, first + 1);
  std::string again = faders;
  ScrubEffects(again);
  if (again != faders) std::abort();  // a second scrub changes nothing

  std::string prefs = input;
  ScrubPrefs(prefs);
  CheckScrubbed(prefs, 0);
  return 0;
}
