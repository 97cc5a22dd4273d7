// Any text recalled as tracks.txt and stored settles: recall it into a fresh
// project and store, giving S1; recall S1 into a fresh project and store:
// S1 again, byte for byte. And the store never loses a track name:
// - every name the recall gave a channel comes back from S1 in that channel;
// - every plain track line of the input ("7<blank or tab>kick.wav<blank or
//   tab>+", with LF or CR LF line ends, or CR CR LF, blanks or tabs before
//   the number or none) gives its name to its channel;
// - the input with CR LF line ends stores what it stores with LF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "settings/settings.h"
#include "settle.h"

namespace {

std::string RecallAndStore(const std::string& text) {
  ClearInternalArrays();
  ApplyTracksText(text);
  return ComposeTracksText();
}

void Fail(const char* what, int slot, const std::string& expected, const std::string& got) {
  std::fprintf(stderr, "%s: track %i: expected \"%s\", got \"%s\"\n", what, slot, expected.c_str(),
               got.c_str());
  std::abort();
}

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// A name that the reader keeps as it stands: printable, no separators.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() >= NAME_CELL) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == ' ') return false;
  return true;
}

// The lines of text as a reader of either line end sees them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    const bool last = eol == std::string::npos;
    if (last) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    // A run of carriage returns before the line feed is part of it.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = eol + 1;
  }
  return lines;
}

// The name of a plain track line (number, name, state word "+", "++" or
// "off", one separator between them), or "" for any other line.
std::string PlainLineName(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == 0 || i >= line.size() || !IsSeparator(line[i])) return std::string();
  const std::size_t last = line.find_last_of(" \t");
  if (last <= i) return std::string();
  const std::string state = line.substr(last + 1);
  if (state != "+" && state != "++" && state != "off") return std::string();
  const std::string name = line.substr(i + 1, last - i - 1);
  return PlainName(name) ? name : std::string();
}

// Expected names by channel from the input's plain lines (0: no claim).
std::vector<std::string> PlainNames(const std::string& input) {
  std::vector<std::string> names(NUM_CHANNELS + 1);
  std::vector<std::string> lines = Lines(input);
  std::size_t first = 0;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k] == "begin") {
      first = k + 1;
      break;
    }
  int slot = 1;
  for (std::size_t k = first; k < lines.size() && slot <= NUM_CHANNELS; ++k) {
    std::string line = lines[k];
    while (!line.empty() && IsSeparator(line.back())) line.pop_back();
    // Blanks and tabs before the number are passed over too.
    const std::size_t start = line.find_first_not_of(" \t");
    line.erase(0, start == std::string::npos ? line.size() : start);
    if (line.empty()) continue;
    const std::size_t number_end = line.find_first_of(" \t");
    if (line.substr(0, number_end) == "end") break;
    names[slot++] = PlainLineName(line);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string s1 = RecallAndStore(input);
  std::vector<std::string> recalled(NUM_CHANNELS + 1);
  for (int slot = 1; slot <= NUM_CHANNELS; ++slot) recalled[slot] = NameBuffer[slot];

  const std::vector<std::string> plain = PlainNames(input);
  for (int slot = 1; slot <= NUM_CHANNELS; ++slot)
    if (!plain[slot].empty() && plain[slot] != recalled[slot])
      Fail("a plain track line lost its name", slot, plain[slot], recalled[slot]);

  const std::string s2 = RecallAndStore(s1);
  for (int slot = 1; slot <= NUM_CHANNELS; ++slot)
    if (!recalled[slot].empty() && recalled[slot] != NameBuffer[slot])
      Fail("the store lost a name", slot, recalled[slot], NameBuffer[slot]);
  RequireSettled("tracks store does not settle", s1, s2);

  if (input.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : input) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    RequireSettled("CR LF line ends store otherwise than LF", s1, RecallAndStore(crlf));
  }
  return 0;
}
