// Every table and setting of the project is part of the undo history: one
// changed element is undone and redone under its name, and counts among the
// unstored changes of the file it belongs to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "history/history.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

using StepNamesTest = ProjectTest;

// Tells Change() which type stands behind an untyped address, since the tables hold floats, ints
// and character cells.
enum class Cell { Float, Int, Text };

// One row of the table-driven test below: an element to alter, and what the history must then say
// about it. The address is untyped so that elements of tables of every type fit in one list.
struct NameCase {
  void* at;
  // Must match the real type of the element at that address: Change() casts by it and nothing
  // checks the pair.
  Cell cell;
  // Need not be unique: LoudnessOn and LoudnessTarget both answer to "loudness target".
  const char* name;
  const char* files;  // UnstoredFilesText() after the change
};

// One element of every table, and both ends of every part of a table that
// belongs to two files.
const NameCase kCases[] = {
    {&Volume[TimelineCell(2, 4)], Cell::Float, "level of channel 2 at time index 5", "faders.txt"},
    {&Offset[TimelineCell(0, 0)], Cell::Float, "offset of the master at time index 1",
     "faders.txt"},
    {&Ramp[TimelineCell(143, 511)], Cell::Float, "ramp of VCA 8 at time index 512", "faders.txt"},
    {&Shape[TimelineCell(128, 3)], Cell::Float, "shape of submix 1 at time index 4", "faders.txt"},
    {&ChanActive[TimelineCell(136, 1)], Cell::Int, "auto of VCA 1 at time index 2", "faders.txt"},
    {&IndexMin[0], Cell::Float, "min/meas of time index 1", "faders.txt"},
    {&IndexSec[511], Cell::Float, "sec/beat of time index 512", "faders.txt"},
    {&IndexMsec[7], Cell::Float, "msec/tick of time index 8", "faders.txt"},
    {&IndexActiveArray[9], Cell::Int, "Active of time index 10", "faders.txt"},
    {CueNameBuffer[3], Cell::Text, "cue name of time index 4", "faders.txt"},
    {&Pan[143], Cell::Float, "pan of VCA 8", "faders.txt"},
    {&SoloArray[0], Cell::Int, "solo of the master", "faders.txt"},
    {&SoloArray[1], Cell::Int, "solo of channel 1", "tracks.txt"},
    {&SoloArray[127], Cell::Int, "solo of channel 127", "tracks.txt"},
    {&SoloArray[128], Cell::Int, "solo of submix 1", "faders.txt"},
    {&SoloArray[135], Cell::Int, "solo of submix 8", "faders.txt"},
    {&SoloArray[136], Cell::Int, "solo of VCA 1", "faders.txt"},
    {&SoloArray[143], Cell::Int, "solo of VCA 8", "faders.txt"},
    {&MuteArray[0], Cell::Int, "mute of the master", "faders.txt"},
    {&MuteArray[1], Cell::Int, "mute of channel 1", "tracks.txt"},
    {&MuteArray[127], Cell::Int, "mute of channel 127", "tracks.txt"},
    {&MuteArray[128], Cell::Int, "mute of submix 1", "faders.txt"},
    {&MuteArray[143], Cell::Int, "mute of VCA 8", "faders.txt"},
    {NameBuffer[0], Cell::Text, "name of the master", "faders.txt"},
    {NameBuffer[1], Cell::Text, "name of channel 1", "tracks.txt"},
    {NameBuffer[127], Cell::Text, "name of channel 127", "tracks.txt"},
    {NameBuffer[128], Cell::Text, "name of submix 1", "faders.txt"},
    {NameBuffer[143], Cell::Text, "name of VCA 8", "faders.txt"},
    {&Pcomp[5][4], Cell::Float, "Peak Comp ratio of channel 5", "faders.txt"},
    {&Prms[0][0], Cell::Float, "RMS Comp on/off of the master", "faders.txt"},
    {&Pnlc[1][3], Cell::Float, "Non Lin Comp ratio of channel 1", "faders.txt"},
    {&Plim[2][1], Cell::Float, "Limiter threshold of channel 2", "faders.txt"},
    {&Plim[2][7], Cell::Float, "Limiter element 7 of channel 2", "faders.txt"},
    {&Plshelf[3][2], Cell::Float, "EQ Low Shelf gain of channel 3", "faders.txt"},
    {&Pband1[4][3], Cell::Float, "EQ Band 1 Q of channel 4", "faders.txt"},
    {&Pband2[130][1], Cell::Float, "EQ Band 2 frequency of submix 3", "faders.txt"},
    {&Phshelf[143][2], Cell::Float, "EQ High Shelf gain of VCA 8", "faders.txt"},
    {&Php[6][1], Cell::Float, "EQ High Pass frequency of channel 6", "faders.txt"},
    {&Pfxg[7][1], Cell::Float, "Effects Gain gain of channel 7", "faders.txt"},
    {&Prev[8][1], Cell::Float, "reverb send level of channel 8", "faders.txt"},
    {&Ptrev[9][0], Cell::Float, "tap reverb send on/off of channel 9", "faders.txt"},
    {&Prtn[1], Cell::Float, "reverb room length", "faders.txt"},
    {&Ptrtn[2], Cell::Float, "tap reverb tap count", "faders.txt"},
    {&Prhp[0], Cell::Float, "reverb high pass on/off", "faders.txt"},
    {&Prlp[1], Cell::Float, "reverb low pass frequency", "faders.txt"},
    {&Prev_width, Cell::Float, "reverb width", "faders.txt"},
    {&Prev_position[2], Cell::Float, "reverb position floor/ceiling", "faders.txt"},
    {&SubAsn[127][7], Cell::Int, "routing of channel 128 to submix 8", "faders.txt"},
    {&SubOn[2], Cell::Int, "submix 3 in use", "faders.txt"},
    {&VcaAsn[0][0], Cell::Int, "routing of channel 1 to VCA 1", "faders.txt"},
    {&VcaOn[7], Cell::Int, "VCA 8 in use", "faders.txt"},
    {MixName, Cell::Text, "mix name", "faders.txt"},
    {Path, Cell::Text, "engine directory", "prefs.txt"},
    {WavDirName, Cell::Text, "wavefile directory", "prefs.txt"},
    {MixDirName, Cell::Text, "mix directory", "prefs.txt"},
    {LaunchCommand, Cell::Text, "launch command", "prefs.txt"},
    {&PreviewOn, Cell::Int, "preview mode", "prefs.txt"},
    {&PreviewArray[3], Cell::Float, "preview length", "prefs.txt"},
    {&XinArray[0], Cell::Float, "Xin minutes", "prefs.txt"},
    {&XoutArray[2], Cell::Float, "Xout milliseconds", "prefs.txt"},
    {&HeadTailArray[1], Cell::Float, "tail", "prefs.txt"},
    {&OutbitsStore, Cell::Int, "output bits", "prefs.txt"},
    {&PanlawStore, Cell::Float, "pan law", "prefs.txt"},
    {&DitherBits, Cell::Int, "dither bits", "prefs.txt"},
    {&monoOn, Cell::Int, "mono output", "prefs.txt"},
    {&PlayMode, Cell::Int, "play mode", "prefs.txt"},
    {DeviceName, Cell::Text, "play device", "prefs.txt"},
    {&color, Cell::Int, "window colour", "prefs.txt"},
    {&LoudnessOn, Cell::Int, "loudness target", "prefs.txt"},
    {&LoudnessTarget, Cell::Float, "loudness target", "prefs.txt"},
    {&TruePeakCeiling, Cell::Float, "true-peak ceiling", "prefs.txt"},
    {&StemsOn, Cell::Int, "stems", "prefs.txt"},
    {&DualMonoOn, Cell::Int, "dual-mono loudness", "prefs.txt"},
    {&OutputFormat, Cell::Int, "output format", "prefs.txt"},
};

// Writes straight into the table, with no window or callback involved, so the history learns of
// the change only at the next HistoryCheckpoint(). The new value has to differ from the old one,
// or there would be no step to undo.
void Change(void* at, Cell cell) {
  switch (cell) {
    // Adding, rather than setting a fixed value, gives a difference whatever the default is: 0
    // becomes 1.5 and 1 becomes 2.5.
    case Cell::Float:
      *static_cast<float*>(at) += 1.5f;
      break;
    // The same for whole numbers: a switch at 0 becomes 1, and one already at 1 becomes 2, which
    // still counts as a change.
    case Cell::Int:
      *static_cast<int*>(at) += 1;
      break;
    case Cell::Text:
      // Only the first byte is replaced and the rest of the cell stays, so "Bass" would become
      // "Qass".
      static_cast<char*>(at)[0] = 'Q';
      break;
  }
}

// Each case runs clear, reset, change, checkpoint, undo and redo on a single element, so the
// step's name and the file list can come from that element alone.
TEST_F(StepNamesTest, EveryTableIsUndoneUnderItsNameAndCountsInItsFile) {
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The case before ended with a redo, so its change still stands in the tables until this call.
    ClearInternalArrays();
    // Comes after the clear, so that the cleared tables are the stored start. In the other order
    // the clear's own changes would join the step and alter its name and files.
    HistoryReset();
    Change(c.at, c.cell);
    HistoryCheckpoint();
    // Read before the undo, which takes the project back to its stored state and empties this
    // list.
    const std::string files = UnstoredFilesText();
    // Ends the whole test on failure, as the undo below would otherwise name some other step or
    // none.
    ASSERT_EQ(HistoryUndoCount(), 1u);
    const std::string name = HistoryUndo();
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(files, c.files);
    // The reset counted the starting state as stored, so being back at it leaves no file behind.
    EXPECT_EQ(UnstoredFilesText(), "");
    EXPECT_EQ(HistoryRedo(), name);
  }
}

// A step of several changes is named after the first in the order the
// history keeps the tables, which is not the order of their declarations.
TEST_F(StepNamesTest, AStepOfSeveralChangesIsNamedAfterTheFirst) {
  // Here first and second give the order in which the elements are written, not the order the
  // history keeps them in.
  struct PairCase {
    void* first;
    Cell first_cell;
    void* second;
    Cell second_cell;
    const char* name;
  };
  // In each pair the element written second is the one that names the step, so naming by time of
  // change would fail. Offset[7] is slot 0 at the eighth time index, hence "the master at time
  // index 8". The two SoloArray elements show the lower one winning within a table; MuteArray[0]
  // against SoloArray[143] shows the table's place counting before the element's number.
  const PairCase pairs[] = {
      {&Ramp[7], Cell::Float, &Offset[7], Cell::Float, "offset of the master at time index 8"},
      {&SoloArray[143], Cell::Int, &SoloArray[128], Cell::Int, "solo of submix 1"},
      {&MuteArray[0], Cell::Int, &SoloArray[143], Cell::Int, "solo of VCA 8"},
      {&color, Cell::Int, Path, Cell::Text, "engine directory"},
      {&OutputFormat, Cell::Int, MixName, Cell::Text, "mix name"},
  };
  for (const PairCase& p : pairs) {
    SCOPED_TRACE(p.name);
    ClearInternalArrays();
    HistoryReset();
    // Both writes come before the one checkpoint, which makes them a single step; a checkpoint
    // between them would make two.
    Change(p.first, p.first_cell);
    Change(p.second, p.second_cell);
    HistoryCheckpoint();
    // The count leaves out the change that gave the name: two changes, one named, "1 more".
    EXPECT_EQ(HistoryUndo(), std::string(p.name) + " and 1 more change");
  }
}

}  // namespace
