// What a mix found, from the engine's facts (model/facts.h), as the mix
// report shows it and the status line sums it up (plain logic, no FLTK).
#pragma once

#include <string>
#include <vector>

#include "model/facts.h"

struct MixReport {
  // Takes one line of the engine's facts stream; false when it is refused
  // (broken, or of another version than FACTS_VERSION).
  bool Take(const std::string& line);
  // The fact of a key (as the catalogue holds it) and number; the last one
  // of a repeated key; nullptr when none.
  const Fact* Find(const char* key, int number = -1) const;
  // Every fact of a repeated key, in order (the warnings).
  std::vector<const Fact*> All(const char* key) const;
  bool Empty() const { return facts.empty() && version == 0; }
  // The mix was written and its facts are complete.
  bool Mixed() const;

  int version = 0;  // of the first line; 0 before it
  std::vector<Fact> facts;
  int refused = 0;  // lines refused
};

struct ReportRow {
  std::string caption, text;
};
// The report's rows: the file, its figures, the delivery, each stem, every
// warning, and any other fact by its catalogue entry's words.
std::vector<ReportRow> MixReportRows(const MixReport& report);
// What the engine found that the user must hear of: clipped samples, a
// missed target, clipped stems, damaged samples, warnings; empty when none.
std::vector<std::string> MixTroubles(const MixReport& report);
// The status line after a mix whose facts tell it: "Mixed Demo-Mix.wav:
// −14.0 LUFS, −1.1 dBTP", and when there is trouble " — 1,040 clipped
// samples: see the report"; empty when the facts hold no file.
std::string MixDigest(const MixReport& report);
// A level as the report writes it: one decimal, a real minus sign ("−1.1",
// "+2.3" with a sign when asked), "−∞" for silence.
std::string ReportLevel(double value, bool with_sign = false);
// A count with thousands apart: "10,057".
std::string ReportCount(long long count);
