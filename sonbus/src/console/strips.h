// The strips of the console: a channel (its track, effect chain, fader and
// pan, routing and sends) and a submix (effect chain, fader, balance and
// sends), each processing one block at a time.
#pragma once

#include <memory>
#include <vector>

#include "console/automation.h"
#include "console/chain.h"
#include "console/levels.h"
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

// The send level of an effect row of the reverb sends; 0 when it is off.
float SendGain(const float* row);

// Where a strip's output goes besides its buses: the reverb sends.
struct Sends {
  float rev = 0, trev = 0;
};

// dst[a, b) += src[a, b) * g[a, b), side by side.
void AddScaledFrames(Stereo& dst, const Stereo& src, const float* g, int a, int b);

// A pan (or balance) that moves: the gains of the two sides for a block,
// from the slot's pan points through the pan law, with the fader's
// arithmetic (exact every CONTROL_STEP frames, linear gain in between).
class MovingPan {
 public:
  MovingPan() = default;
  MovingPan(const MovingPan&) = delete;
  MovingPan& operator=(const MovingPan&) = delete;
  // False (and nothing to do) when the slot has no pan points: its static
  // pan holds. balance: a stereo source or a submix.
  bool Setup(int slot, double fs, double law, bool balance);
  bool On() const { return on_; }
  // Gains of the two sides for frames [frame, frame + n).
  void Gains(long long frame, int n, float* gl, float* gr) const;

 private:
  struct Law {
    double db;
    bool balance;
  };
  static void LawGains(double pan, const void* law, float& gl, float& gr);
  static double Left(double pan, const void* law);
  static double Right(double pan, const void* law);
  bool on_ = false;
  Law law_{};
  FaderGain left_, right_;
};

// A reverb send that moves: its gain per frame from the slot's send points
// in dB, with the fader's arithmetic; kept for each of the strip's block
// sets until the sums take it.
class MovingSend {
 public:
  // False when the slot has no points of this send: its static send holds.
  bool Setup(int slot, PointParam send, double fs, int block);
  bool On() const { return on_; }
  void Block(int set, long long frame, int n);
  // Adds src[a, b) at the send's gains of the set's block to dst.
  void AddTo(int set, Stereo& dst, const Stereo& src, int a, int b) const;

 private:
  bool on_ = false;
  FaderGain gain_;
  std::vector<float> gains_[2];
  bool constant_[2] = {true, true};
  float level_[2] = {0, 0};
};

// A strip's two sends, static or moving.
struct SendStage {
  Sends fixed;
  MovingSend rev, trev;
  void Setup(int slot, double fs, int block);
  bool UsesRev() const { return fixed.rev > 0 || rev.On(); }
  bool UsesTrev() const { return fixed.trev > 0 || trev.On(); }
  void Block(int set, long long frame, int n);
  // Adds src[a, b) to the reverb buses at the sends' levels.
  void AddTo(int set, Stereo& rev_in, Stereo& trev_in, const Stereo& src, int a, int b) const;
};

// Applies a fader's gains for frames [frame, frame + n) and a pan or
// balance (gl, gr) to l and r; a mono source in l is spread to both sides.
// Returns whether every sample of l[0, n) and r[0, n) is finite.
bool FaderAndPan(const FaderGain& fader, std::vector<float>& gains, long long frame, float* l,
                 float* r, bool mono_source, float gl, float gr, int n);
// The same with a moving pan, whose gains for the block are pl and pr
// (n each; they are overwritten).
bool FaderAndMovingPan(const FaderGain& fader, std::vector<float>& gains, long long frame, float* l,
                       float* r, bool mono_source, float* pl, float* pr, int n);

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
  // Keeps each block as it leaves the effect chain, before the fader and
  // pan (a mono track on both sides): PreFader(set).
  void KeepPreFader(int block);
  const Stereo& PreFader(int set) const { return pre_[set]; }
  // Submixes fed (0-based); empty: the master; -1 alone: only submixes
  // that are not heard, so nowhere.
  const std::vector<int>& Submixes() const { return subs_; }
  const SendStage& SendLevels() const { return sends_; }
  // Whether the strip gains from running in a group (ProcessGroup).
  bool Groups() const { return chain_.HasLaneStages(); }
  const TrackSource& Source() const { return *source_; }
  // Damaged samples of the track, replaced by 0 as they were read.
  long long NonFinite() const { return source_->NonFinite(); }
  Overflow Overflows() const;
  // Measures the levels of every block's output from now on (for meters).
  void MeterLevels(int chunk) {
    metered_ = true;
    levels_[0].frames = levels_[1].frames = chunk;
  }
  const LevelChunks& Levels(int set) const { return levels_[set]; }

 private:
  // The fader and pan of the block in Out(set).
  void FaderStage(int set, long long clock, int n);
  std::unique_ptr<TrackSource> source_;
  EffectChain chain_;
  FaderGain fader_;
  float gl_ = 1, gr_ = 1;
  MovingPan pan_;
  std::vector<float> pan_l_, pan_r_;
  std::vector<int> subs_;
  SendStage sends_;
  Stereo out_[2];
  Stereo pre_[2];  // with KeepPreFader
  std::vector<float> gains_;
  long long fader_overflows_ = 0;
  bool metered_ = false;
  LevelChunks levels_[2];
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
  // The same for count submixes, subs[k] on in[k], their effect chains
  // side by side.
  static void ProcessAll(SubmixStrip* const* subs, Stereo* const* in, int count, long long clock,
                         int n);
  const SendStage& SendLevels() const { return sends_; }
  Overflow Overflows() const;

 private:
  // What follows the effect chain: fader, pan, alignment, sends.
  void AfterChain(Stereo& in, long long clock, int n);
  int k_ = 0;
  EffectChain chain_;
  FaderGain fader_;
  float gl_ = 1, gr_ = 1;
  MovingPan pan_;
  std::vector<float> pan_l_, pan_r_;
  SendStage sends_;
  DelayLine align_;
  std::vector<float> gains_;
  long long fader_overflows_ = 0;
};

}  // namespace sonbus
