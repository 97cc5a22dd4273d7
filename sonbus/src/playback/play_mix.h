// Playing the mix on an audio device as it is rendered, instead of writing
// it: the same stages as a render, with the device as the output sink.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "plan/options.h"

namespace sonbus {

struct PlayRequest {
  // Clock time (seconds) to start at; below 0: the start of the range.
  double from = -1;
  std::string device;              // ALSA device name
  std::FILE* positions = nullptr;  // where "position: SECONDS" lines go
};

struct PlaySummary {
  double started_at = 0;  // clock time of the first frame played
  double ended_at = 0;    // clock time heard last
  long long underruns = 0;
  bool stopped = false;  // a stop was asked for (the sound was dropped)
  int rate = 0, channels = 0, bits = 0;
  std::string device_format;  // the sample format the device plays
  std::vector<std::string> warnings;
};

// Renders the range that the settings give, from request.from on (without
// the head's silence; the tail is played), to the device in real time, the
// samples quantised and dithered exactly as the file would have them. True
// when it played to the end or a stop was asked for (summary.stopped); false
// with the reason otherwise.
bool PlayMix(const RenderOptions& options, const PlayRequest& request, PlaySummary& summary,
             std::string& error);

}  // namespace sonbus
