// What a render or a playback is asked: where the mix goes, how it is
// made, and what is reported while it is made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "output/output_file.h"
#include "plan/summary.h"

namespace sonbus {

struct RenderOptions {
  std::string output;             // output file; empty: <mixdir>/<mix name>.wav or .flac
  std::FILE* progress = nullptr;  // where progress lines go; none when null
  int threads = 0;                // 0: one per core, at most 4
  int block = 4096;               // frames per processing block
  std::uint64_t wav_data_limit = WAV_DATA_LIMIT;  // larger mixes are RF64
  bool force = false;  // replace a mix whose file its owner made read-only
  // Measure every strip's output (channels, submixes, the master) into the
  // summary's slots, for meters.
  bool levels = false;
  // The true-peak ceiling is held even without a loudness target (a
  // ceiling asked for on its own): the mix is measured first and limited
  // only when its true peak is above the ceiling.
  bool hold_ceiling = false;
  // Measure the mix and its stems as a render would make them, and write
  // nothing at all (AnalyzeMix).
  bool analyze = false;
  // For tests: writing the stem with this number (0-based) fails as on a
  // full disk; none when -1.
  int failing_stem = -1;
  // Called once the mix is written and measured, before its files are put
  // in place: the report of the render; false (with the reason) fails the
  // render and nothing is put in place.
  std::function<bool(const RenderSummary& summary, std::string& error)> report;
};

}  // namespace sonbus
