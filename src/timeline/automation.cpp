// The automation arithmetic: a slot's points on the timeline, the level
// between them (ramps with shapes and offsets), and the fader gains per
// block of samples. The engine renders with it and the Timeline window draws
// with it, so the two never disagree.
#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "timeline/timeline.h"

namespace automation {

double LevelGain(double db) {
  // The factor turns dB into a natural exponent, so -6 dB gives about 0.501; the cut-off makes
  // silence an exact zero instead of a tiny gain.
  return db <= SILENCE_DB ? 0.0 : std::exp(db * 0.11512925464970229);  // ln(10) / 20
}

Envelope::Envelope(std::vector<Point> points) {
  for (Point& p : points) {
    // Written as a negated test so that NaN is replaced as well as zero and negative values; a
    // ramp of 0 is a jump at the start time.
    if (!(p.ramp > 0)) p.ramp = 0;
    if (!(p.shape > 0)) p.shape = 1;
  }
  // Stable, so points that start together keep their given order, and SegmentAt then finds the
  // last of them.
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    return a.time + a.offset < b.time + b.offset;
  });
  for (const Point& p : points) {
    Segment s;
    s.start = p.time + p.offset;
    s.end = s.start + p.ramp;
    // a ramp starts from the level reached at its start
    s.from = segs_.empty() ? p.level : LevelAt(s.start);
    s.to = p.level;
    s.shape = p.shape;
    segs_.push_back(s);
  }
}

int Envelope::SegmentAt(double t) const {
  const auto it = std::upper_bound(segs_.begin(), segs_.end(), t,
                                   [](double v, const Segment& s) { return v < s.start; });
  return static_cast<int>(it - segs_.begin()) - 1;
}

double Envelope::LevelAt(double t) const {
  if (segs_.empty()) return 0.0;
  const int i = SegmentAt(t);
  // Before the first start the first point's level already holds.
  if (i < 0) return segs_.front().to;
  const Segment& s = segs_[i];
  // A segment without a ramp has end equal to start and leaves here, which keeps the division
  // below from dividing by zero.
  if (t >= s.end) return s.to;
  const double u = (t - s.start) / (s.end - s.start);
  // Shape bends the ramp: halfway through, shape 1 has covered half of the change and shape 2 a
  // quarter.
  return s.from + (s.to - s.from) * std::pow(u, s.shape);
}

bool Envelope::ConstantOver(double t0, double t1, double& level) const {
  if (segs_.empty()) {
    level = 0.0;
    return true;
  }
  const int i = SegmentAt(t0);
  if (i >= 0 && t0 < segs_[i].end) return false;
  // A segment starting within the span, even exactly at t1, counts as a change without comparing
  // levels.
  if (i + 1 < static_cast<int>(segs_.size()) && segs_[i + 1].start <= t1) return false;
  level = i < 0 ? segs_.front().to : segs_[i].to;
  return true;
}

double IndexSeconds(int index) {
  return IndexMin[index] * 60.0 + IndexSec[index] + IndexMsec[index] / 1000.0;
}

// Both lists grow in step, so indices[j] belongs to points[j]; Envelope sorts its own copy and
// leaves that pairing intact.
std::vector<Point> SlotPoints(int slot, std::vector<int>* indices) {
  std::vector<Point> points;
  if (indices) indices->clear();
  for (int i = 0; i < NUM_INDICES; ++i) {
    const int cell = TimelineCell(slot, i);
    if (IndexActiveArray[i] != 1 || ChanActive[cell] != 1) continue;
    if (indices) indices->push_back(i);
    Point p;
    p.time = IndexSeconds(i);
    p.level = Volume[cell];
    p.ramp = Ramp[cell];
    p.shape = Shape[cell];
    p.offset = Offset[cell];
    points.push_back(p);
  }
  return points;
}

std::vector<int> FaderVcas(int slot, bool with_vcas) {
  std::vector<int> vcas;
  if (with_vcas && slot >= 1 && slot <= NUM_CHANNELS)
    for (int k = 1; k <= NUM_GROUPS; ++k)
      if (VcaAsn[slot - 1][k - 1] == 1) vcas.push_back(k);
  return vcas;
}

std::vector<Envelope> FaderEnvelopes(int slot, bool with_vcas) {
  std::vector<Envelope> envs;
  envs.emplace_back(SlotPoints(slot));
  for (int k : FaderVcas(slot, with_vcas)) envs.emplace_back(SlotPoints(VcaSlot(k)));
  return envs;
}

double FaderLevelAt(const std::vector<Envelope>& envelopes, double t) {
  double db = 0;
  for (const Envelope& e : envelopes) db += e.LevelAt(t);
  return db;
}

void FaderGain::Setup(double fs, std::vector<Envelope> envelopes) {
  fs_ = fs;
  envs_ = std::move(envelopes);
}

double FaderGain::LevelDbAt(long long frame) const {
  return FaderLevelAt(envs_, static_cast<double>(frame) / fs_);
}

bool FaderGain::Gains(long long frame, int n, float* gains, float& constant) const {
  double total = 0;
  bool flat = true;
  const double t0 = static_cast<double>(frame) / fs_;
  const double t1 = static_cast<double>(frame + n) / fs_;
  for (const Envelope& e : envs_) {
    double level;
    if (!e.ConstantOver(t0, t1, level)) {
      flat = false;
      // One moving envelope is enough to need the per-sample path, which works out the sum afresh.
      break;
    }
    total += level;
  }
  if (flat) {
    constant = static_cast<float>(LevelGain(total));
    return true;
  }
  double g0 = LevelGain(LevelDbAt(frame));
  for (int i = 0; i < n; i += CONTROL_STEP) {
    const int len = std::min(CONTROL_STEP, n - i);
    // The level is taken at the end of the step, so the last one reaches frame + n, where the next
    // block starts, and the gain joins up without a jump. With n = 40 the steps are 16, 16 and 8
    // samples.
    const double g1 = LevelGain(LevelDbAt(frame + i + len));
    const double step = (g1 - g0) / len;
    for (int k = 0; k < len; ++k) gains[i + k] = static_cast<float>(g0 + step * k);
    g0 = g1;
  }
  return false;
}

}  // namespace automation
