// Full redraw of the Timeline window on the full project (all 512 indices
// and 144 points active with offset, ramp and shape, every channel routed to
// every VCA): 13 curves, index lines, grid, legend, into an offscreen buffer
// of the window's size. Needs an X display (scripts/measure.sh runs it under
// Xvfb); each iteration waits until the X server has drawn everything.
#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "model/model.h"
#include "app/app.h"
#include "faders/faders.h"
#include "support/sample_projects.h"
#include "timeline/timeline.h"

namespace {

void BM_TimelineFullRedraw(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) {
    state.SkipWithError("needs an X display (run it under Xvfb, as scripts/measure.sh does)");
    return;
  }
  fl_open_display();
  if (!TimelineWindow) BuildAllWindows(false);
  MakeFullProject();
  Bank->value(1);
  TimeIndex->value(200);
  TimelineWithVcas->value(state.range(0) != 0);

  const int w = 900, h = 372;  // the view in a window of 900 x 400
  Fl_Offscreen buffer = fl_create_offscreen(w, h);
  unsigned char pixel[3];
  fl_begin_offscreen(buffer);
  for (auto _ : state) {
    DrawTimelineForBenchmark(w, h);
    // Reading a pixel back waits for the server to finish the drawing.
    fl_read_image(pixel, w / 2, h / 2, 1, 1);
    benchmark::DoNotOptimize(pixel);
  }
  fl_end_offscreen();
  fl_delete_offscreen(buffer);
  TimelineWithVcas->value(0);
}

BENCHMARK(BM_TimelineFullRedraw)->Arg(0)->Arg(1)->ArgName("vcas")->Unit(benchmark::kMillisecond);

}  // namespace
