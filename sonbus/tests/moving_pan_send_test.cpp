// Pans and reverb sends that move over time: known answers for a pan sweep
// through every pan law, a send ramp whose reverb return rises as the send's
// gain, a send step that is heard at its time, and the same bytes from any
// number of threads.
#include <cmath>
#include <cstdint>

#include "dsp/dsp.h"
#include "project/checks.h"
#include "render_fixture.h"

namespace sonbus {
namespace {

class MovingPanSend : public RenderTest {
 protected:
  // A point of param at stored index i, at the given time.
  void At(PointParam param, int slot, int i, double seconds, float value, float ramp = 0) {
    IndexActiveArray[i] = 1;
    IndexSec[i] = static_cast<float>(seconds);
    const PointTables t = TablesOf(param);
    const int cell = TimelineCell(slot, i);
    t.active[cell] = 1;
    t.value[cell] = value;
    t.ramp[cell] = ramp;
  }
  bool RenderWith(int threads) {
    RenderOptions o;
    o.block = 1000;
    o.threads = threads;
    std::string error;
    const bool ok = RenderMix(o, summary_, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
};

std::vector<float> Noise(int frames, std::uint32_t seed) {
  std::vector<float> v(frames);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>((seed >> 8) / 16777216.0 - 0.5) * 0.5f;
  }
  return v;
}

// Mean energy of samples [a, b) of both sides, in dB.
double EnergyDb(const Wav& w, long long a, long long b) {
  double e = 0;
  for (long long i = a; i < b; ++i) e += w.At(i, 0) * w.At(i, 0) + w.At(i, 1) * w.At(i, 1);
  return 10 * std::log10(e / static_cast<double>(b - a) + 1e-300);
}

long long FirstSound(const Wav& w) {
  for (long long i = 0; i < w.info.frames; ++i)
    if (w.At(i, 0) != 0 || w.At(i, 1) != 0) return i;
  return -1;
}

// A mono DC track panned from -100 to +100 over 2 s: every 0.25 s each side
// is the DC times the pan law's gain at the pan interpolated there, for
// each law; the same bytes with one, two and three threads.
TEST_F(MovingPanSend, PanSweepGivesThePanLawsGainsForEveryLaw) {
  const float dc = 0.5f;
  WriteWav("dc.wav", 1, Constant(dc, 3 * kRate));
  Track(1, "dc.wav");
  At(PointParam::Pan, 1, 0, 0, -100);
  At(PointParam::Pan, 1, 1, 0, 100, 2);
  for (int law = 0; law <= 6; ++law) {
    SCOPED_TRACE("pan law " + std::to_string(law));
    PanlawStore = static_cast<float>(law);
    ASSERT_TRUE(RenderWith(1));
    const Wav w = Out();
    const std::string bytes = FileBytes("out.wav");
    for (int k = 0; k <= 10; ++k) {
      const double t = 0.25 * k;
      const double pan = std::min(100.0, -100 + 100 * t);
      float gl, gr;
      PanGains(pan, law, gl, gr);
      const long long frame = static_cast<long long>(t * kRate);
      EXPECT_NEAR(w.At(frame, 0), dc * gl, 2e-7) << "left at " << t << " s";
      EXPECT_NEAR(w.At(frame, 1), dc * gr, 2e-7) << "right at " << t << " s";
    }
    for (int threads : {2, 3}) {
      ASSERT_TRUE(RenderWith(threads));
      EXPECT_EQ(FileBytes("out.wav"), bytes) << threads << " threads";
    }
  }
}

// A send ramp from -144 to 0 dB over 4 s: the reverb's return (its stem)
// rises as the send's gain, and once the send holds 0 dB the return is
// that of a static send at 0 dB.
TEST_F(MovingPanSend, SendRampRaisesTheReturnAsTheSendsGain) {
  WriteWav("n.wav", 1, Noise(7 * kRate, 7));
  Track(1, "n.wav");
  StemsOn = 1;
  At(PointParam::Send1, 1, 0, 0, -144);
  At(PointParam::Send1, 1, 1, 0, 0, 4);
  ASSERT_TRUE(RenderWith(2));
  const Wav ramp = ReadWav("out - Reverb.wav");
  ASSERT_GT(ramp.info.frames, 0);
  // Energy of half-second windows minus the send's level at their middle:
  // the same all along the upper part of the ramp.
  double lowest = 1e9, highest = -1e9, last = -1e9;
  for (double t0 = 1.5; t0 < 3.9; t0 += 0.5) {
    const double e = EnergyDb(ramp, static_cast<long long>(t0 * kRate),
                              static_cast<long long>((t0 + 0.5) * kRate));
    EXPECT_GT(e, last) << "the return rises at " << t0 << " s";
    last = e;
    const double send_db = -144 + 36 * (t0 + 0.25);
    lowest = std::min(lowest, e - send_db);
    highest = std::max(highest, e - send_db);
  }
  EXPECT_LT(highest - lowest, 1.0) << "the return follows the send's gain";
  const double late_ramp = EnergyDb(ramp, 5 * kRate, 7 * kRate);

  ClearInternalArrays();
  PanlawStore = 0;
  DitherBits = 0;
  CopyToCell(MixName, "out");
  Track(1, "n.wav");
  StemsOn = 1;
  Prev[1][0] = 1;
  Prev[1][1] = 0;
  ASSERT_TRUE(RenderWith(2));
  const Wav fixed = ReadWav("out - Reverb.wav");
  EXPECT_NEAR(late_ramp, EnergyDb(fixed, 5 * kRate, 7 * kRate), 0.05);
}

// A send that steps from silence to 0 dB at 3 s feeds the reverb from 3 s
// on: its return starts where that of the same noise starting at 3 s into a
// static send starts (within the step's smoothing), and matches it after.
TEST_F(MovingPanSend, SendStepAtThreeSecondsIsHeardAtThreeSeconds) {
  std::vector<float> noise = Noise(5 * kRate, 11);
  WriteWav("n.wav", 1, noise);
  std::fill(noise.begin(), noise.begin() + 3 * kRate, 0.0f);
  WriteWav("late.wav", 1, noise);
  StemsOn = 1;
  Track(1, "n.wav");
  At(PointParam::Send1, 1, 0, 0, -144);
  At(PointParam::Send1, 1, 1, 3, 0);
  ASSERT_TRUE(RenderWith(1));
  const Wav step = ReadWav("out - Reverb.wav");
  Track(1, "late.wav");
  Send1Active[TimelineCell(1, 0)] = 0;
  Send1Active[TimelineCell(1, 1)] = 0;
  Prev[1][0] = 1;
  ASSERT_TRUE(RenderWith(1));
  const Wav late = ReadWav("out - Reverb.wav");
  const long long a = FirstSound(step), b = FirstSound(late);
  ASSERT_GE(b, 3 * kRate);
  EXPECT_GE(a, b);
  EXPECT_LE(a, b + 16) << "the step is heard at 3 s";
  EXPECT_NEAR(EnergyDb(step, 3.5 * kRate, 5 * kRate), EnergyDb(late, 3.5 * kRate, 5 * kRate), 0.05);
}

// A moving pan on a stereo track balances it, and a moving pan and sends
// on a submix act on the submix's sum.
TEST_F(MovingPanSend, StereoTracksAndSubmixesBalance) {
  std::vector<float> stereo;
  for (int i = 0; i < 2 * kRate; ++i) {
    stereo.push_back(0.25f);
    stereo.push_back(0.5f);
  }
  WriteWav("s.wav", 2, stereo);
  Track(1, "s.wav");
  PanlawStore = 3;
  At(PointParam::Pan, 1, 0, 0, 0);
  At(PointParam::Pan, 1, 1, 1, -60);
  ASSERT_TRUE(RenderWith(1));
  Wav w = Out();
  float gl, gr;
  BalanceGains(-60, 3, gl, gr);
  EXPECT_NEAR(w.At(kRate / 2, 0), 0.25f, 2e-7);
  EXPECT_NEAR(w.At(kRate / 2, 1), 0.5f, 2e-7);
  EXPECT_NEAR(w.At(kRate + 100, 0), 0.25f * gl, 2e-7);
  EXPECT_NEAR(w.At(kRate + 100, 1), 0.5f * gr, 2e-7);

  PanActive[TimelineCell(1, 0)] = PanActive[TimelineCell(1, 1)] = 0;
  SubAsn[0][1] = 1;
  SubOn[1] = 1;
  At(PointParam::Pan, SubmixSlot(2), 0, 0, 40);
  ASSERT_TRUE(RenderWith(1));
  w = Out();
  BalanceGains(40, 3, gl, gr);
  EXPECT_NEAR(w.At(kRate, 0), 0.25f * gl, 2e-7);
  EXPECT_NEAR(w.At(kRate, 1), 0.5f * gr, 2e-7);
}

// A damaged file's send point above 0 dB is refused like a static send
// above it, naming its line; a pan point beyond 100 is held there.
TEST_F(MovingPanSend, PointsBeyondTheirRangeAreRefusedOrHeld) {
  At(PointParam::Pan, 1, 0, 0, 150);
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_TRUE(CheckProjectValues(warnings, error)) << error;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("faders.txt: pp 1 (time index 1): pan 150", 0), 0u) << warnings[0];
  EXPECT_EQ(PanPoint[TimelineCell(1, 0)], 100);
  At(PointParam::Send2, SubmixSlot(3), 0, 0, 3);
  EXPECT_FALSE(CheckProjectValues(warnings, error));
  EXPECT_EQ(error.rfind("faders.txt: sp G 3 2 (time index 1): tap reverb send level 3 dB", 0), 0u)
      << error;
}

}  // namespace
}  // namespace sonbus
