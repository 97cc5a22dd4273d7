// Level automation: a slot's points on the timeline, the level between them
// (ramps with shapes and offsets), and gains per block of samples.
#pragma once

#include <vector>

namespace sonbus {

struct Point {
  double time = 0;   // seconds
  double level = 0;  // dB
  double ramp = 0;   // seconds
  double shape = 1;
  double offset = 0;  // seconds
};

// Level of one slot over time, in dB.
class Envelope {
 public:
  // Points in timeline order; the one whose ramp starts later wins where
  // two start at the same moment in that order.
  explicit Envelope(std::vector<Point> points = {});
  double LevelAt(double t) const;
  // True (with the level) when the level does not change within [t0, t1].
  bool ConstantOver(double t0, double t1, double& level) const;
  bool Empty() const { return segs_.empty(); }

 private:
  struct Segment {
    double start, end, from, to, shape;
  };
  int SegmentAt(double t) const;  // last segment starting at or before t, or -1
  std::vector<Segment> segs_;
};

// Time of a time index in seconds: min * 60 + sec + msec / 1000.
double IndexSeconds(int index);
// The automation points of a slot from the project's tables: its active
// points at the active time indices.
std::vector<Point> SlotPoints(int slot);

// Gain of a fader whose level is the sum (in dB) of several envelopes (a
// channel and its VCAs), evaluated per block: exact levels every
// CONTROL_STEP samples, linear gain in between, so that ramps are smooth.
class FaderGain {
 public:
  void Setup(double fs, std::vector<Envelope> envelopes);
  // Gains for frames [frame, frame + n): returns true with a single gain in
  // `constant` when it does not change, else fills gains[0..n).
  bool Gains(long long frame, int n, float* gains, float& constant) const;
  double LevelDbAt(long long frame) const;
  static constexpr int CONTROL_STEP = 16;

 private:
  double fs_ = 44100;
  std::vector<Envelope> envs_;
};

}  // namespace sonbus
