#include "model/facts.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/model.h"

const FactKey FACT_KEYS[] = {
    {"facts", FactKind::Count, nullptr, false, "version of the facts' format"},
    // what the render was told to know (values held, damaged samples, a
    // name made safe, earlier files put back), on every stream, as they come
    {"warning", FactKind::Text, nullptr, true, "warning"},
    // each track read at the mix's rate through a converter
    {"converted", FactKind::Text, nullptr, true, "converted to the mix's rate"},
    // the mix as written
    {"file", FactKind::Text, nullptr, false, "file"},
    {"seconds", FactKind::Seconds, nullptr, false, "length"},
    {"rate", FactKind::Count, nullptr, false, "sample rate (Hz)"},
    {"channels", FactKind::Count, nullptr, false, "channels"},
    {"bits", FactKind::Count, nullptr, false, "word length (bits)"},
    {"samples", FactKind::Word, "integer|float|lossy", false, "samples"},
    {"container", FactKind::Word, "wav|rf64|flac|mp3|opus", false, "format"},
    // how a mono mix's loudness was metered (a stereo mix has none)
    {"loudness-mode", FactKind::Word, "mono|dual-mono", false, "loudness metered as"},
    {"peak", FactKind::Level, nullptr, false, "peak (dBFS)"},
    {"loudness", FactKind::Level, nullptr, false, "integrated loudness (LUFS)"},
    {"true-peak", FactKind::Level, nullptr, false, "true peak (dBTP)"},
    // the rest of the loudness report (none where there is no figure: a
    // mix under 3 s has no range nor short-term loudness)
    {"loudness-range", FactKind::Level, nullptr, false, "loudness range (LU)"},
    {"max-momentary", FactKind::Level, nullptr, false, "max momentary loudness (LUFS)"},
    {"max-short-term", FactKind::Level, nullptr, false, "max short-term loudness (LUFS)"},
    {"clipped", FactKind::Count, nullptr, false, "clipped samples"},
    // the CUE sheet beside the mix, when one is written
    {"cue-sheet", FactKind::Text, nullptr, false, "CUE sheet"},
    {"cue-tracks", FactKind::Count, nullptr, false, "CUE sheet tracks"},
    {"damaged", FactKind::Count, nullptr, false, "damaged track samples replaced by 0"},
    // with a loudness target or a ceiling of its own (target "none")
    {"delivery.target", FactKind::Level, nullptr, false, "loudness target (LUFS)"},
    {"delivery.ceiling", FactKind::Level, nullptr, false, "true-peak ceiling (dBTP)"},
    // "yes": the ceiling is held by lowering the gain, never by the limiter
    {"delivery.gain-only", FactKind::Word, "yes|no", false, "gain only"},
    {"delivery.measured-loudness", FactKind::Level, nullptr, false, "measured loudness (LUFS)"},
    {"delivery.measured-true-peak", FactKind::Level, nullptr, false, "measured true peak (dBTP)"},
    {"delivery.gain", FactKind::Level, nullptr, false, "gain (dB)"},
    {"delivery.limited", FactKind::Word, "yes|no", false, "true-peak limiter"},
    {"delivery.limit", FactKind::Level, nullptr, false, "deepest limiting (dB)"},
    {"delivery.limited-seconds", FactKind::Seconds, nullptr, false,
     "limiting by more than 0.5 dB (s)"},
    // only when the written mix misses its target: by how much (LU; none
    // when the mix has no loudness to tell) and why
    {"delivery.missed", FactKind::Level, nullptr, false, "MISSED the target by (LU)"},
    {"delivery.missed-why", FactKind::Text, nullptr, false, "missed because"},
    // each stem as written
    {"stem.#.file", FactKind::Text, nullptr, false, "stem"},
    {"stem.#.peak", FactKind::Level, nullptr, false, "peak (dBFS)"},
    {"stem.#.loudness", FactKind::Level, nullptr, false, "integrated loudness (LUFS)"},
    {"stem.#.true-peak", FactKind::Level, nullptr, false, "true peak (dBTP)"},
    {"stem.#.loudness-range", FactKind::Level, nullptr, false, "loudness range (LU)"},
    {"stem.#.max-momentary", FactKind::Level, nullptr, false, "max momentary loudness (LUFS)"},
    {"stem.#.max-short-term", FactKind::Level, nullptr, false, "max short-term loudness (LUFS)"},
    {"stem.#.clipped", FactKind::Count, nullptr, false, "clipped samples"},
    // each strip's output over the whole mix (channels, submixes; the
    // master's are the file's), by slot: its peak and samples beyond full
    // scale, for the meters' clip lights
    {"slot.#.peak", FactKind::Level, nullptr, false, "strip's peak (dBFS)"},
    {"slot.#.clipped", FactKind::Count, nullptr, false, "strip's samples beyond full scale"},
    // while playing, about 20 times a second for what has just been heard:
    // each strip's peak and samples beyond full scale since the last time
    // (by slot), the master's momentary loudness (400 ms), then the clock
    // time heard, which closes the set
    {"play.#.peak", FactKind::Level, nullptr, true, "peak heard (dBFS)"},
    {"play.#.clipped", FactKind::Count, nullptr, true, "samples heard beyond full scale"},
    {"play.momentary", FactKind::Level, nullptr, true, "momentary loudness (LUFS)"},
    {"play.at", FactKind::Seconds, nullptr, true, "heard at"},
    // why the render failed (nothing is written then)
    {"error", FactKind::Text, nullptr, false, "error"},
    // the last line: the facts are complete ("analyzed": measured by
    // sonbus --analyze, nothing written; the delivery's figures then say
    // what it would do; "played", "stopped": a playback's end)
    {"end", FactKind::Word, "mixed|failed|analyzed|played|stopped", false, "end"},
};
const int NUM_FACT_KEYS = static_cast<int>(sizeof FACT_KEYS / sizeof FACT_KEYS[0]);

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The key with its number (a part of digits between dots) as "#", and the
// number; false when it has two, or a number of more than four digits or
// with a leading zero.
bool SplitNumber(std::string_view key, std::string& pattern, int& number) {
  number = -1;
  pattern.clear();
  std::size_t at = 0;
  while (at <= key.size()) {
    std::size_t dot = key.find('.', at);
    if (dot == std::string_view::npos) dot = key.size();
    const std::string_view part = key.substr(at, dot - at);
    if (!pattern.empty()) pattern += '.';
    bool digits = !part.empty();
    for (char c : part) digits = digits && IsDigit(c);
    if (digits) {
      if (number >= 0 || part.size() > 4 || (part.size() > 1 && part[0] == '0')) return false;
      number = std::atoi(std::string(part).c_str());
      pattern += '#';
    } else {
      pattern += part;
    }
    at = dot + 1;
  }
  return true;
}

bool NumberFits(const std::string& pattern, int number) {
  if (pattern.compare(0, 5, "stem.") == 0) return number >= 1 && number <= MAX_FACT_STEMS;
  return number >= 0 && number < NUM_SLOTS;
}

// A decimal number as the engine writes it: an optional sign, digits, and
// at most one point with digits after it; no exponent, no blanks.
bool ParseDecimal(std::string_view v, bool sign, double& out) {
  std::size_t i = 0;
  if (sign && i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  std::size_t digits = 0, point = 0;
  for (std::size_t k = i; k < v.size(); ++k) {
    if (IsDigit(v[k])) {
      ++digits;
    } else if (v[k] == '.' && point == 0 && digits > 0 && k + 1 < v.size()) {
      point = k;
    } else {
      return false;
    }
  }
  if (digits == 0 || digits > 30) return false;
  out = std::strtod(std::string(v).c_str(), nullptr);
  return std::isfinite(out);
}

bool ParseLevel(std::string_view v, double& out) {
  if (v == "-inf") {
    out = -INFINITY;
  } else if (v == "+inf") {
    out = INFINITY;
  } else if (v == "none") {
    out = NAN;
  } else {
    return ParseDecimal(v, true, out);
  }
  return true;
}

bool ParseCount(std::string_view v, long long& out) {
  if (v.empty() || v.size() > 18 || (v.size() > 1 && v[0] == '0')) return false;
  out = 0;
  for (char c : v) {
    if (!IsDigit(c)) return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes FactText; false on a control character or a broken escape.
bool Unescape(std::string_view v, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < v.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (i + 1 < v.size() && v[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    if (i + 3 >= v.size() || v[i + 1] != 'x') return false;
    const int hi = HexDigit(v[i + 2]), lo = HexDigit(v[i + 3]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  return true;
}

bool WordListed(const char* words, std::string_view v) {
  if (v.empty()) return false;
  for (const char* p = words;;) {
    const char* bar = std::strchr(p, '|');
    const std::size_t n = bar ? static_cast<std::size_t>(bar - p) : std::strlen(p);
    if (v == std::string_view(p, n)) return true;
    if (!bar) return false;
    p = bar + 1;
  }
}

bool ParseValue(std::string_view v, Fact& fact) {
  switch (fact.entry->kind) {
    case FactKind::Level:
      return ParseLevel(v, fact.level);
    case FactKind::Seconds:
      return ParseDecimal(v, true, fact.level);
    case FactKind::Count:
      return ParseCount(v, fact.count);
    case FactKind::Word:
      fact.text = std::string(v);
      return WordListed(fact.entry->words, v);
    case FactKind::Text:
      return Unescape(v, fact.text);
  }
  return false;
}

}  // namespace

const FactKey* FindFactKey(std::string_view key) {
  for (const FactKey& k : FACT_KEYS)
    if (key == k.key) return &k;
  return nullptr;
}

bool ParseFactLine(std::string_view line, Fact& fact) {
  fact = Fact();
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string pattern;
  int number = -1;
  if (!SplitNumber(line.substr(0, colon), pattern, number)) return false;
  const FactKey* entry = FindFactKey(pattern);
  if (!entry || (number >= 0 && !NumberFits(pattern, number))) return false;
  fact.entry = entry;
  fact.number = number;
  if (ParseValue(line.substr(colon + 2), fact)) return true;
  fact = Fact();
  return false;
}

std::string FactLine(const char* key, int number, std::string_view value) {
  std::string line;
  for (const char* p = key; *p; ++p) {
    if (*p == '#')
      line += std::to_string(number);
    else
      line += *p;
  }
  line += ": ";
  line.append(value.data(), value.size());
  line += '\n';
  return line;
}

std::string FactLevel(double value) {
  if (std::isnan(value)) return "none";
  // beyond any figure a meter gives: as good as infinite
  if (value >= 1e12) return "+inf";
  if (value <= -1e12) return "-inf";
  // a figure that rounds to nought is 0.0, never "-0.0"
  if (std::fabs(value) < 0.05) value = 0;
  char b[64];
  std::snprintf(b, sizeof b, "%.1f", value);
  return b;
}

std::string FactSeconds(double seconds) {
  if (!std::isfinite(seconds)) seconds = 0;
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", seconds);
  return b;
}

std::string FactCount(long long count) { return std::to_string(count < 0 ? 0 : count); }

std::string FactText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else {
      out += ch;
    }
  }
  return out;
}
