// The Timeline's toolbar: its groups of controls (the VCA levels, the
// transport, the views, snapping) wrap onto as many rows as the window's
// width needs, so that every control stays whole at the smallest size.
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Toggle_Button.H>

#include <algorithm>
#include <vector>

#include "timeline/gestures_ui.h"
#include "timeline/timeline.h"
#include "timeline/timeline_ui.h"
#include "widgets/meter_ui.h"

namespace {

constexpr int ROW_H = 24, TOP = 4, CONTROL_H = 20;
constexpr int FIRST_LEFT = 46, LEFT = 8, GAP = 6;

struct Item {
  Fl_Widget* widget;
  int dx, width;
};

// The groups, each kept on one row.
std::vector<std::vector<Item>> Groups() {
  return {
      {{TimelineWithVcas, 0, 220}},
      {{TimelinePlay, 0, 60}, {TimelineDevice, 105, 120}, {TimelinePlayAfterMix, 235, 105}},
      {{TimelineLanes, 0, 50}, {TimelineFit, 52, 32}, {TimelineLaneHeight, 86, 72}},
      {{TimelineSnap, 0, 40}, {TimelineGrid, 42, 56}},
  };
}

int GroupWidth(const std::vector<Item>& g) {
  int w = 0;
  for (const Item& i : g) w = std::max(w, i.dx + i.width);
  return w;
}

class TimelineFrame : public Fl_Double_Window {
 public:
  TimelineFrame(int w, int h, const char* title) : Fl_Double_Window(w, h, title) {}
  void resize(int x, int y, int w, int h) override {
    Fl_Double_Window::resize(x, y, w, h);
    LayOutTimelineToolbar(w, h);
  }
};

}  // namespace

Fl_Double_Window* NewTimelineFrame(int w, int h, const char* title) {
  return new TimelineFrame(w, h, title);
}

int LayOutTimelineToolbar(int w, int h) {
  const std::vector<std::vector<Item>> groups = Groups();
  std::vector<int> widths;
  for (const auto& g : groups) widths.push_back(GroupWidth(g));
  const std::vector<ToolbarPlace> places = WrapToolbar(widths, FIRST_LEFT, LEFT, GAP, w - 4);
  int rows = 1;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    rows = std::max(rows, places[k].row + 1);
    for (const Item& i : groups[k])
      if (i.widget)
        i.widget->resize(places[k].x + i.dx, TOP + places[k].row * ROW_H, i.width, CONTROL_H);
  }
  if (TimelineMasterMeter) TimelineMasterMeter->resize(2, TOP, FIRST_LEFT - 4, CONTROL_H);
  const int top = TOP + rows * ROW_H;
  PlaceTimelineView(top, w, h);
  return top;
}
