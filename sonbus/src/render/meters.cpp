#include "render/meters.h"

#include <algorithm>
#include <cmath>

#include "dsp/dsp.h"
#include "dsp/loudness.h"

namespace sonbus {

namespace {

constexpr int MOMENTARY_STEPS = 4;    // 100 ms steps in the momentary window
constexpr int SHORT_TERM_STEPS = 30;  // and in the short-term one
// The short-term loudness kept for the editor's picture of the mix: every
// 0.5 s, at most this many values.
constexpr int PROFILE_FIRST_STEPS = 5;
constexpr std::size_t PROFILE_MAX_VALUES = 16384;

// The loudness in LUFS of a mean square (K-weighted, channels weighted),
// as BS.1770 defines the one from the other; -inf for 0.
double LoudnessOf(double energy) {
  return energy > 0 ? 10 * std::log10(energy) - 0.691 : -INFINITY;
}

}  // namespace

// The engine's gate (dsp/loudness.h) keeps the gated blocks and the
// loudness range; the meter asks it for the loudness of each 100 ms step
// and keeps the last 30, so that the momentary and short-term loudness of
// every step cost one sum over the step instead of one over each window.
class LoudnessMeter::Impl {
 public:
  Impl(int channels, int rate, bool dual_mono) : channels_(channels), rate_(rate) {
    // The true peak comes from the engine's own meter, which is many times
    // cheaper on a whole mix. The K-weighting filter shelves at 1.7 kHz:
    // below MIN_LOUDNESS_RATE it cannot be built (it turns unstable and
    // reports absurd figures), so there is no figure.
    if (rate < MIN_LOUDNESS_RATE) return;
    state_ = std::make_unique<LoudnessGate>(channels, rate, dual_mono);
    step_frames_ = LoudnessGate::StepFrames(rate);
    steps_.assign(SHORT_TERM_STEPS, 0.0);
  }
  void Add(const float* frames, int n);
  LoudnessFigures Figures() const;

 private:
  void Step();
  std::unique_ptr<LoudnessGate> state_;
  int channels_, rate_;
  long long frames_ = 0;
  int step_frames_ = 0, in_step_ = 0;
  // the energies of the last 30 steps (a ring; zeros before the first, as
  // the meters that step from the first frame count them)
  std::vector<double> steps_;
  int next_ = 0;                                   // where the next step's energy goes
  double max_momentary_ = 0, max_short_term_ = 0;  // energies
  // The short-term loudness of every `keep_every_`-th step: kept small
  // however long the programme (every other value is dropped and the step
  // doubled when it fills).
  std::vector<float> profile_;
  int keep_every_ = PROFILE_FIRST_STEPS, since_kept_ = 0;
  void Keep(double energy);
};

void LoudnessMeter::Impl::Keep(double energy) {
  if (++since_kept_ < keep_every_) return;
  since_kept_ = 0;
  profile_.push_back(static_cast<float>(LoudnessOf(energy)));
  if (profile_.size() < PROFILE_MAX_VALUES) return;
  for (std::size_t i = 0; 2 * i + 1 < profile_.size(); ++i) profile_[i] = profile_[2 * i + 1];
  profile_.resize(profile_.size() / 2);
  keep_every_ *= 2;
}

void LoudnessMeter::Impl::Add(const float* frames, int n) {
  frames_ += n;
  if (!state_) return;
  while (n > 0) {
    const int m = std::min(n, step_frames_ - in_step_);
    state_->Add(frames, m);
    frames += static_cast<std::size_t>(m) * channels_;
    n -= m;
    in_step_ += m;
    if (in_step_ == step_frames_) Step();
  }
}

// One 100 ms step ended: its energy into the ring, and the windows that
// end with it.
void LoudnessMeter::Impl::Step() {
  in_step_ = 0;
  steps_[next_] = state_->EndStep(step_frames_);
  // newest first: the momentary window is the last four steps
  double sum = 0;
  for (int k = 0; k < SHORT_TERM_STEPS; ++k) {
    sum += steps_[(next_ - k + SHORT_TERM_STEPS) % SHORT_TERM_STEPS];
    if (k + 1 == MOMENTARY_STEPS) max_momentary_ = std::max(max_momentary_, sum / MOMENTARY_STEPS);
  }
  next_ = (next_ + 1) % SHORT_TERM_STEPS;
  max_short_term_ = std::max(max_short_term_, sum / SHORT_TERM_STEPS);
  Keep(sum / SHORT_TERM_STEPS);
}

LoudnessFigures LoudnessMeter::Impl::Figures() const {
  LoudnessFigures f;
  if (!state_) return f;
  // -inf: silence, or nothing above the gates; NaN: not measured (also
  // when the mix is shorter than one window)
  if (frames_ >= std::llround(MIN_LOUDNESS_SECONDS * rate_)) {
    f.integrated = state_->Integrated();
    f.max_momentary = LoudnessOf(max_momentary_);
  }
  f.short_term = profile_;
  f.short_term_step = static_cast<double>(keep_every_) * step_frames_ / rate_;
  if (frames_ >= std::llround(SHORT_TERM_SECONDS * rate_)) {
    f.max_short_term = LoudnessOf(max_short_term_);
    // the range of a mix with nothing above the gates is no figure, not
    // the 0 LU that the gates leave
    if (std::isfinite(f.integrated)) f.range = state_->Range();
  }
  return f;
}

LoudnessMeter::LoudnessMeter(int channels, int rate, bool dual_mono)
    : impl_(std::make_unique<Impl>(channels, rate, dual_mono)) {}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const float* frames, int n) { impl_->Add(frames, n); }

LoudnessFigures LoudnessMeter::Figures() const { return impl_->Figures(); }

Meters::Meters(int channels, int rate, bool dual_mono)
    : channels_(channels), true_peak_(channels), loudness_(channels, rate, dual_mono) {}

void Meters::Add(const float* frames, int n) {
  peak_ = PeakMagnitude(frames, n * channels_, peak_);
  loudness_.Add(frames, n);
  true_peak_.Add(frames, n);
}

void Meters::Finish(RenderSummary& s) {
  true_peak_.Flush();
  s.peak_db = peak_ > 0 ? GainToDb(peak_) : -INFINITY;
  const double tp = true_peak_.Peak();
  s.loudness = loudness_.Figures();
  s.loudness.true_peak_db = tp > 0 ? GainToDb(tp) : -INFINITY;
  s.lufs = s.loudness.integrated;
  s.true_peak_db = s.loudness.true_peak_db;
}

}  // namespace sonbus
