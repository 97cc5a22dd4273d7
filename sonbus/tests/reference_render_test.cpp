// Reference renders: small projects, one per feature of the engine, whose
// output bytes must stay exactly what they were when the checksums below
// were recorded. A change to how the engine is organised or how fast it runs
// must not change a single sample; a change that means to alter the sound
// records new checksums and says why in its commit.
//
// Every project is also rendered with one, two and three threads: the bytes
// never depend on how the work is spread.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "dsp/dsp.h"
#include "render_fixture.h"

namespace sonbus {
namespace {

constexpr int kFrames = 12000;  // 1.5 s at kRate

// FNV-1a, 64 bits, of a file's bytes.
std::uint64_t Checksum(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// A tone with some noise on it, different for every seed.
std::vector<float> Tone(int seed, int channels, float level) {
  std::vector<float> v(static_cast<std::size_t>(kFrames) * channels);
  Random r(static_cast<std::uint64_t>(seed));
  const double hz = 110.0 * (1 + seed % 7);
  for (int i = 0; i < kFrames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i) / kRate;
      const double s = std::sin(2 * M_PI * hz * (c + 1) * t) + 0.3 * (r.Next() - 0.5);
      v[static_cast<std::size_t>(i) * channels + c] = static_cast<float>(level * s);
    }
  return v;
}

void WriteTracks() {
  WriteWav("m1.wav", 1, Tone(1, 1, 0.4f), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  WriteWav("m2.wav", 1, Tone(2, 1, 0.3f), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  WriteWav("s3.wav", 2, Tone(3, 2, 0.3f), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // float, with a few samples that are not numbers
  std::vector<float> f = Tone(4, 1, 0.5f);
  f[100] = NAN;
  f[5000] = INFINITY;
  WriteWav("f4.wav", 1, f, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // shorter than the others, so the longest decides the length
  std::vector<float> s = Tone(5, 2, 0.25f);
  s.resize(s.size() / 2);
  WriteWav("s5.wav", 2, s, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
}

void Tracks() {
  const char* names[] = {"m1.wav", "m2.wav", "s3.wav", "f4.wav", "s5.wav"};
  for (int c = 1; c <= 5; ++c) CopyToCell(NameBuffer[c], names[c - 1]);
}

void SetPoint(int slot, int i, double seconds, float level, float ramp = 0, float shape = 1,
              float offset = 0) {
  IndexActiveArray[i] = 1;
  IndexSec[i] = static_cast<float>(seconds);
  const int cell = TimelineCell(slot, i);
  ChanActive[cell] = 1;
  Volume[cell] = level;
  Ramp[cell] = ramp;
  Shape[cell] = shape;
  Offset[cell] = offset;
}

void Effect(float (&row)[EFFECT_ROW], float a, float b = 0, float c = 0, float d = 0) {
  row[0] = 1;
  row[1] = a;
  row[2] = b;
  row[3] = c;
  row[4] = d;
}

void Envelopes() {
  PanlawStore = 3;
  Pan[1] = -60;
  Pan[3] = 30;
  Pan[5] = 80;
  SetPoint(1, 0, 0.0, -6);
  SetPoint(1, 1, 0.2, -30, 0.4f, 2);
  SetPoint(1, 2, 0.7, 0, 0.3f, 0.5f, 0.05f);
  SetPoint(2, 1, 0.2, -144);
  SetPoint(2, 3, 1.0, -3, 0.25f);
  SetPoint(3, 0, 0.0, -10, 0, 1);
  SetPoint(3, 2, 0.7, 2, 0.5f, 3);
  SetPoint(4, 3, 1.0, -20);
}

void Effects() {
  PanlawStore = 4.5f;
  Effect(Php[1], 200);
  Effect(Plshelf[1], 150, 4, 0.8f);
  Effect(Pband1[1], 900, -6, 2);
  Effect(Pband2[1], 2500, 5, 1);
  Effect(Phshelf[1], 3000, -3, 0.7f);
  Effect(Pcomp[1], -20, 5, 80, 4);
  Effect(Prms[2], -25, 10, 120, 3);
  Effect(Pnlc[2], -18, 40, 5);
  Effect(Plim[3], -9);
  Effect(Pfxg[3], 4);
  Effect(Pband1[5], 400, 6, 1.5f);
  Effect(Pcomp[MASTER_SLOT], -12, 2, 60, 2);
  Effect(Plim[MASTER_SLOT], -1);
  SetPoint(1, 0, 0.3, -4, 0.5f);
}

void Reverbs() {
  Effect(Prev[1], -6);
  Effect(Prev[3], -10);
  Effect(Ptrev[2], -4);
  Effect(Ptrev[5], -12);
  Prtn[0] = -2;
  Prtn[1] = 90;
  Ptrtn[0] = -5;
  Ptrtn[1] = 60;
  Ptrtn[2] = 5;
  Prev_width = 70;
  Prev_position[0] = 20;
  Prev_position[1] = 60;
  Prev_position[2] = 35;
  Prhp[0] = 1;
  Prhp[1] = 180;
  Prlp[0] = 1;
  Prlp[1] = 3000;
  HeadTailArray[1] = 0.5f;
}

void Submixes() {
  PanlawStore = 3;
  SubOn[0] = SubOn[1] = SubOn[2] = 1;
  SubAsn[0][0] = SubAsn[1][0] = 1;  // channels 1 and 2 into submix 1
  SubAsn[1][1] = SubAsn[2][1] = 1;  // 2 and 3 into submix 2
  SubAsn[4][2] = 1;                 // 5 into submix 3, which is muted
  MuteArray[SubmixSlot(3)] = 1;
  MuteArray[4] = 1;  // channel 4 muted
  Effect(Plim[SubmixSlot(1)], -8);
  Effect(Pnlc[SubmixSlot(2)], -15, 25, 3);
  Effect(Phshelf[SubmixSlot(2)], 2000, 3, 0.7f);
  Effect(Prev[SubmixSlot(2)], -8);
  Pan[SubmixSlot(1)] = -40;
  Pan[SubmixSlot(2)] = 55;
  SetPoint(SubmixSlot(1), 0, 0.0, -3);
  SetPoint(SubmixSlot(1), 1, 0.6, -12, 0.3f);
  Effect(Plim[MASTER_SLOT], -2);
}

void Solo() {
  Submixes();
  MuteArray[SubmixSlot(3)] = 0;
  SoloArray[SubmixSlot(2)] = 1;
  SoloArray[4] = 1;
  MuteArray[4] = 1;  // its own solo overrides its mute
}

void Vcas() {
  VcaOn[0] = VcaOn[1] = 1;
  VcaAsn[0][0] = VcaAsn[1][0] = VcaAsn[2][0] = 1;
  VcaAsn[2][1] = VcaAsn[3][1] = 1;
  SetPoint(VcaSlot(1), 0, 0.0, -2);
  SetPoint(VcaSlot(1), 1, 0.5, -20, 0.4f, 1.5f);
  SetPoint(VcaSlot(2), 2, 0.9, 6, 0.2f);
  SetPoint(3, 0, 0.0, -5);
}

void Mono() {
  monoOn = 1;
  PanlawStore = 3;
  Pan[MASTER_SLOT] = 35;
  Pan[2] = -100;
  Effect(Plim[MASTER_SLOT], -4);
  Effect(Php[MASTER_SLOT], 120);
  SetPoint(MASTER_SLOT, 0, 0.0, 2);
  SetPoint(MASTER_SLOT, 1, 0.8, -10, 0.5f, 2);
  Effect(Prev[1], -6);
}

void Dither() {
  OutbitsStore = 16;
  DitherBits = 2;
  Effect(Pfxg[1], 9);  // pushes the mix past full scale: clipping
}

void Preview() {
  PreviewOn = 1;
  PreviewArray[1] = 0.3f;
  PreviewArray[3] = 0.9f;
  XinArray[2] = 450;  // 0.45 s
  XoutArray[1] = 1.1f;
  HeadTailArray[0] = 0.25f;
  HeadTailArray[1] = 0.2f;
  Effect(Plim[2], -10);
  Effect(Prev[2], -3);
}

// Twelve channels with filters and compressors (the five tracks again and
// again), so that the strips run in groups, side by side: a group of eight
// with peak compressors, one that mixes peak and RMS compressors, mono and
// stereo, and a channel with an EQ band more than the others.
void Lanes() {
  const char* names[] = {"m1.wav", "m2.wav", "f4.wav", "m1.wav", "s3.wav", "m2.wav",
                         "m1.wav", "f4.wav", "m2.wav", "s5.wav", "m1.wav", "m2.wav"};
  PanlawStore = 3;
  for (int c = 1; c <= 12; ++c) {
    CopyToCell(NameBuffer[c], names[c - 1]);
    Pan[c] = -90.0f + 15 * c;
    Effect(Php[c], 60.0f + 20 * c);
    if (c == 11 || c == 12)
      Effect(Prms[c], -30.0f + c, 5, 100, 3);
    else
      Effect(Pcomp[c], -32.0f + c, 1.0f + c, 40.0f + 10 * c, 2.0f + c % 4);
  }
  Effect(Pband1[4], 700, 4, 1.2f);
  Effect(Pcomp[12], -20, 3, 90, 6);  // peak before RMS on one channel
  SetPoint(6, 0, 0.0, -4);
  SetPoint(6, 1, 0.5, 3, 0.4f);
}

struct Project {
  const char* name;
  void (*setup)();
  std::uint64_t checksum;
};

const Project kProjects[] = {
    {"plain", [] {}, 0xb1c03dd32cd00844ull},
    {"envelopes", Envelopes, 0xf98a2b4f73cf3bfaull},
    {"effects", Effects, 0x19e27093e5e8d266ull},
    {"reverbs", Reverbs, 0xd21c2f331e28bf46ull},
    {"submixes", Submixes, 0x3f47d0a7af431df6ull},
    {"solo", Solo, 0x2dbd0efbad8b13f7ull},
    {"vcas", Vcas, 0xd384c0be058e8b68ull},
    {"mono", Mono, 0xa6cbbebfb3eb502aull},
    // recorded with the dither drawn from each sample's frame and channel
    {"dither", Dither, 0x1d786ce0840bec89ull},
    {"preview", Preview, 0x785e429606a0a317ull},
    // recorded with the engine before the strips ran in groups
    {"lanes", Lanes, 0x358366a6eda0bde4ull},
};

TEST_F(RenderTest, ReferenceProjectsRenderTheRecordedBytesWithAnyThreadCount) {
  WriteTracks();
  for (const Project& p : kProjects) {
    std::string first;
    for (int threads : {1, 2, 3}) {
      ClearInternalArrays();
      PanlawStore = 0;
      DitherBits = 0;
      CopyToCell(MixName, "out");
      Tracks();
      p.setup();
      RenderOptions o;
      o.block = 1000;
      o.threads = threads;
      std::string error;
      ASSERT_TRUE(RenderMix(o, summary_, error)) << p.name << ": " << error;
      // the bytes as recorded, before mixes carried a broadcast chunk
      const std::string bytes = WithoutBroadcastChunk(FileBytes("out.wav"));
      if (threads == 1) {
        first = bytes;
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%016llx",
                      static_cast<unsigned long long>(Checksum(bytes)));
        EXPECT_EQ(Checksum(bytes), p.checksum) << p.name << " renders as " << hex;
      } else {
        EXPECT_TRUE(bytes == first) << p.name << " with " << threads << " threads";
      }
    }
  }
}

// A loudness target's two passes, the second with gain, the true-peak
// limiter at work, dither, two stems and the meters of what is written:
// the mix's and the stems' bytes as recorded, with one, two and four
// threads (and blocks that do not divide the mix).
TEST_F(RenderTest, ADeliveryRendersTheRecordedBytesWithAnyThreadCount) {
  WriteTracks();
  // the mix, then its stems in the summary's order
  const std::uint64_t recorded[] = {0x51bd8ea00dff4d04ull, 0xc4e293578dd86054ull,
                                    0xa035eb3b611ae11aull, 0x565101a0cb185690ull};
  std::vector<std::string> first;
  for (int threads : {1, 2, 4}) {
    ClearInternalArrays();
    PanlawStore = 0;
    CopyToCell(MixName, "out");
    Tracks();
    Submixes();
    OutbitsStore = 16;
    DitherBits = 1;
    LoudnessOn = 1;
    LoudnessTarget = -9;
    TruePeakCeiling = -2;  // the limiter must work
    StemsOn = 1;
    RenderOptions o;
    o.block = 700;
    o.threads = threads;
    std::string error;
    ASSERT_TRUE(RenderMix(o, summary_, error)) << error;
    EXPECT_TRUE(summary_.limited);
    std::vector<std::string> files{"out.wav"};
    for (const auto& stem : summary_.stems) files.push_back(stem.path);
    ASSERT_EQ(files.size(), std::size(recorded));
    for (std::size_t f = 0; f < files.size(); ++f) {
      const std::string bytes = WithoutBroadcastChunk(FileBytes(files[f]));
      if (threads > 1) {
        EXPECT_TRUE(bytes == first[f]) << files[f] << " with " << threads << " threads";
        continue;
      }
      first.push_back(bytes);
      char hex[24];
      std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(Checksum(bytes)));
      EXPECT_EQ(Checksum(bytes), recorded[f]) << files[f] << " renders as " << hex;
    }
  }
}

}  // namespace
}  // namespace sonbus
