// The two reverbs of the mix: a room reverb (early reflections from the
// room's geometry, Freeverb-style combs and all-passes for the tail) and a
// tap reverb (a multi-tap delay across the room with gentle feedback).
#pragma once

#include <vector>

#include "dsp/dsp.h"

namespace sonbus {

constexpr double SPEED_OF_SOUND_FT = 1125.0;  // feet per second

struct ReverbSettings {
  double room_ft = 150;               // room length, feet
  double width = 50;                  // stereo width 0..100
  double position[3] = {37, 39, 43};  // front/back, left/right, floor/ceiling, 0..100
  bool hp_on = false, lp_on = false;
  double hp_hz = 150, lp_hz = 7000;
  double return_db = 0;
};

// One tap of a delay line: its delay in samples and its left and right gains.
struct DelayTap {
  int delay;
  float gl, gr;
};

class RoomReverb {
 public:
  void Setup(double fs, const ReverbSettings& s);
  // Reads a stereo send and writes the stereo return (overwrites out).
  void Process(const float* in_l, const float* in_r, float* out_l, float* out_r, int n);
  // Forgets everything heard: the room falls silent.
  void Reset();
  // Decay time (s to fall 60 dB) chosen for the room length.
  static double DecaySeconds(double room_ft);

 private:
  struct Comb {
    std::vector<float> buf;
    int pos = 0;
    float store = 0, feedback = 0;
  };
  struct Allpass {
    std::vector<float> buf;
    int pos = 0;
  };
  static constexpr int EARLY_STRETCH = 256;
  void Early(const float* in_l, const float* in_r, float* er_l, float* er_r, int n);
  void EarlyStretch(const float* in_l, const float* in_r, float* er_l, float* er_r, float* x,
                    int m);
  void Late(int side, const float* x, float* out, int m);
  static void AllpassRun(Allpass& a, float* out, int m);
  std::vector<float> pre_;  // mono input history for reflections and pre-delay
  int pre_pos_ = 0, late_delay_ = 0;
  int shortest_ = 1;                // samples of the shortest comb or all-pass line
  std::vector<float> x_, late_[2];  // the combs' input, the late part of each side
  std::vector<DelayTap> taps_;
  Comb combs_[2][8];
  Allpass allpasses_[2][4];
  float damp_ = 0.25f, w1_ = 1, w2_ = 0, gain_ = 1;
  bool hp_on_ = false, lp_on_ = false;
  Biquad hp_, lp_;
};

class TapReverb {
 public:
  // room length in feet, taps 1..11, return level dB.
  void Setup(double fs, double room_ft, int taps, double return_db);
  void Process(const float* in_l, const float* in_r, float* out_l, float* out_r, int n);
  // Forgets everything heard.
  void Reset();
  static constexpr float FEEDBACK = 0.3f;
  static constexpr float TAP_DECAY = 0.75f;  // each tap this much quieter

 private:
  std::vector<float> line_;
  int pos_ = 0, last_delay_ = 1;
  std::vector<DelayTap> taps_;
  float gain_ = 1, last_ = 0;
};

}  // namespace sonbus
