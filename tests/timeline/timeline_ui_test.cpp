// The Timeline: the curve levels it draws against the engine's fader gains,
// the mapping of its plot, the hit-test of a click on an index line, the
// strips it shows, and what a click and a drag do to the Faders window and
// the project.
#include "timeline/timeline_ui.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document/document.h"
#include "faders/faders.h"
#include "faders/faders_ui.h"
#include "model/catalogue.h"
#include "model/model.h"
#include "settings/settings_ui.h"
#include "support/sample_projects.h"
#include "support/test_support.h"
#include "timeline/timeline.h"
#include "widgets/widgets_ui.h"

namespace {

using Timeline = ProjectTest;

void ActivateAt(int index, double seconds) {
  IndexActiveArray[index] = 1;
  IndexMin[index] = static_cast<float>(std::floor(seconds / 60));
  IndexSec[index] = static_cast<float>(std::fmod(seconds, 60.0));
  IndexMsec[index] = 0;
}

// ---------------------------------------------------------------------------
// The levels the view draws are the gains the engine applies
// ---------------------------------------------------------------------------

struct CurveCase {
  const char* what;
  void (*setup)();
  int slot;
  bool with_vcas;
};

const CurveCase kCurveCases[] = {
    {"steps, indices out of time order",
     [] {
       ActivateAt(0, 0);
       ActivateAt(1, 3);
       ActivateAt(2, 1);  // earlier than index 2 although stored after it
       SetPoint(1, 0, -6);
       SetPoint(1, 1, -12);
       SetPoint(1, 2, 2.5f);
     },
     1, false},
    {"linear ramp",
     [] {
       ActivateAt(0, 0);
       ActivateAt(1, 1);
       SetPoint(2, 0, 0);
       SetPoint(2, 1, -20, 0, 2, 1);
     },
     2, false},
    {"concave and convex ramps",
     [] {
       ActivateAt(0, 0.5);
       ActivateAt(1, 1);
       ActivateAt(2, 4);
       SetPoint(3, 0, -3);
       SetPoint(3, 1, -30, 0, 2, 0.5f);
       SetPoint(3, 2, 0, 0, 3, 2);
     },
     3, false},
    {"offset delays the ramp; ramp cut by the next point",
     [] {
       ActivateAt(0, 0);
       ActivateAt(1, 1);
       ActivateAt(2, 2);
       SetPoint(4, 0, -10);
       SetPoint(4, 1, 0, 0.5f, 4, 1);
       SetPoint(4, 2, -40, 0.25f, 0, 1);
     },
     4, false},
    {"inactive index and point without auto are not points",
     [] {
       ActivateAt(0, 0);
       ActivateAt(1, 2);
       SetPoint(5, 0, -8);
       SetPoint(5, 1, -20);
       ChanActive[TimelineCell(5, 1)] = 0;
       SetPoint(5, 3, -30);  // index 4 is not active
       IndexMin[3] = 0;
       IndexSec[3] = 1;
     },
     5, false},
    {"channel with two VCAs",
     [] {
       ActivateAt(0, 0);
       ActivateAt(1, 1);
       ActivateAt(2, 2.5);
       SetPoint(6, 0, -4);
       SetPoint(6, 2, -14, 0, 1, 1);
       VcaAsn[5][0] = VcaAsn[5][3] = 1;
       SetPoint(VcaSlot(1), 1, -6, 0, 0.5f, 2);
       SetPoint(VcaSlot(4), 0, -1.5f);
     },
     6, true},
    {"submix ignores VCAs; silence",
     [] {
       ActivateAt(0, 0);
       ActivateAt(1, 1.5);
       SetPoint(SubmixSlot(2), 0, -144);
       SetPoint(SubmixSlot(2), 1, 0, 0, 1, 1);
     },
     SubmixSlot(2), true},
    {"master without points: 0 dB", [] {}, MASTER_SLOT, false},
};

TEST_F(Timeline, CurveLevelsAreTheEngineGains) {
  const double fs = 48000;
  const double seconds[] = {0,   0.1, 0.5, 0.75, 1.0, 1.2, 1.5, 1.9, 2.0,
                            2.3, 2.6, 3.0, 3.4,  4.1, 5.0, 6.5, 8.0, 30.0};
  std::vector<double> times;
  std::vector<long long> frames;
  for (double t : seconds) {
    frames.push_back(std::llround(t * fs));
    times.push_back(static_cast<double>(frames.back()) / fs);
  }
  for (const CurveCase& c : kCurveCases) {
    SCOPED_TRACE(c.what);
    ClearInternalArrays();
    c.setup();
    // Every curve of the bank that shows the case's slot, as the view draws it.
    const int bank = c.slot > NUM_CHANNELS ? c.slot - NUM_CHANNELS : 1;
    const std::vector<TimelineCurve> curves = TimelineCurves(bank, c.with_vcas);
    const std::vector<std::vector<double>> levels = TimelineLevels(curves, times);
    ASSERT_EQ(levels.size(), curves.size());
    bool seen = false;
    for (std::size_t j = 0; j < curves.size(); ++j) {
      const int slot = curves[j].strip.slot;
      seen = seen || slot == c.slot;
      const auto envelopes = automation::FaderEnvelopes(slot, c.with_vcas);
      automation::FaderGain engine;
      engine.Setup(fs, envelopes);
      for (std::size_t i = 0; i < times.size(); ++i) {
        float gains[64];
        float constant = 0;
        const float engine_gain =
            engine.Gains(frames[i], 64, gains, constant) ? constant : gains[0];
        // At a step the engine's gain leaves the level before it from the
        // step's own frame on (smoothing after the point, never before).
        const double before = automation::FaderLevelAt(envelopes, times[i] - 1e-9);
        const bool step = std::fabs(before - levels[j][i]) > 0.01;
        EXPECT_FLOAT_EQ(static_cast<float>(DbToGain(step ? before : levels[j][i])), engine_gain)
            << "slot " << slot << " at " << times[i] << " s";
        EXPECT_EQ(levels[j][i], automation::FaderLevelAt(envelopes, times[i]))
            << "slot " << slot << " at " << times[i] << " s";
      }
    }
    EXPECT_TRUE(seen) << "slot " << c.slot << " is not drawn at bank " << bank;
  }
}

// A few levels worked out by hand, so that the shared arithmetic is right
// and not only the same on both sides.
TEST_F(Timeline, CurveLevelsByHand) {
  ActivateAt(0, 0);
  ActivateAt(1, 1);
  ActivateAt(2, 4);
  SetPoint(1, 0, -6);
  SetPoint(1, 1, -26, 0.5f, 2, 2);  // from -6 at 1.5 s to -26 at 3.5 s, u^2
  SetPoint(1, 2, 0);
  VcaAsn[0][1] = 1;
  SetPoint(VcaSlot(2), 0, -3);
  const auto own = automation::FaderEnvelopes(1, false);
  const auto mixed = automation::FaderEnvelopes(1, true);
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(own, 0.2), -6);
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(own, 1.4), -6) << "offset holds the level";
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(own, 2.5), -6 - 20 * 0.25) << "halfway, shape 2";
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(own, 3.9), -26);
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(own, 4.0), 0);
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(mixed, 4.0), -3) << "VCA 2 adds -3 dB";
  EXPECT_EQ(DbToGain(-144), 0.0);

  // An index at 0:01.500: its milliseconds count as thousandths.
  ActivateAt(3, 1);
  IndexMsec[3] = 500;
  SetPoint(2, 0, -10);
  SetPoint(2, 3, -20);
  const auto timed = automation::FaderEnvelopes(2, false);
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(timed, 1.49), -10);
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(timed, 1.5), -20);

  // An offset that moves a point past a later one: the point at 1 s with an
  // offset of 2 s comes after the point at 2 s.
  SetPoint(3, 0, 0);
  SetPoint(3, 1, -12, 2);
  ActivateAt(4, 2);
  SetPoint(3, 4, -24);
  const auto moved = automation::FaderEnvelopes(3, false);
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(moved, 1.5), 0);
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(moved, 2.5), -24);
  EXPECT_DOUBLE_EQ(automation::FaderLevelAt(moved, 3.5), -12);
}

// ---------------------------------------------------------------------------
// Mapping of the plot
// ---------------------------------------------------------------------------

TEST(TimelineMapping, TimeAndLevelToPixelsAndBack) {
  const TimelineMap map(46, 62, 842, 316, 0, 17);
  EXPECT_DOUBLE_EQ(map.TimeToX(0), 46);
  EXPECT_DOUBLE_EQ(map.TimeToX(17), 46 + 842);
  EXPECT_NEAR(map.TimeToX(8.5), 46 + 421, 1e-9);
  for (double t : {0.0, 0.001, 3.3, 10.0, 16.99})
    EXPECT_NEAR(map.XToTime(map.TimeToX(t)), t, 1e-9) << t;

  // +12 at the top, -60 where the floor band begins, silence at the bottom.
  EXPECT_DOUBLE_EQ(map.DbToY(12), 62);
  EXPECT_DOUBLE_EQ(map.DbToY(-60), map.FloorY());
  EXPECT_DOUBLE_EQ(map.FloorY(), 62 + 316 - TimelineMap::FLOOR_BAND);
  EXPECT_DOUBLE_EQ(map.DbToY(-144), 62 + 316);
  for (double db : {12.0, 6.0, 0.0, -0.1, -12.5, -59.9, -60.0, -90.0, -143.0})
    EXPECT_NEAR(map.YToDb(map.DbToY(db)), db, 1e-9) << db;
  // Levels never land outside the plot, whatever the tables hold.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_DOUBLE_EQ(map.DbToY(20), 62);
  EXPECT_DOUBLE_EQ(map.DbToY(inf), 62);
  EXPECT_DOUBLE_EQ(map.DbToY(-200), 62 + 316);
  EXPECT_DOUBLE_EQ(map.DbToY(-inf), 62 + 316);
  EXPECT_DOUBLE_EQ(map.DbToY(nan), 62 + 316);
  // Higher levels stand higher.
  for (double db = -143; db < 12; db += 0.5) EXPECT_GT(map.DbToY(db), map.DbToY(db + 0.5));
}

TEST(TimelineMapping, DegenerateSpansStayUsable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const TimelineMap& map :
       {TimelineMap(0, 0, 100, 100, 5, 5), TimelineMap(0, 0, 100, 100, 0, nan),
        TimelineMap(0, 0, 0, 0, 0, 10)}) {
    EXPECT_TRUE(std::isfinite(map.TimeToX(1)));
    EXPECT_TRUE(std::isfinite(map.XToTime(50)));
    EXPECT_TRUE(std::isfinite(map.DbToY(-6)));
    EXPECT_GT(map.t1(), map.t0());
  }
}

TEST(TimelineMapping, DragMovesInTenthsOfADecibelWithinTheSpinnerRange) {
  const TimelineMap map(0, 0, 800, 316, 0, 10);
  struct Case {
    double start;
    int dy;
    bool fine;
    double expect;
  };
  const double px = 72.0 / (316 - TimelineMap::FLOOR_BAND);  // dB per pixel above the floor
  const Case cases[] = {
      {-12, 0, false, -12},
      {-12, -20, false, std::round((-12 + 20 * px) * 10) / 10},
      {-12, 20, false, std::round((-12 - 20 * px) * 10) / 10},
      {-12, -7, true, -11.3},
      {-12.04, 1, true, -12.1},
      {10, -100, false, 12},     // held to the spinner's top
      {-100, 500, false, -144},  // and its bottom
      {11.95, -5, true, 12},
      {std::numeric_limits<double>::quiet_NaN(), -3, true, -143.7},
  };
  for (const Case& c : cases) {
    const double got = DraggedLevel(map, c.start, c.dy, c.fine, -144, 12);
    EXPECT_NEAR(got, c.expect, 1e-9) << c.start << " by " << c.dy << (c.fine ? " fine" : "");
    EXPECT_NEAR(got * 10, std::round(got * 10), 1e-9) << "a multiple of 0.1 dB";
  }
}

// A point dragged away and back to where it was grabbed keeps its level:
// the level was snapped to a tenth on the way back (-6.05 became -6.1, a
// recalled 20 dB became the spinner's 12), and the release stored that.
TEST(TimelineMapping, DragBackToItsStartKeepsTheLevel) {
  const TimelineMap map(0, 0, 800, 316, 0, 10);
  for (const double start : {-6.05, 11.95, 20.0, -12.0, -200.0})
    for (const bool fine : {false, true})
      EXPECT_EQ(DraggedLevel(map, start, 0, fine, -144, 12), start)
          << start << (fine ? " fine" : "");
}

// The hover read-out of a level keeps all its digits: a recalled level
// near the float range was cut to 31 characters, a number 1e9 times too
// small and without its unit.
TEST(TimelineMapping, LevelTexts) {
  EXPECT_EQ(LevelText(-6.5), "-6.5 dB");
  EXPECT_EQ(LevelText(0), "0.0 dB");
  EXPECT_EQ(LevelText(-144), "\xe2\x88\x92\xe2\x88\x9e dB");
  EXPECT_EQ(LevelText(std::numeric_limits<double>::quiet_NaN()), "\xe2\x88\x92\xe2\x88\x9e dB");
  EXPECT_EQ(LevelText(std::numeric_limits<double>::infinity()), "+\xe2\x88\x9e dB");
  EXPECT_EQ(LevelText(static_cast<double>(3e38f)), "300000000549775575777803994281145270272.0 dB");
}

TEST(TimelineMapping, RulerLabels) {
  EXPECT_EQ(RulerLabel(0), "0:00");
  EXPECT_EQ(RulerLabel(9.99), "0:09");
  EXPECT_EQ(RulerLabel(75), "1:15");
  EXPECT_EQ(RulerLabel(3600), "60:00");
  EXPECT_EQ(RulerLabel(-5), "0:00");
  EXPECT_EQ(RulerLabel(std::numeric_limits<double>::quiet_NaN()), "0:00");
  EXPECT_EQ(RulerLabel(1e300), "0:00");
}

// ---------------------------------------------------------------------------
// What the window shows
// ---------------------------------------------------------------------------

TEST_F(Timeline, StripsOfTheBank) {
  struct Case {
    int bank;
    std::vector<int> slots;  // in strip order
  };
  const Case cases[] = {
      {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 128, 136, 0}},
      {3, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 130, 138, 0}},
      {8, {71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 135, 143, 0}},
      {9, {81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 0}},
      {12, {111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    const std::vector<TimelineStrip> strips = TimelineStrips(c.bank);
    ASSERT_EQ(strips.size(), c.slots.size());
    for (std::size_t j = 0; j < strips.size(); ++j) {
      EXPECT_EQ(strips[j].slot, c.slots[j]);
      EXPECT_EQ(StripSlot(c.bank, strips[j].strip), c.slots[j]);
    }
    EXPECT_EQ(strips.back().strip, MASTER_STRIP);
  }
}

TEST_F(Timeline, TimeAxisEndsALittlePastTheLastIndex) {
  EXPECT_DOUBLE_EQ(TimelineEnd({1, 0}), 2) << "only index 1, at 0:00";
  ActivateAt(1, 15);
  ActivateAt(5, 100);
  EXPECT_DOUBLE_EQ(TimelineEnd({1, 0}), 105);
  IndexActiveArray[5] = 0;
  EXPECT_DOUBLE_EQ(TimelineEnd({1, 0}), 17);
  // A ramp of a shown slot that runs past the last index.
  SetPoint(2, 1, -10, 1, 9);
  EXPECT_DOUBLE_EQ(TimelineEnd({1, 0}), 17) << "slot 2 is not shown";
  EXPECT_DOUBLE_EQ(TimelineEnd({2}), 25 + 2);
  // Times that no axis can show are passed over.
  IndexSec[1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isfinite(TimelineEnd({2})));
  IndexSec[1] = std::numeric_limits<float>::infinity();
  EXPECT_DOUBLE_EQ(TimelineEnd({1}), 2);
}

TEST_F(Timeline, ClickHitsTheNearestIndexLine) {
  ActivateAt(1, 5);
  ActivateAt(2, 5);  // two indices at the same time
  ActivateAt(3, 10);
  ActivateAt(4, 10.3);
  IndexMin[6] = 0;
  IndexSec[6] = 7;  // not active: no line
  struct Case {
    double t;
    int selected;
    int expect;
  };
  const Case cases[] = {
      {0.05, 0, 0}, {4.9, 0, 1},  {5.1, 1, 2},  {5.1, 2, 1},   {7.0, 0, -1},
      {10.1, 0, 3}, {10.2, 0, 4}, {9.7, 0, -1}, {-0.5, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IndexNearTime(c.t, 0.25, c.selected), c.expect) << c.t << " from " << c.selected;
  IndexSec[3] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(IndexNearTime(10.1, 0.25, 0), 4) << "a NaN time is never hit";
}

// ---------------------------------------------------------------------------
// Click and drag on the Faders window and the project
// ---------------------------------------------------------------------------

TEST_F(Timeline, ClickSelectsTheIndexInTheFadersWindow) {
  ActivateAt(2, 10);
  SetPoint(4, 2, -7.5f, 0, 1.5f, 2);
  CopyToCell(CueNameBuffer[2], "Chorus");
  Bank->value(1);
  TimelineSelectIndex(2);
  EXPECT_EQ(TimeIndex->value(), 3);
  EXPECT_EQ(SelectedIndex(), 2);
  // The Faders window was refreshed for index 3, as typing 3 would do.
  EXPECT_DOUBLE_EQ(vol4->value(), -7.5);
  EXPECT_DOUBLE_EQ(ramp4->value(), 1.5);
  EXPECT_DOUBLE_EQ(shape4->value(), 2);
  EXPECT_TRUE(A4->value());
  EXPECT_TRUE(IndexActive->value());
  EXPECT_DOUBLE_EQ(GuiSec->value(), 10);
  // An edit on the strip now lands in index 3.
  vol5->value(-2);
  vol5->do_callback();
  EXPECT_FLOAT_EQ(Volume[TimelineCell(5, 2)], -2);
  EXPECT_FLOAT_EQ(Volume[TimelineCell(5, 0)], 0);
  // Out of range: nothing happens.
  TimelineSelectIndex(-1);
  TimelineSelectIndex(NUM_INDICES);
  EXPECT_EQ(TimeIndex->value(), 3);
}

TEST_F(Timeline, DragStoresThroughTheStripLevelEdit) {
  ActivateAt(4, 3);
  SetPoint(23, 4, -12);
  SetPoint(0, 4, -1);
  Bank->value(3);
  TimelineSelectIndex(4);
  ReportStatus("Read %i bytes from faders.txt", 10);
  ASSERT_TRUE(TimelineStoreLevel(3, -7.1));
  EXPECT_FLOAT_EQ(Volume[TimelineCell(23, 4)], -7.1f);
  EXPECT_DOUBLE_EQ(vol3->value(), -7.1);
  EXPECT_FLOAT_EQ(Volume[TimelineCell(0, 4)], -1) << "other strips stored from their controls";
  EXPECT_EQ(StatusLine(), "") << "a level edit clears the status line";
  // The spinner's range holds, as for the strip itself.
  ASSERT_TRUE(TimelineStoreLevel(13, 30));
  EXPECT_FLOAT_EQ(Volume[TimelineCell(0, 4)], 12);
  ASSERT_TRUE(TimelineStoreLevel(13, -500));
  EXPECT_FLOAT_EQ(Volume[TimelineCell(0, 4)], -144);
  EXPECT_FALSE(TimelineStoreLevel(13, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FLOAT_EQ(Volume[TimelineCell(0, 4)], -144);
  // A strip without a slot stores nothing.
  Bank->value(10);
  Bank->do_callback();
  EXPECT_FALSE(TimelineStoreLevel(SUBMIX_STRIP, -3));
  EXPECT_FALSE(TimelineStoreLevel(0, -3));
  EXPECT_FALSE(TimelineStoreLevel(14, -3));
}

// The view redraws when anything it draws from changed, and only then.
TEST_F(Timeline, NoticesEveryChangeItDrawsFrom) {
  struct Change {
    const char* what;
    void (*change)();
  };
  const Change changes[] = {
      {"a level", [] { Volume[TimelineCell(3, 0)] = -4; }},
      {"a ramp", [] { Ramp[TimelineCell(130, 9)] = 2; }},
      {"an auto toggle", [] { ChanActive[TimelineCell(0, 0)] = 1; }},
      {"an index time", [] { IndexSec[7] = 3; }},
      {"an index made active", [] { IndexActiveArray[7] = 1; }},
      {"a cue name", [] { CopyToCell(CueNameBuffer[9], "Outro"); }},
      {"a channel name", [] { CopyToCell(NameBuffer[4], "vox.wav"); }},
      {"a VCA assignment", [] { VcaAsn[4][2] = 1; }},
      {"an index command", [] { InsertIndexAt(0); }},
      {"a recall",
       [] {
         WriteFileText("faders.txt", "Recalled\n\nt\t0\t0.000\t0\nv\t2\t-9.00\n\nend\n");
         StageReadFromFile();
       }},
      {"another time index", [] { TimeIndex->value(5); }},
      {"another bank", [] { Bank->value(2); }},
      {"the VCA levels toggle", [] { TimelineWithVcas->value(1); }},
      {"the background colour", [] { color = 140; }},
      {"the output format (the lanes' mix and stems)", [] { OutputFormat = FORMAT_FLAC; }},
      // who is heard: the lanes of what is not are faded
      {"a channel's mute", [] { MuteArray[3] = 1; }},
      {"a submix's solo", [] { SoloArray[SubmixSlot(2)] = 1; }},
      {"a submix assignment", [] { SubAsn[6][1] = 1; }},
      {"the end of the range", [] { XoutArray[1] = 20; }},
  };
  TimelineChanged();
  EXPECT_FALSE(TimelineChanged()) << "nothing changed";
  for (const Change& c : changes) {
    c.change();
    EXPECT_TRUE(TimelineChanged()) << c.what;
    EXPECT_FALSE(TimelineChanged()) << c.what << ", asked again";
  }
  // What it does not draw from.
  Pan[3] = 50;
  Pcomp[3][0] = 1;
  EXPECT_FALSE(TimelineChanged());
  TimelineWithVcas->value(0);
  color = 97;
  OutputFormat = FORMAT_WAV;
}

// What it watches are the catalogue's entries marked as drawn, each to its
// last byte; a change anywhere else redraws nothing.
TEST_F(Timeline, WatchesTheWholeOfEveryEntryMarkedAsDrawn) {
  TimelineChanged();
  for (const CatalogueEntry& e : ProjectCatalogue()) {
    SCOPED_TRACE(std::string(e.where.name) + " from " + std::to_string(e.where.first));
    for (unsigned char* byte : {e.Data(), e.Data() + e.Bytes() - 1}) {
      *byte ^= 0x40;
      EXPECT_EQ(TimelineChanged(), (e.flags & kDrawnByTimeline) != 0);
      *byte ^= 0x40;
      TimelineChanged();
    }
  }
}

TEST_F(Timeline, WindowFollowsTheBackgroundColour) {
  ASSERT_NE(TimelineWindow, nullptr);
  EXPECT_STREQ(TimelineWindow->label(), "Timeline");
  EXPECT_EQ(TimelineWindow->w(), 900);
  EXPECT_EQ(TimelineWindow->h(), 414);  // the view and the time scrollbar below it
  EXPECT_NE(TimelineWindow->resizable(), nullptr);
  color = 140;
  UpdatePreferences();
  EXPECT_EQ(TimelineWindow->color(), static_cast<Fl_Color>(140));
  color = 97;
  UpdatePreferences();
}

}  // namespace
