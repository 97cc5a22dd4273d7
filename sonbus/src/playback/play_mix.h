// Playing the mix on an audio device as it is rendered, instead of writing
// it: the same stages as a render, with the device as the output sink.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "plan/facts_out.h"
#include "plan/options.h"

namespace sonbus {

struct PlayRequest {
  // Clock time (seconds) to start at; below 0: the start of the range.
  double from = -1;
  std::string device;              // ALSA device name
  std::FILE* positions = nullptr;  // where "position: SECONDS" lines go
  FactsOut* facts = nullptr;       // where the strips' levels go as they are heard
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

// Plays the range that the settings give, from request.from on (without
// the head's silence; the tail is played), on the device in real time: the
// samples the file holds there, sample for sample. The render starts at the
// range's start, as the file's does, and runs up to request.from unheard,
// as fast as it goes; the dither is the file's (drawn from each sample's
// position). True when it played to the end or a stop was asked for
// (summary.stopped, also during the run-up); false with the reason
// otherwise.
bool PlayMix(const RenderOptions& options, const PlayRequest& request, PlaySummary& summary,
             std::string& error);

}  // namespace sonbus
