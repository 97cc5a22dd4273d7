// The automation arithmetic over the curves of model/envelope.h: a fader's
// levels summed with its VCAs', and the gains per block of samples (of a
// fader, a pan or a send). The engine renders with it and the Timeline window
// draws with it, so the two never disagree.
#include <algorithm>
#include <cmath>
#include <utility>

#include "model/model.h"
#include "timeline/timeline.h"

namespace automation {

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

namespace {

// The sum in dB of a fader's levels, where any one of them at silence (a
// VCA or the channel's own fader at -inf) silences the whole.
class LevelSum {
 public:
  void Add(double db) {
    sum_ += db;
    silent_ = silent_ || db <= SILENCE_DB;
  }
  double Db() const { return silent_ ? std::min(sum_, SILENCE_DB) : sum_; }

 private:
  double sum_ = 0;
  bool silent_ = false;
};

}  // namespace

double FaderLevelAt(const std::vector<Envelope>& envelopes, double t) {
  LevelSum sum;
  for (const Envelope& e : envelopes) sum.Add(e.LevelAt(t));
  return sum.Db();
}

void FaderGain::Setup(double fs, std::vector<Envelope> envelopes, ToGain to_gain,
                      const void* context) {
  fs_ = fs;
  envs_ = std::move(envelopes);
  to_gain_ = to_gain;
  context_ = context;
}

double FaderGain::LevelDbAt(long long frame) const {
  return FaderLevelAt(envs_, static_cast<double>(frame) / fs_);
}

double FaderGain::LevelDbBefore(double t) const {
  LevelSum sum;
  for (const Envelope& e : envs_) sum.Add(e.LevelBefore(t));
  return sum.Db();
}

long long FaderGain::FirstFrameFrom(double t) const {
  long long f = static_cast<long long>(std::ceil(t * fs_));
  while (static_cast<double>(f - 1) / fs_ >= t) --f;
  while (static_cast<double>(f) / fs_ < t) ++f;
  return f;
}

bool FaderGain::Gains(long long frame, int n, float* gains, float& constant) const {
  const double t0 = static_cast<double>(frame) / fs_;
  const double t1 = static_cast<double>(frame + n) / fs_;
  // The steps (points without a ramp) whose first frame lies in [frame,
  // frame + n]: each is a knot of its own that holds the level before it,
  // so that the smoothing of the jump starts at the step's frame, never
  // earlier.
  std::vector<double> times;
  for (const Envelope& e : envs_) e.StepsIn(t0 - 1 / fs_, t1 + 1 / fs_, times);
  std::vector<std::pair<int, double>> steps;  // frame in the block, time
  for (double t : times) {
    const long long f = FirstFrameFrom(t) - frame;
    if (f >= 0 && f <= n) steps.emplace_back(static_cast<int>(f), t);
  }
  std::sort(steps.begin(), steps.end());

  LevelSum total;
  bool flat = steps.empty() || steps.front().first == n;
  for (std::size_t e = 0; flat && e < envs_.size(); ++e) {
    double level;
    flat = envs_[e].ConstantOver(t0, t1, level);
    if (flat) total.Add(level);
  }
  if (flat) {
    constant = static_cast<float>(Gain(total.Db()));
    return true;
  }
  // Exact levels every CONTROL_STEP frames and at the steps, linear gain in
  // between; after a step the grid goes on from the step's frame.
  std::size_t next = 0;
  double g0;
  if (!steps.empty() && steps.front().first == 0) {
    g0 = Gain(LevelDbBefore(steps.front().second));
    next = 1;
  } else {
    g0 = Gain(LevelDbAt(frame));
  }
  for (int i = 0; i < n;) {
    int end = std::min(i + CONTROL_STEP, n);
    while (next < steps.size() && steps[next].first <= i) ++next;
    const bool at_step = next < steps.size() && steps[next].first <= end;
    if (at_step) end = steps[next].first;
    const double g1 = Gain(at_step ? LevelDbBefore(steps[next].second) : LevelDbAt(frame + end));
    const int len = end - i;
    const double step = (g1 - g0) / len;
    for (int k = 0; k < len; ++k) gains[i + k] = static_cast<float>(g0 + step * k);
    g0 = g1;
    i = end;
  }
  return false;
}

}  // namespace automation
