// Renders the benchmark workloads with the engine, setting the project's
// tables directly (the same project that scripts/benchmark writes as files),
// so the engine can be measured on its own:
//   sonbus_bench a|b TRACK_FOLDER OUTPUT.wav [THREADS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/model.h"
#include "render/render.h"

namespace {

constexpr int kTracks = 32;

void Point(int slot, int index, float seconds, float level, float ramp, float shape) {
  IndexActiveArray[index] = 1;
  IndexSec[index] = seconds;
  const int cell = TimelineCell(slot, index);
  ChanActive[cell] = 1;
  Volume[cell] = level;
  Ramp[cell] = ramp;
  Shape[cell] = shape;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::string(argv[1]) != "a" && std::string(argv[1]) != "b")) {
    std::fprintf(stderr, "usage: sonbus_bench a|b TRACK_FOLDER OUTPUT.wav [THREADS]\n");
    return 2;
  }
  const bool full = std::string(argv[1]) == "b";
  ClearInternalArrays();
  for (int i = 1; i <= kTracks; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "t%02d.wav", i);
    CopyToCell(NameBuffer[i], name);
    Pan[i] = static_cast<float>(-90 + (180 * (i - 1)) / (kTracks - 1));
    // levels: a multi-point envelope with ramps
    Point(i, 0, 0, static_cast<float>(-6 - i % 4), 0, 1);
    Point(i, 1, 30, -12, 4, 1);
    Point(i, 2, 60, static_cast<float>(-4 - i % 3), 2, 1);
    Point(i, 3, 90, -9, 6, 2);
    if (full) {
      Php[i][0] = 1;
      Php[i][1] = 100;
      Pcomp[i][0] = 1;
      Pcomp[i][1] = -20;
      Pcomp[i][2] = 10;
      Pcomp[i][3] = 100;
      Pcomp[i][4] = 4;
      SubAsn[i - 1][0] = 1;
    }
  }
  CopyToCell(WavDirName, argv[2]);
  OutbitsStore = 24;
  DitherBits = 0;
  if (full) {
    SubOn[0] = 1;
    Prev[SubmixSlot(1)][0] = 1;
    Prev[SubmixSlot(1)][1] = -6;
    OutbitsStore = 16;
    DitherBits = 1;
  }
  sonbus::RenderOptions options;
  options.output = argv[3];
  if (argc > 4) options.threads = std::atoi(argv[4]);
  if (argc > 5) options.block = std::atoi(argv[5]);
  sonbus::RenderSummary summary;
  std::string error;
  if (!sonbus::RenderMix(options, summary, error)) {
    std::fprintf(stderr, "sonbus_bench: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", sonbus::SummaryLine(summary).c_str());
  return 0;
}
