// The undo history: random actions through the windows undone and redone
// byte for byte, against a list of snapshots; the names of steps and the
// status line; its memory bound; and which files hold unstored changes.
#include "history/history_ui.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/control_ui.h"
#include "app/mix_ui.h"
#include "document/document.h"
#include "effects/effects_ui.h"
#include "faders/faders_test_support.h"
#include "faders/faders_ui.h"
#include "history/history.h"
#include "model/model.h"
#include "settings/settings.h"
#include "settings/settings_ui.h"
#include "support/project_actions.h"
#include "support/sample_projects.h"
#include "support/test_support.h"

namespace {

class HistoryTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    HistoryReset();
  }
  void TearDown() override {
    SetFileFaultForTesting(FileFault::NoFault);
    ProjectTest::TearDown();
  }

  // Loads the project now in the tables into every window and makes it the
  // stored start of the history.
  static void StartFrom() {
    UpdateGUI();
    HistoryReset();
  }

  // A user action as the event loop sees it: the callbacks run, then the
  // checkpoint.
  template <typename Action>
  static void Act(Action action) {
    action();
    HistoryCheckpoint();
  }

  static void UndoAll() {
    while (HistoryUndoCount() > 0) UndoStep();
  }
  static void RedoAll() {
    while (HistoryRedoCount() > 0) RedoStep();
  }
};

// Project files in the working folder that the random recalls read: those
// of another random project.
void WriteOtherProjectFiles(unsigned seed) {
  std::mt19937 rng(seed);
  MakeRandomProject(rng);
  SaveAll();
  ASSERT_TRUE(FileExists("faders.txt") && FileExists("tracks.txt") && FileExists("prefs.txt"));
}

TEST_F(HistoryTest, UndoAllAndRedoAllGiveTheTablesByteForByte) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    WriteOtherProjectFiles(seed + 100);
    std::mt19937 rng(seed);
    MakeRandomProject(rng);
    StartFrom();
    const Bytes start = ProjectBytes();

    std::size_t changes = 0;
    Bytes before = start, after;
    for (int i = 0; i < 300; ++i) {
      Act([&rng] { RandomAction(rng); });
      ProjectBytes(after);
      if (after != before) ++changes;
      before.swap(after);
    }
    const Bytes end = ProjectBytes();
    ASSERT_NE(end, start);
    // Every action that changed the project is one step.
    EXPECT_EQ(HistoryUndoCount(), changes);

    UndoAll();
    const Bytes undone = ProjectBytes();
    ASSERT_EQ(undone, start) << "first difference at byte " << FirstDifference(undone, start);
    EXPECT_EQ(StatusLine().rfind("Undo: ", 0), 0u) << StatusLine();
    UndoStep();
    EXPECT_EQ(StatusLine(), "Nothing to undo");

    RedoAll();
    const Bytes redone = ProjectBytes();
    ASSERT_EQ(redone, end) << "first difference at byte " << FirstDifference(redone, end);
    RedoStep();
    EXPECT_EQ(StatusLine(), "Nothing to redo");
  }
}

TEST_F(HistoryTest, InterleavedUndoRedoAndActionsFollowAListOfSnapshots) {
  WriteOtherProjectFiles(7);
  std::mt19937 rng(8);
  MakeRandomProject(rng);
  StartFrom();
  const Bytes base = ProjectBytes();
  // The reference: every state the project has been in, the current one at
  // `at`; a new change drops the states after it.
  std::vector<SparseBytes> states{SparseBytes{}};
  std::size_t at = 0;
  for (int i = 0; i < 400; ++i) {
    const int what = std::uniform_int_distribution<int>(0, 3)(rng);
    if (what <= 1) {
      Act([&rng] { RandomAction(rng); });
      SparseBytes now = DifferenceFrom(base, ProjectBytes());
      if (now != states[at]) {
        states.resize(at + 1);
        states.push_back(std::move(now));
        ++at;
      }
    } else if (what == 2) {
      UndoStep();
      if (at > 0) --at;
    } else {
      RedoStep();
      if (at + 1 < states.size()) ++at;
    }
    ASSERT_EQ(DifferenceFrom(base, ProjectBytes()), states[at]) << "after operation " << i;
    ASSERT_EQ(HistoryUndoCount(), at) << "after operation " << i;
    ASSERT_EQ(HistoryRedoCount(), states.size() - 1 - at) << "after operation " << i;
  }
}

// What a step is called: what changed, or the command that made it.
struct NameCase {
  const char* expected;
  void (*action)();
};

const NameCase kNames[] = {
    {"level of channel 13 at time index 5", [] { Enter(Vol(3), -6); }},
    {"auto of channel 12 at time index 5", [] { Toggle(Auto(2), true); }},
    {"shape of the master at time index 5", [] { Enter(ShapeField(13), 2); }},
    {"offset of submix 2 at time index 5", [] { Enter(Ofs(11), 1.5); }},
    {"pan of VCA 2", [] { Enter(PanField(12), 20); }},
    {"mute of submix 2", [] { Toggle(Mute(11), true); }},
    {"solo of channel 14", [] { Toggle(Solo(4), true); }},
    {"name of channel 11", [] { TypeText(Name(1), "Kick"); }},
    {"sec/beat of time index 5", [] { Enter(GuiSec, 12.5); }},
    {"Active of time index 5", [] { Toggle(IndexActive, false); }},
    {"cue name of time index 5", [] { TypeText(CueName, "Chorus"); }},
    {"mix name", [] { TypeText(MixNameInput, "Final"); }},
    {"Insert Index 5", InsertIndex},
    {"Remove Index 5", RemoveIndex},
    {"Propagate Index 5", Propagate},
    {"Peak Comp threshold of channel 1",
     [] {
       comp1->value(-12);
       comp1->do_callback();
     }},
    {"EQ High Pass on/off of channel 1",
     [] {
       hpass0->value(0);
       hpass0->do_callback();
     }},
    {"reverb width",
     [] {
       rev_width->value(80);
       rev_width->do_callback();
     }},
    {"reverb high pass on/off",
     [] {
       Rev_HP0->value(1);
       Rev_HP0->do_callback();
     }},
    {"reverb low pass on/off",
     [] {
       Rev_LP0->value(1);
       Rev_LP0->do_callback();
     }},
    // Channel 2 feeds submix 1 only: the click also puts submix 3 in use,
    // which follows from the routing and is not named.
    {"routing of channel 2 to submix 3",
     [] {
       (*SubButtons[1][2])->value(1);
       (*SubButtons[1][2])->do_callback();
     }},
    {"dither bits", [] { Enter(dither, 4); }},
    {"pan law", [] { Enter(panlaw, 4.5); }},
    {"engine directory", [] { TypeText(PathDisplay, "/opt/sonbus"); }},
    {"preview mode",
     [] {
       PreOn->value(1);
       PreOn->do_callback();
     }},
    {"window colour", [] { Enter(bgcolor, 40); }},
    {"stems",
     [] {
       stemsbutton->value(1);
       stemsbutton->do_callback();
     }},
    {"output format",
     [] {
       OutputFormatChoice->value(FORMAT_FLOAT);
       OutputFormatChoice->do_callback();
     }},
    {"dual-mono loudness",
     [] {
       dualmonobutton->value(1);
       dualmonobutton->do_callback();
     }},
    // the ceiling is the preset's already: the target and its on flag change
    {"loudness target and 1 more change",
     [] {
       LoudnessPresetChoice->value(2);
       LoudnessPresetChoice->do_callback();
     }},
    // Two strips changed by one store (two callbacks merged in one event).
    {"level of channel 11 at time index 5 and 1 more change",
     [] {
       Vol(1)->value(-1);
       Enter(Vol(2), -2);
     }},
};

TEST_F(HistoryTest, StepsAreNamedAfterWhatChangedOrTheirCommand) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.expected);
    MakeTypicalProject();
    SelectIndexAndBank(5, 2);
    StartFrom();
    const Bytes start = ProjectBytes();
    Act(c.action);
    ASSERT_EQ(HistoryUndoCount(), 1u);
    const Bytes after = ProjectBytes();
    UndoStep();
    EXPECT_EQ(StatusLine(), std::string("Undo: ") + c.expected);
    EXPECT_EQ(ProjectBytes(), start);
    RedoStep();
    EXPECT_EQ(StatusLine(), std::string("Redo: ") + c.expected);
    EXPECT_EQ(ProjectBytes(), after);
  }
}

TEST_F(HistoryTest, UndoAndRedoRefreshEveryWindow) {
  MakeTypicalProject();
  SelectIndexAndBank(5, 2);
  StartFrom();
  Act([] { Enter(Vol(3), -6); });
  Act([] {
    comp1->value(-12);
    comp1->do_callback();
  });
  Act([] { Enter(dither, 4); });
  Act([] { Toggle(IndexActive, false); });

  UndoStep();
  EXPECT_EQ(IndexActive->value(), 1);
  UndoStep();
  EXPECT_EQ(dither->value(), 1);
  UndoStep();
  EXPECT_EQ(comp1->value(), Pcomp[1][1]);
  EXPECT_NE(comp1->value(), -12);
  UndoStep();
  EXPECT_EQ(Vol(3)->value(), Volume[TimelineCell(13, 4)]);
  EXPECT_NE(Vol(3)->value(), -6);
  RedoStep();
  EXPECT_EQ(Vol(3)->value(), -6);
  EXPECT_EQ(StatusLine(), "Redo: level of channel 13 at time index 5");
}

TEST_F(HistoryTest, RecallAllIsOneStepAndRecallsAreUndone) {
  MakeTypicalProject();
  SaveAll();
  ClearInternalArrays();
  StartFrom();
  const Bytes start = ProjectBytes();
  Act(RecallAll);
  EXPECT_EQ(HistoryUndoCount(), 1u);
  UndoStep();
  EXPECT_EQ(StatusLine(), "Undo: Recall All");
  EXPECT_EQ(ProjectBytes(), start);
  // A recall that finds no file changes nothing and makes no step.
  std::remove("prefs.txt");
  Act(ReadPreferencesFile);
  EXPECT_EQ(HistoryUndoCount(), 0u);
  Act(ReadTracksFile);
  UndoStep();
  EXPECT_EQ(StatusLine(), "Undo: Recall Track Names");
}

TEST_F(HistoryTest, ANewChangeAfterAnUndoDropsTheRedoSteps) {
  // The memory of one step, to compare with after the redo steps are gone.
  StartFrom();
  Act([] { Enter(Vol(2), -3); });
  const std::size_t one_step = HistoryMemoryBytes();
  UndoAll();
  StartFrom();
  Act([] { Enter(Vol(1), -1); });
  UndoStep();
  Act([] { Enter(Vol(2), -3); });
  EXPECT_EQ(HistoryMemoryBytes(), one_step) << "the dropped redo step is still counted";
  UndoAll();

  StartFrom();
  Act([] { Enter(Vol(1), -1); });
  Act([] { Enter(Vol(1), -2); });
  UndoStep();
  EXPECT_EQ(HistoryRedoCount(), 1u);
  Act([] { Enter(Vol(2), -3); });
  EXPECT_EQ(HistoryRedoCount(), 0u);
  EXPECT_EQ(HistoryUndoCount(), 2u);
  RedoStep();
  EXPECT_EQ(StatusLine(), "Nothing to redo");
  EXPECT_EQ(Volume[TimelineCell(1, 0)], -1.0f);
}

TEST_F(HistoryTest, ChangesNotYetCheckpointedAreUndoneFirst) {
  StartFrom();
  Act([] { Enter(Vol(1), -1); });
  // The shortcut comes in the same event as the edit (a field committed by
  // the key that undoes): the edit is the step undone.
  Enter(Vol(2), -2);
  UndoStep();
  EXPECT_EQ(StatusLine(), "Undo: level of channel 2 at time index 1");
  EXPECT_EQ(Volume[TimelineCell(2, 0)], 0.0f);
  EXPECT_EQ(Volume[TimelineCell(1, 0)], -1.0f);
}

TEST_F(HistoryTest, AStepStoresWhatChangedNotTheProject) {
  MakeFullProject();
  StartFrom();
  Act([] { Enter(Vol(3), -6); });
  EXPECT_LT(HistoryLastStepBytes(), 512u);
  // Remove Index shifts every slot's row: large, but still not a copy.
  Act(RemoveIndex);
  EXPECT_LT(HistoryLastStepBytes(), 2 * 5 * sizeof Volume);
}

TEST_F(HistoryTest, KeepsAtLeastAThousandSteps) {
  MakeFullProject();
  StartFrom();
  const Bytes start = ProjectBytes();
  constexpr int kSteps = 1200;
  for (int i = 0; i < kSteps; ++i) {
    Volume[TimelineCell(1 + i % NUM_CHANNELS, i % NUM_INDICES)] += 1;
    HistoryCheckpoint();
  }
  ASSERT_EQ(HistoryUndoCount(), static_cast<std::size_t>(kSteps));
  while (HistoryUndoCount() > 0) HistoryUndo();
  EXPECT_EQ(ProjectBytes(), start);
  EXPECT_EQ(HistoryRedoCount(), static_cast<std::size_t>(kSteps));
}

TEST_F(HistoryTest, MemoryStaysBoundedThroughALongHistoryOfFullRecalls) {
  // Two full documents that differ in every level, offset, ramp and shape.
  MakeFullProject();
  const std::string first = ComposeMixDocument("");
  for (int c = 0; c < TIMELINE_SIZE; ++c) {
    Volume[c] -= 1;
    Offset[c] += 1;
    Ramp[c] += 1;
    Shape[c] += 1;
  }
  const std::string second = ComposeMixDocument("");
  ClearInternalArrays();
  StartFrom();

  // The state after each recall, by a hash of its bytes (the documents
  // leave out values at their defaults, so a state depends on the ones
  // before it).
  auto state = [] {
    const Bytes b = ProjectBytes();
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  };
  constexpr int kRecalls = 36;
  std::vector<std::size_t> states;
  for (int i = 0; i < kRecalls; ++i) {
    WriteFileText("faders.txt", i % 2 ? second : first);
    Act(StageReadFromFile);
    ASSERT_LE(HistoryMemoryBytes(), HISTORY_MEMORY_LIMIT) << "after recall " << i;
    states.push_back(state());
  }
  // The oldest steps were dropped; the newest can all be undone.
  const std::size_t kept = HistoryUndoCount();
  EXPECT_LT(kept, static_cast<std::size_t>(kRecalls));
  EXPECT_GE(kept, 16u);
  for (std::size_t i = 0; i < kept; ++i) UndoStep();
  EXPECT_EQ(StatusLine(), "Undo: Recall Faders / Effects");
  EXPECT_EQ(state(), states[kRecalls - 1 - kept]);
  UndoStep();
  EXPECT_EQ(StatusLine(), "Nothing to undo");
  for (std::size_t i = 0; i < kept; ++i) RedoStep();
  EXPECT_EQ(state(), states.back());
  EXPECT_LE(HistoryMemoryBytes(), HISTORY_MEMORY_LIMIT);
}

// Which files an edit leaves unstored, and the command that stores them.
struct UnstoredCase {
  const char* what;
  void (*edit)();
  const char* files;
  void (*store)();
};

const UnstoredCase kUnstored[] = {
    {"level",
     [] {
       Toggle(Auto(1), true);
       Enter(Vol(1), -6);
     },
     "faders.txt", StageWriteToFile},
    {"channel name", [] { TypeText(Name(1), "Kick"); }, "tracks.txt", WriteTracksFile},
    {"channel mute", [] { Toggle(Mute(1), true); }, "tracks.txt", WriteTracksFile},
    {"submix name", [] { TypeText(Name(11), "Drums"); }, "faders.txt", StageWriteToFile},
    {"submix mute", [] { Toggle(Mute(11), true); }, "faders.txt", StageWriteToFile},
    {"effect",
     [] {
       comp0->value(1);
       comp0->do_callback();
     },
     "faders.txt", StageWriteToFile},
    {"dither", [] { Enter(dither, 4); }, "prefs.txt", WritePreferencesFile},
    {"all three",
     [] {
       Toggle(Auto(1), true);
       Enter(Vol(1), -6);
       TypeText(Name(1), "Kick");
       Enter(dither, 4);
     },
     "faders.txt, prefs.txt and tracks.txt", SaveAll},
};

TEST_F(HistoryTest, EachFileKnowsWhetherItHoldsTheProject) {
  for (const UnstoredCase& c : kUnstored) {
    SCOPED_TRACE(c.what);
    ClearInternalArrays();
    CopyToCell(NameBuffer[1], "One");  // so that a tracks store marks nothing
    SubOn[0] = 1;                      // so that the submix's name is written
    StartFrom();
    EXPECT_EQ(UnstoredFilesText(), "");
    Act(c.edit);
    EXPECT_EQ(UnstoredFilesText(), c.files);
    // Undoing back to the stored state clears it.
    UndoStep();
    EXPECT_EQ(UnstoredFilesText(), "");
    RedoStep();
    EXPECT_EQ(UnstoredFilesText(), c.files);
    c.store();
    EXPECT_EQ(UnstoredFilesText(), "");
    // The store is not a step: now the undone edit is what the files lack.
    EXPECT_EQ(HistoryUndoCount(), 1u);
    UndoStep();
    EXPECT_EQ(UnstoredFilesText(), c.files);
    RedoStep();
    EXPECT_EQ(UnstoredFilesText(), "");
  }
}

TEST_F(HistoryTest, MixAndRecallLeaveTheFilesStored) {
  StartFrom();
  Act([] {
    Enter(Vol(1), -6);
    Enter(dither, 4);
  });
  // An engine that cannot start: the three files are still written.
  CopyToCell(Path, "/nonexistent-engine-folder");
  HistoryCheckpoint();
  Mix();
  EXPECT_EQ(UnstoredFilesText(), "");

  Act([] { TypeText(Name(1), "Kick"); });
  EXPECT_EQ(UnstoredFilesText(), "tracks.txt");
  Act(ReadTracksFile);
  EXPECT_EQ(UnstoredFilesText(), "");
  // Undoing the recall takes the project away from what the file holds.
  UndoStep();
  EXPECT_EQ(UnstoredFilesText(), "tracks.txt");
}

TEST_F(HistoryTest, AFailedStoreLeavesTheChangesUnstored) {
  StartFrom();
  Act([] { Enter(Vol(1), -6); });
  SetFileFaultForTesting(FileFault::RenameFails);
  StageWriteToFile();
  SetFileFaultForTesting(FileFault::NoFault);
  EXPECT_EQ(UnstoredFilesText(), "faders.txt");
  StageWriteToFile();
  EXPECT_EQ(UnstoredFilesText(), "");
}

TEST_F(HistoryTest, WhatAStoreChangesIsNotAStepAndUndoRestoresWholeNames) {
  // Channel 3 named: channels 1 and 2 are written as "----" and take that
  // name with a mute when tracks.txt is stored.
  CopyToCell(NameBuffer[1], "Guitar");
  CopyToCell(NameBuffer[3], "Bass");
  StartFrom();
  SelectIndexAndBank(1, 1);
  Act([] { TypeText(Name(1), ""); });
  WriteTracksFile();
  EXPECT_STREQ(NameBuffer[1], "----");
  EXPECT_EQ(MuteArray[1], 1);
  EXPECT_EQ(HistoryUndoCount(), 1u);
  HistoryCheckpoint();
  EXPECT_EQ(HistoryUndoCount(), 1u);

  UndoStep();
  EXPECT_STREQ(NameBuffer[1], "Guitar");  // the whole name, not "G---"
  EXPECT_EQ(MuteArray[1], 1);             // the store's mute stays
  EXPECT_STREQ(NameBuffer[2], "----");
  EXPECT_EQ(UnstoredFilesText(), "tracks.txt");
}

}  // namespace
