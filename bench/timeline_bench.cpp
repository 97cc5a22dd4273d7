// Full redraw of the Timeline window on the full project (all 512 indices
// and 144 points active with offset, ramp and shape, every channel routed to
// every VCA): 13 curves, index lines, grid, legend, into an offscreen buffer
// of the window's size. Needs an X display (scripts/measure.sh runs it under
// Xvfb); each iteration waits until the X server has drawn everything.
#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Toggle_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/control_ui.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "support/sample_projects.h"
#include "timeline/timeline.h"
#include "timeline/timeline_ui.h"
#include "widgets/widgets_ui.h"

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

// What the Timeline's watch adds to every event while the window is shown:
// the check after an event that changed nothing it draws, and after a level
// edit (the check finds it and takes the new tables in). Needs no display.
void BM_TimelineWatchNoChange(benchmark::State& state) {
  if (!TimelineWindow) BuildAllWindows(false);
  MakeFullProject();
  TimelineChanged();
  for (auto _ : state) benchmark::DoNotOptimize(TimelineChanged());
}

void BM_TimelineWatchLevelEdit(benchmark::State& state) {
  if (!TimelineWindow) BuildAllWindows(false);
  MakeFullProject();
  TimelineChanged();
  const int cell = TimelineCell(13, 4);
  float level = -6;
  for (auto _ : state) {
    Volume[cell] = level;
    level = level < -100 ? -6 : level - 0.1f;
    benchmark::DoNotOptimize(TimelineChanged());
  }
}

BENCHMARK(BM_TimelineWatchNoChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelineWatchLevelEdit)->Unit(benchmark::kMicrosecond);

// The Lanes view of the full project with every lane's waveform ready: ten
// channels on a track as long as the project (44.1 kHz 24-bit stereo), the
// master on its rendered mix, the submix and VCA lanes without audio; all
// 13 lanes in view (a window tall enough for them at the small height), in
// a folder of its own with its own cache folder.
std::string g_lanes_folder;
void RemoveLanesFolder() {
  const int status = std::system(("rm -rf " + g_lanes_folder).c_str());
  static_cast<void>(status);  // nothing to do about a folder left in /tmp
}

bool MakeLanesFolder() {
  char folder[] = "/tmp/faderwerk-lanes-bench-XXXXXX";
  if (!::mkdtemp(folder)) return false;
  g_lanes_folder = folder;
  std::atexit(RemoveLanesFolder);
  const std::string track = g_lanes_folder + "/track.wav";
  SF_INFO info = SF_INFO();
  info.channels = 2;
  info.samplerate = 44100;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* sf = sf_open(track.c_str(), SFM_WRITE, &info);
  if (!sf) return false;
  std::vector<float> block(2 * 4410);
  unsigned x = 7;
  for (int k = 0; k < 260 * 10; ++k) {  // 260 s: past the last index
    for (std::size_t i = 0; i < block.size(); ++i) {
      x = x * 1103515245u + 12345u;
      const float env = 0.2f + 0.8f * static_cast<float>((k * 37) % 100) / 100;
      block[i] = env * (static_cast<float>((x >> 9) & 0xffff) / 65536.0f - 0.5f);
    }
    sf_writef_float(sf, block.data(), 4410);
  }
  sf_close(sf);
  // The mix: the same audio, newer than any project file (there are none).
  return ::symlink(track.c_str(), (g_lanes_folder + "/Full Mix.wav").c_str()) == 0;
}

void BM_TimelineLanesRedraw(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) {
    state.SkipWithError("needs an X display (run it under Xvfb, as scripts/measure.sh does)");
    return;
  }
  if (g_lanes_folder.empty() && !MakeLanesFolder()) {
    state.SkipWithError("cannot write the tracks");
    return;
  }
  char old_dir[4096];
  if (!::getcwd(old_dir, sizeof old_dir) || ::chdir(g_lanes_folder.c_str()) != 0) {
    state.SkipWithError("cannot enter the folder");
    return;
  }
  ::setenv("XDG_CACHE_HOME", (g_lanes_folder + "/cache").c_str(), 1);
  fl_open_display();
  if (!TimelineWindow) BuildAllWindows(false);
  MakeFullProject();
  for (int c = 1; c <= NUM_CHANNELS; ++c) CopyToCell(NameBuffer[c], "track.wav");
  Bank->value(1);
  TimeIndex->value(200);
  TimelineWithVcas->value(0);
  TimelineLanes->value(1);
  TimelineLanes->do_callback();
  TimelineLaneHeight->value(0);

  const int w = 900, h = 16 + 22 + 13 * LANE_HEIGHTS[0];
  Fl_Offscreen buffer = fl_create_offscreen(w, h);
  unsigned char pixel[3];
  fl_begin_offscreen(buffer);
  DrawTimelineForBenchmark(w, h);  // asks for the overviews
  WaitForTimelineOverviews();
  for (auto _ : state) {
    DrawTimelineForBenchmark(w, h);
    fl_read_image(pixel, w / 2, h / 2, 1, 1);
    benchmark::DoNotOptimize(pixel);
  }
  fl_end_offscreen();
  fl_delete_offscreen(buffer);
  TimelineLanes->value(0);
  TimelineLanes->do_callback();
  if (::chdir(old_dir) != 0) state.SkipWithError("cannot go back");
}

BENCHMARK(BM_TimelineLanesRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
