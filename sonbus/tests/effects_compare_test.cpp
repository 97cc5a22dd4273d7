// The engine's effect chains, run side by side in groups as the strips run
// them, against the reference forms of the effects (dsp_reference.h: one
// stage at a time, sample by sample): for every kind of effect, and for the
// benchmark's heaviest project, every sample within -120 dBFS of the
// reference's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "console/chain.h"
#include "dsp/truepeak.h"
#include "dsp_reference.h"
#include "model/model.h"

namespace sonbus {
namespace {

constexpr double kTolerance = 1e-6;  // -120 dBFS

// The reference form of EffectChain: the same stages in the same order.
struct ReferenceChain {
  std::vector<reference::Biquad> eq;
  std::vector<reference::Compressor> comps;
  std::vector<reference::LookAheadGain> look;
  float gain = 1.0f;

  void Setup(int slot, double fs) {
    auto on = [](const float* row) { return row[0] == 1.0f; };
    auto add_eq = [&](BiquadKind kind, double hz, double db, double q) {
      reference::Biquad b;
      b.c = DesignBiquad(kind, fs, hz, db, q);
      eq.push_back(b);
    };
    if (on(Php[slot])) add_eq(BiquadKind::HighPass, Php[slot][1], 0, 0.70710678);
    const float* shelves[] = {Plshelf[slot], Pband1[slot], Pband2[slot], Phshelf[slot]};
    const BiquadKind kinds[] = {BiquadKind::LowShelf, BiquadKind::Peaking, BiquadKind::Peaking,
                                BiquadKind::HighShelf};
    for (int k = 0; k < 4; ++k)
      if (on(shelves[k])) add_eq(kinds[k], shelves[k][1], shelves[k][2], shelves[k][3]);
    const float* dyn[] = {Pcomp[slot], Prms[slot]};
    for (int k = 0; k < 2; ++k)
      if (on(dyn[k])) {
        comps.emplace_back();
        comps.back().Setup(fs, dyn[k][1], dyn[k][2], dyn[k][3], dyn[k][4], k == 1);
      }
    if (on(Pnlc[slot])) {
      look.emplace_back();
      look.back().SetupPeakWindow(fs, Pnlc[slot][1], static_cast<int>(Pnlc[slot][2]),
                                  Pnlc[slot][3]);
    }
    if (on(Plim[slot])) {
      look.emplace_back();
      look.back().SetupLimiter(fs, Plim[slot][1]);
    }
    if (on(Pfxg[slot])) gain = static_cast<float>(DbToGain(Pfxg[slot][1]));
    right = eq;
  }

  void Process(float* const* ch, int nch, int n) {
    RunFilters(ch, nch, n);
    for (auto& c : comps) c.Process(ch, nch, n);
    for (auto& l : look) l.Process(ch, nch, n);
    if (gain != 1.0f)
      for (int c = 0; c < nch; ++c)
        for (int i = 0; i < n; ++i) ch[c][i] *= gain;
  }

 private:
  void RunFilters(float* const* ch, int nch, int n) {
    for (std::size_t j = 0; j < eq.size(); ++j) {
      eq[j].Process(ch[0], n);
      if (nch > 1) right[j].Process(ch[1], n);
    }
  }
  // the filters of the right channel: a state of their own
  std::vector<reference::Biquad> right;
};

// Noise and two tones, with loud bursts (past full scale, for the
// limiters) and silent stretches, different for every seed.
std::vector<float> Signal(int seed, double fs, int frames) {
  std::vector<float> x(frames);
  Random r(static_cast<std::uint64_t>(seed) * 7919 + 1);
  const double f1 = 60.0 + 37.0 * seed, f2 = 900.0 + 211.0 * seed;
  for (int i = 0; i < frames; ++i) {
    const double t = i / fs;
    const int part = static_cast<int>(t * 5 + seed) % 6;
    const double level = part == 0 ? 0.0 : part == 3 ? 2.5 : part == 4 ? 0.02 : 0.4;
    x[i] = static_cast<float>(level * (0.5 * std::sin(2 * M_PI * f1 * t) +
                                       0.3 * std::sin(2 * M_PI * f2 * t) + 0.4 * (r.Next() - 0.5)));
  }
  return x;
}

enum class Layout { Mixed, Mono, Stereo };

struct Case {
  const char* name;
  double fs;
  int chains;
  // the effect rows of slot s (1-based), the k-th chain of the case
  std::function<void(int s)> setup;
  // mixed: every fourth chain stereo (so no group fills eight lanes)
  Layout layout = Layout::Mixed;
};

int Channels(Layout layout, int k) {
  if (layout == Layout::Mixed) return k % 4 == 2 ? 2 : 1;
  return layout == Layout::Stereo ? 2 : 1;
}

void Row(float (&row)[EFFECT_ROW], float a, float b = 0, float c = 0, float d = 0) {
  row[0] = 1, row[1] = a, row[2] = b, row[3] = c, row[4] = d;
}

// Every benchmark channel's chain (workload c), with its parameters spread.
void EveryEffect(int s) {
  Row(Php[s], 60.0f + s % 40);
  Row(Pcomp[s], -24.0f + s % 6, 5, 120, 3);
  Row(Prms[s], -22, 20, 250, 2);
  Row(Pnlc[s], -14, 100.0f + (s * 37) % 900, 2.5f);
  Row(Plim[s], -3);
  Row(Pband1[s], 300.0f + s * 5, -3, 1.2f);
  Row(Pband2[s], 1500.0f + s * 40, 2.5f, 1.5f);
  Row(Phshelf[s], 9000, -2, 0.7f);
  Row(Plshelf[s], 120, 3, 0.7f);
  Row(Pfxg[s], 1.5f);
}

const Case kCases[] = {
    {"high pass", 44100, 11, [](int s) { Row(Php[s], 40.0f + 30 * s); }},
    {"low shelf", 48000, 11,
     [](int s) { Row(Plshelf[s], 50.0f + 20 * s, 6 - s, 0.5f + s * 0.3f); }},
    {"peaking bands", 96000, 11,
     [](int s) {
       Row(Pband1[s], 100.0f + 80 * s, -9 + s, 0.3f + 0.4f * s);
       Row(Pband2[s], 1000.0f + 1200 * s, 4, 2);
     }},
    {"high shelf", 44100, 11, [](int s) { Row(Phshelf[s], 4000.0f + 900 * s, -6 + s, 0.7f); }},
    {"peak compressor", 48000, 11,
     [](int s) { Row(Pcomp[s], -30.0f + 2 * s, 0.1f + 4 * s, 10.0f + 90 * s, 1.1f + 0.25f * s); }},
    {"rms compressor", 44100, 11,
     [](int s) { Row(Prms[s], -28.0f + 2 * s, 1.0f + 15 * s, 20.0f + 80 * s, 1.5f + 0.2f * s); }},
    {"non-linear compressor", 48000, 11,
     [](int s) { Row(Pnlc[s], -26.0f + 2 * s, 10.0f + 170 * s, 1.1f + 0.6f * s); }},
    {"limiter", 44100, 11, [](int s) { Row(Plim[s], -0.5f - 1.5f * s); }},
    {"limiter at 96 kHz", 96000, 9, [](int s) { Row(Plim[s], -1.0f * s); }},
    {"non-linear compressor and limiter", 44100, 10,
     [](int s) {
       Row(Pnlc[s], -20, 10.0f + 7 * s, 4);
       if (s % 3 != 0) Row(Plim[s], -6);
     }},
    {"effects gain", 44100, 3, [](int s) { Row(Pfxg[s], -15.0f + 10 * s); }},
    {"every effect, mono and stereo", 48000, 17, EveryEffect},
    // all filters of a lane in one pass: groups of eight lanes
    {"every effect, as the benchmark's mono channels", 48000, 16, EveryEffect, Layout::Mono},
    {"three and five filters, stereo", 44100, 12,
     [](int s) {
       Row(Php[s], 40.0f + 20 * s);
       Row(Pband1[s], 200.0f + 50 * s, 4, 1);
       Row(Phshelf[s], 6000, -3, 0.7f);
       // the second group of chains (four stereo, eight lanes) has five
       if (s > 8) Row(Pband2[s], 3000, -2, 2), Row(Plshelf[s], 80, 2, 0.7f);
     },
     Layout::Stereo},
    {"the benchmark's submixes and master", 48000, 9,
     [](int s) {
       if (s == 9) return Row(Plim[s], -1);
       Row(Pcomp[s], -18, 10, 150, 2);
       Row(Plim[s], -2);
     }},
};

// Runs the case's chains through the engine in groups (ProcessLanes) and
// through the reference one by one, blocks of several lengths; returns the
// largest difference of any sample.
double LargestDifference(const Case& c, int seconds_tenths) {
  ClearInternalArrays();
  const int frames = static_cast<int>(c.fs * seconds_tenths / 10);
  std::vector<EffectChain> engine(c.chains);
  std::vector<ReferenceChain> ref(c.chains);
  std::vector<int> nch(c.chains);
  std::vector<std::vector<std::vector<float>>> a(c.chains), b(c.chains);
  for (int k = 0; k < c.chains; ++k) {
    const int s = k + 1;
    c.setup(s);
    nch[k] = Channels(c.layout, k);
    engine[k].Setup(s, c.fs, nch[k]);
    ref[k].Setup(s, c.fs);
    for (int ch = 0; ch < nch[k]; ++ch) a[k].push_back(Signal(s * 2 + ch, c.fs, frames));
    b[k] = a[k];
  }
  const int blocks[] = {1000, 37, 4096, 1, 512, 2};
  double worst = 0;
  for (int at = 0, j = 0; at < frames; ++j) {
    const int n = std::min(blocks[j % 6], frames - at);
    std::vector<EffectChain*> chains;
    std::vector<std::vector<float*>> pa(c.chains), pb(c.chains);
    std::vector<float* const*> ptrs;
    for (int k = 0; k < c.chains; ++k) {
      for (int ch = 0; ch < nch[k]; ++ch) {
        pa[k].push_back(a[k][ch].data() + at);
        pb[k].push_back(b[k][ch].data() + at);
      }
      chains.push_back(&engine[k]);
      ptrs.push_back(pa[k].data());
      ref[k].Process(pb[k].data(), nch[k], n);
    }
    EffectChain::ProcessLanes(chains.data(), ptrs.data(), c.chains, n);
    for (int k = 0; k < c.chains; ++k)
      for (int ch = 0; ch < nch[k]; ++ch)
        for (int i = 0; i < n; ++i)
          worst = std::max(worst, std::fabs(static_cast<double>(pa[k][ch][i]) - pb[k][ch][i]));
    at += n;
  }
  ClearInternalArrays();
  return worst;
}

TEST(EffectsAgainstReference, EveryKindOfEffectWithinMinus120Dbfs) {
  for (const Case& c : kCases) {
    const double worst = LargestDifference(c, 12);
    EXPECT_LT(worst, kTolerance) << c.name << ": " << 20 * std::log10(worst) << " dBFS";
    // So far every faster form keeps the very samples; one that rounds
    // differently (within the tolerance above) drops this line and says
    // so where it records new reference checksums.
    EXPECT_EQ(worst, 0.0) << c.name << ": " << 20 * std::log10(worst) << " dBFS";
  }
}

// The benchmark's channel chains over a few seconds: look-ahead windows,
// release tails and compressor states that only long runs reach.
TEST(EffectsAgainstReference, TheBenchmarksChannelsOverSecondsWithinMinus120Dbfs) {
  const double worst = LargestDifference(kCases[12], 40);
  EXPECT_LT(worst, kTolerance) << 20 * std::log10(worst) << " dBFS";
}

// Eight mono chains whose filters run in one pass, one of them with an EQ
// band that overflows: that chain's stage is named and its output mended,
// the other chains keep the reference's samples.
TEST(EffectsAgainstReference, AFilterThatOverflowsInSeriesIsNamedAndTheOthersUntouched) {
  ClearInternalArrays();
  constexpr int kFrames = 4000;
  std::vector<EffectChain> engine(8);
  std::vector<ReferenceChain> ref(8);
  std::vector<std::vector<float>> a(8), b(8);
  std::vector<float*> pa(8), pb(8);
  std::vector<float* const*> ptrs(8);
  std::vector<EffectChain*> chains(8);
  for (int k = 0; k < 8; ++k) {
    const int s = k + 1;
    Row(Php[s], 80);
    Row(Pband1[s], 500, k == 4 ? 20000.0f : 3.0f, 1);
    Row(Phshelf[s], 5000, -2, 0.7f);
    engine[k].Setup(s, 44100, 1);
    ref[k].Setup(s, 44100);
    a[k] = b[k] = Signal(s, 44100, kFrames);
    pa[k] = a[k].data(), pb[k] = b[k].data();
    ptrs[k] = &pa[k], chains[k] = &engine[k];
  }
  EffectChain::ProcessLanes(chains.data(), ptrs.data(), 8, kFrames);
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    if (k == 4) {
      EXPECT_GE(engine[k].Overflows(), 1);
      ASSERT_NE(engine[k].FirstOverflow(), nullptr);
      EXPECT_STREQ(engine[k].FirstOverflow(), "EQ band 1");
      EXPECT_TRUE(AllFinite(a[k].data(), kFrames));
      continue;
    }
    ref[k].Process(&pb[k], 1, kFrames);
    EXPECT_EQ(engine[k].Overflows(), 0);
    EXPECT_TRUE(a[k] == b[k]);
  }
  ClearInternalArrays();
}

// The true-peak meter, its points worked out many frames at a time,
// against the points one at a time (each from its 24 taps in order), on
// blocks of odd lengths: the very same peak.
TEST(EffectsAgainstReference, TruePeakMeterFindsTheSamePeakAsPointByPoint) {
  float h[TRUE_PEAK_PHASES - 1][TRUE_PEAK_TAPS];
  TruePeakTaps(h);
  for (int seed = 1; seed <= 4; ++seed) {
    std::vector<float> x = Signal(seed, 48000, 30000);  // mono: bursts past full scale
    // the reference: history of zeros, then the signal, then zeros after
    std::vector<float> e(TRUE_PEAK_TAPS - 1, 0.0f);
    e.insert(e.end(), x.begin(), x.end());
    e.insert(e.end(), TRUE_PEAK_TAPS, 0.0f);
    double want = 0;
    for (std::size_t i = 0; i + TRUE_PEAK_TAPS <= e.size(); ++i) {
      want = std::max(want, static_cast<double>(std::fabs(e[i + TRUE_PEAK_TAPS / 2 - 1])));
      for (int p = 0; p < TRUE_PEAK_PHASES - 1; ++p) {
        float y = 0;
        for (int k = 0; k < TRUE_PEAK_TAPS; ++k) y += e[i + k] * h[p][k];
        want = std::max(want, static_cast<double>(std::fabs(y)));
      }
    }
    TruePeakMeter m(1);
    const int blocks[] = {1000, 37, 4096, 1, 63, 65};
    for (int at = 0, j = 0; at < static_cast<int>(x.size()); ++j) {
      const int n = std::min(blocks[j % 6], static_cast<int>(x.size()) - at);
      m.Add(x.data() + at, n);
      at += n;
    }
    m.Flush();
    EXPECT_EQ(m.Peak(), want) << seed;
  }
}

}  // namespace
}  // namespace sonbus
