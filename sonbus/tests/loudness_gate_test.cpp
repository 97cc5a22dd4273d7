// The engine's loudness meter against libebur128, which it replaced and
// which stays the reference here: integrated loudness, loudness range and
// the highest momentary and short-term loudness within 0.01 LU on a table
// of signals (tones, noise, bursts, silence, mono and dual mono, 44.1, 48
// and 96 kHz, mixes too short for a figure), fed in blocks of odd sizes.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "render/meters.h"

namespace sonbus {
namespace {

// Turns a mean energy into LUFS, the inverse of the conversion in Reference: an energy of 1 gives
// -0.691, 0.01 gives -20.691, and zero gives minus infinity.
double LoudnessOf(double energy) {
  return energy > 0 ? 10 * std::log10(energy) - 0.691 : -INFINITY;
}

// The figures as libebur128 gives them, with the momentary and short-term
// maxima stepped every 100 ms from the first frame.
LoudnessFigures Reference(const std::vector<float>& x, int channels, int rate, bool dual_mono) {
  // The loudness-range mode also makes the library keep the recent audio that the 100 ms window
  // queries below read.
  ebur128_state* st = ebur128_init(channels, rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
  // Set before the first frame goes in: the dual mono flag counts the single channel twice, about
  // 3 LU more, and energies already added would lack it.
  if (channels == 1 && dual_mono) ebur128_set_channel(st, 0, EBUR128_DUAL_MONO);
  const long long frames = static_cast<long long>(x.size()) / channels;
  const int step = rate / 10;
  std::vector<double> steps;
  double max_m = 0, max_s = 0;
  for (long long at = 0; at + step <= frames; at += step) {
    ebur128_add_frames_float(st, x.data() + at * channels, step);
    double lufs = -HUGE_VAL;
    ebur128_loudness_window(st, 100, &lufs);
    // Back from LUFS to energy, because windows must be averaged as energies and not as decibels.
    // The library reports a silent step as -HUGE_VAL, which becomes 0.
    steps.push_back(lufs > -HUGE_VAL ? std::pow(10.0, (lufs + 0.691) / 10) : 0);
    // Mean of the newest n steps. It divides by n even when fewer exist, so missing steps count as
    // silence. Energies are never negative, so a window still filling cannot exceed the first full
    // one.
    auto mean = [&](std::size_t n) {
      double s = 0;
      for (std::size_t k = 0; k < n && k < steps.size(); ++k) s += steps[steps.size() - 1 - k];
      return s / static_cast<double>(n);
    };
    // Four steps of 100 ms make the 400 ms momentary window, thirty make the 3 s short-term one.
    max_m = std::max(max_m, mean(4));
    max_s = std::max(max_s, mean(30));
  }
  // The frames after the last whole step, fewer than one step, reach the library but not the
  // maxima. For 3.55 s at 48 kHz that is 170400 - 35 * 4800 = 2400 frames.
  const long long rest = frames - static_cast<long long>(steps.size()) * step;
  ebur128_add_frames_float(st, x.data() + (frames - rest) * channels, rest);
  LoudnessFigures f;
  double v = 0;
  // A mix shorter than a limit leaves the figures behind it at the defaults of LoudnessFigures,
  // which ExpectClose then compares with the engine's.
  if (frames >= std::llround(MIN_LOUDNESS_SECONDS * rate)) {
    ebur128_loudness_global(st, &v);
    f.integrated = v > -HUGE_VAL ? v : -INFINITY;
    f.max_momentary = LoudnessOf(max_m);
  }
  if (frames >= std::llround(SHORT_TERM_SECONDS * rate)) {
    f.max_short_term = LoudnessOf(max_s);
    // Without a finite integrated loudness, as for silence, the range also keeps its default.
    if (std::isfinite(f.integrated) && ebur128_loudness_range(st, &v) == EBUR128_SUCCESS)
      f.range = v;
  }
  ebur128_destroy(&st);
  return f;
}

LoudnessFigures Engine(const std::vector<float>& x, int channels, int rate, bool dual_mono) {
  LoudnessMeter m(channels, rate, dual_mono);
  // The sizes repeat every 13973 frames and share no boundary pattern with the 100 ms steps, so
  // the engine has to carry its state across calls.
  const int blocks[] = {1000, 37, 4410, 1, 8192, 333};
  const long long frames = static_cast<long long>(x.size()) / channels;
  for (long long at = 0, j = 0; at < frames; ++j) {
    // The last block is cut to what is left: 13230 frames go in as 1000, 37, 4410, 1 and 7782.
    const int n = static_cast<int>(std::min<long long>(blocks[j % 6], frames - at));
    m.Add(x.data() + at * channels, n);
    at += n;
  }
  return m.Figures();
}

// A signal of `seconds` at `rate`: sample(t, channel).
std::vector<float> Make(double seconds, int rate, int channels,
                        const std::function<double(double, int)>& sample) {
  // Rounded, so that a product falling just under a whole number does not lose a frame.
  const long long frames = std::llround(seconds * rate);
  std::vector<float> x(static_cast<std::size_t>(frames * channels));
  // Frame by frame with the channels inside gives interleaved samples, and also fixes the order in
  // which a stateful sample function is called.
  for (long long i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      x[static_cast<std::size_t>(i * channels + c)] =
          static_cast<float>(sample(double(i) / rate, c));
  return x;
}

// Decibels to an amplitude factor, hence 20 and not 10: -20 dB gives 0.1.
double Db(double db) { return std::pow(10.0, db / 20); }

struct Signal {
  const char* name;
  double seconds;
  std::function<double(double, int)> sample;
};

std::vector<Signal> Signals() {
  // Shared, since copies of the std::function must advance one generator. Each call of Signals()
  // seeds it afresh, so the noise does not depend on which signals or layouts ran before.
  auto noise = std::make_shared<Random>(7);
  return {
      {"1 kHz at -20 dBFS", 6,
       [](double t, int) { return Db(-20) * std::sin(2 * M_PI * 1000 * t); }},
      {"100 Hz left, 5 kHz right", 5,
       [](double t, int c) {
         // A mono layout asks for channel 0 alone and so hears just the 100 Hz tone.
         return c == 0 ? Db(-12) * std::sin(2 * M_PI * 100 * t)
                       : Db(-25) * std::sin(2 * M_PI * 5000 * t);
       }},
      {"30 Hz and 15 kHz", 4,
       [](double t, int) {
         return Db(-10) * std::sin(2 * M_PI * 30 * t) + Db(-30) * std::sin(2 * M_PI * 15000 * t);
       }},
      {"noise at -18 dBFS", 8,
       [noise](double, int) { return Db(-18) * 2 * (noise->Next() - 0.5); }},
      {"bursts of tone at three levels", 20,
       [](double t, int) {
         // One second per level in a cycle of four, run five times in 20 s: t = 5.2 gives part 1,
         // the -80 dB stretch that lies below the absolute gate.
         const int part = static_cast<int>(t) % 4;
         const double level = part == 0 ? -10 : part == 1 ? -80 : part == 2 ? -28 : -45;
         return Db(level) * std::sin(2 * M_PI * 440 * t);
       }},
      {"silence", 5, [](double, int) { return 0.0; }},
      {"below the absolute gate", 5,
       [](double t, int) { return Db(-85) * std::sin(2 * M_PI * 1000 * t); }},
      {"a tone that fades in", 12,
       [](double t, int) { return Db(-60 + 4.5 * t) * std::sin(2 * M_PI * 700 * t); }},
      {"0.3 s: too short for a figure", 0.3,
       [](double t, int) { return 0.5 * std::sin(2 * M_PI * 1000 * t); }},
      {"0.45 s: one block", 0.45,
       [](double t, int) { return 0.5 * std::sin(2 * M_PI * 1000 * t); }},
      {"2.5 s: no short-term figure", 2.5,
       [](double t, int) { return 0.3 * std::sin(2 * M_PI * 2000 * t); }},
      {"3.55 s", 3.55, [](double t, int) { return 0.3 * std::sin(2 * M_PI * 250 * t); }},
  };
}

// Both figures the same kind of no-figure, or within 0.01 LU.
void ExpectClose(double engine, double reference, const std::string& what) {
  // Handled apart because a difference with NaN or between equal infinities is NaN, which
  // EXPECT_NEAR would fail. A NaN needs a NaN, an infinity the same infinity, sign included.
  if (std::isnan(reference) || std::isinf(reference)) {
    EXPECT_EQ(std::isnan(engine), std::isnan(reference)) << what << ": " << engine;
    if (!std::isnan(reference)) {
      EXPECT_EQ(engine, reference) << what;
    }
    return;
  }
  EXPECT_NEAR(engine, reference, 0.01) << what;
}

TEST(LoudnessGate, AgreesWithLibebur128WithinAHundredthOfALu) {
  struct Layout {
    int channels;
    bool dual_mono;
  } layouts[] = {{2, false}, {1, false}, {1, true}};
  for (int rate : {44100, 48000, 96000})
    for (const Layout& l : layouts)
      for (const Signal& s : Signals()) {
        // This leaves out the 12 s and 20 s signals at 96 kHz; the 8 s noise still runs.
        if (rate == 96000 && s.seconds > 8) continue;  // the long ones once per rate are enough
        // Built once and given to both meters, as the noise would differ if it were drawn a second
        // time.
        const std::vector<float> x = Make(s.seconds, rate, l.channels, s.sample);
        const LoudnessFigures e = Engine(x, l.channels, rate, l.dual_mono);
        const LoudnessFigures r = Reference(x, l.channels, rate, l.dual_mono);
        const std::string what = std::string(s.name) + ", " + std::to_string(rate) + " Hz, " +
                                 (l.channels == 2 ? "stereo"
                                  : l.dual_mono   ? "dual mono"
                                                  : "mono");
        ExpectClose(e.integrated, r.integrated, what + ", integrated");
        ExpectClose(e.range, r.range, what + ", range");
        ExpectClose(e.max_momentary, r.max_momentary, what + ", max momentary");
        ExpectClose(e.max_short_term, r.max_short_term, what + ", max short-term");
      }
}

}  // namespace
}  // namespace sonbus
