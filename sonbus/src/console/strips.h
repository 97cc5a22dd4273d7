// The strips of the console: a channel (its track, effect chain, fader and
// pan, routing and sends) and a submix (effect chain, fader, balance and
// sends), each processing one block at a time.
#pragma once

#include <memory>
#include <vector>

#include "console/automation.h"
#include "console/chain.h"
#include "dsp/dsp.h"
#include "tracks/track.h"

namespace sonbus {

// The overflows of a strip's stages (an output that turned out not finite,
// reset and replaced by 0): how many, and the first stage's name.
struct Overflow {
  long long count = 0;
  const char* first = nullptr;
  void Note(const char* stage, long long n = 1) {
    if (n <= 0) return;
    if (count == 0) first = stage;
    count += n;
  }
};

// A stereo block buffer.
struct Stereo {
  std::vector<float> l, r;
  void Allocate(int n);
  void Zero(int a, int b);
  float* const* Ptrs() {
    ptrs[0] = l.data();
    ptrs[1] = r.data();
    return ptrs;
  }
  float* ptrs[2] = {nullptr, nullptr};
};

// dst[a, b) += src[a, b) * g, side by side.
void AddScaled(Stereo& dst, const Stereo& src, float g, int a, int b);

// Applies a fader's gains for frames [frame, frame + n) and a pan or
// balance (gl, gr) to l and r; a mono source in l is spread to both sides.
// Returns whether every sample of l[0, n) and r[0, n) is finite.
bool FaderAndPan(const FaderGain& fader, std::vector<float>& gains, long long frame, float* l,
                 float* r, bool mono_source, float gl, float gr, int n);

// The send level of an effect row of the reverb sends; 0 when it is off.
float SendGain(const float* row);

// Where a strip's output goes besides its buses: the reverb sends.
struct Sends {
  float rev = 0, trev = 0;
};

class ChannelStrip {
 public:
  // The strip of a track's channel: pan law `law` in dB, the heard
  // submixes (0-based) as sub_heard.
  ChannelStrip(std::unique_ptr<TrackSource> source, double fs, double law, const bool* sub_heard,
               int block);
  // Starts the track at frame `start` and fills the chain's look-ahead.
  bool Prime(long long start, long long limit, int block, std::string& error);
  // Block of frames [clock, clock + n) of each strip's track, through the
  // strip, into its Out(set); the strips' effect chains side by side.
  static void ProcessGroup(ChannelStrip* const* strips, int count, int set, long long clock, int n,
                           long long limit);
  Stereo& Out(int set) { return out_[set]; }
  // Submixes fed (0-based); empty: the master; -1 alone: only submixes
  // that are not heard, so nowhere.
  const std::vector<int>& Submixes() const { return subs_; }
  const Sends& SendLevels() const { return sends_; }
  // Whether the strip gains from running in a group (ProcessGroup).
  bool Groups() const { return chain_.HasLaneStages(); }
  const TrackSource& Source() const { return *source_; }
  // Damaged samples of the track, replaced by 0 as they were read.
  long long NonFinite() const { return source_->NonFinite(); }
  Overflow Overflows() const;

 private:
  // The fader and pan of the block in Out(set).
  void FaderStage(int set, long long clock, int n);
  std::unique_ptr<TrackSource> source_;
  EffectChain chain_;
  FaderGain fader_;
  float gl_ = 1, gr_ = 1;
  std::vector<int> subs_;
  Sends sends_;
  Stereo out_[2];
  std::vector<float> gains_;
  long long fader_overflows_ = 0;
};

class SubmixStrip {
 public:
  // Submix k (0-based); its output is delayed to meet the slowest submix,
  // whose chain delays by `align` samples.
  SubmixStrip(int k, double fs, double law, int block);
  int Index() const { return k_; }
  int Latency() const { return chain_.Latency(); }
  void Align(int align) { align_.Setup(2, align - chain_.Latency()); }
  // Runs the block of frames [clock, clock + n) of the submix's input
  // through the strip, in place.
  void Process(Stereo& in, long long clock, int n);
  const Sends& SendLevels() const { return sends_; }
  Overflow Overflows() const;

 private:
  int k_ = 0;
  EffectChain chain_;
  FaderGain fader_;
  float gl_ = 1, gr_ = 1;
  Sends sends_;
  DelayLine align_;
  std::vector<float> gains_;
  long long fader_overflows_ = 0;
};

}  // namespace sonbus
