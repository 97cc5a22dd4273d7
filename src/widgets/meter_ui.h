// A strip's level meter with its peak hold and clip light (see meters.h
// for what feeds it): a bar from -60 to +6 dBFS, green, yellow from -6 dB,
// red above full scale, the hold a line, the light a square at its end; a
// click clears the hold and the light. With a loudness figure (a small
// meter, the light a strip at its end), the master's momentary loudness
// stands over the bar while it plays.
#pragma once

#include <FL/Fl_Widget.H>

class LevelMeter : public Fl_Widget {
 public:
  // loudness: the momentary loudness is written in the meter's right part.
  LevelMeter(int x, int y, int w, int h, bool loudness = false);
  ~LevelMeter() override;
  LevelMeter(const LevelMeter&) = delete;
  LevelMeter& operator=(const LevelMeter&) = delete;
  // The slot the meter shows; -1: none (drawn empty).
  void slot(int s);
  int slot() const { return slot_; }
  void draw() override;
  int handle(int event) override;

 private:
  void DrawBar(int bx, int bw, double now);
  int slot_ = -1;
  bool loudness_;
};

// New levels came: the meters on screen are drawn again about 30 times a
// second for as long as they move.
void MetersChanged();
