// "Edit Index": insert, remove and propagate at the first, early, late and
// last time indices, for all 144 slots and the points of every kind (level,
// pan, both sends), with everything else unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "faders/faders.h"
#include "faders/faders_test_support.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

// One index of one slot, or the index's own entries (slot -1).
struct Entry {
  float volume, ramp, shape, offset;
  int active;
  // Exact float comparison is enough, since the commands are expected to move values and not
  // compute new ones.
  bool operator==(const Entry& o) const {
    return volume == o.volume && ramp == o.ramp && shape == o.shape && offset == o.offset &&
           active == o.active;
  }
};

Entry SlotEntry(PointParam p, int s, int i) {
  const PointTables t = TablesOf(p);
  const int c = TimelineCell(s, i);
  return {t.value[c], t.ramp[c], t.shape[c], t.offset[c], t.active[c]};
}
// Borrows the slot layout so both kinds compare alike: volume holds IndexMin, ramp IndexSec and
// shape IndexMsec, while offset is a constant 0.
Entry IndexEntry(int i) { return {IndexMin[i], IndexSec[i], IndexMsec[i], 0, IndexActiveArray[i]}; }

// A cleared point has shape 1, not 0; a cleared index entry is zero throughout.
const Entry kClearSlot = {0, 0, 1, 0, 0};
const Entry kClearIndex = {0, 0, 0, 0, 0};

// A copy of the tables the commands edit, plus those they must not touch.
struct Snapshot {
  std::vector<Entry> slot;   // [(kind * 144 + s) * 512 + i]
  std::vector<Entry> index;  // [i]
  std::vector<char> untouched;

  // Relies on Take() pushing entries in this same order, so POINT_PARAMS must list the kinds in
  // the order of their enum values.
  Entry Slot(PointParam p, int s, int i) const {
    return slot[static_cast<int>(p) * TIMELINE_SIZE + TimelineCell(s, i)];
  }
};

// T must deduce to the whole array type. Given a pointer, sizeof would cover only the pointer and
// the table's contents would go unchecked.
template <typename T>
void Append(std::vector<char>& out, const T& table) {
  const char* p = reinterpret_cast<const char*>(&table);
  out.insert(out.end(), p, p + sizeof table);
}

Snapshot Take() {
  Snapshot snap;
  for (PointParam p : POINT_PARAMS)
    for (int s = 0; s < NUM_SLOTS; ++s)
      for (int i = 0; i < NUM_INDICES; ++i) snap.slot.push_back(SlotEntry(p, s, i));
  for (int i = 0; i < NUM_INDICES; ++i) snap.index.push_back(IndexEntry(i));
  Append(snap.untouched, CueNameBuffer);
  Append(snap.untouched, NameBuffer);
  Append(snap.untouched, Pan);
  Append(snap.untouched, MuteArray);
  Append(snap.untouched, SoloArray);
  // In this list the tables decay to pointers to their first row, so the cast restores the full
  // array type that Append needs for its size.
  for (auto* block :
       {Pcomp, Prms, Pnlc, Plim, Plshelf, Pband1, Pband2, Phshelf, Php, Pfxg, Prev, Ptrev})
    Append(snap.untouched, *reinterpret_cast<float(*)[NUM_SLOTS][EFFECT_ROW]>(block));
  Append(snap.untouched, SubAsn);
  Append(snap.untouched, VcaAsn);
  return snap;
}

// Every entry of every table different from every other one.
void FillDistinct() {
  for (int s = 0; s < NUM_SLOTS; ++s) {
    for (PointParam p : POINT_PARAMS) {
      const PointTables t = TablesOf(p);
      const int kind = static_cast<int>(p);
      for (int i = 0; i < NUM_INDICES; ++i) {
        const int c = TimelineCell(s, i);
        // The kind offset keeps the kinds apart, and the quarter steps below keep the four fields
        // apart. For kind 1, slot 1, index 2 the cell is 514, so v is 73728 + 514 = 74242. Floats
        // of this size still hold quarters exactly.
        const float v = static_cast<float>(c + kind * TIMELINE_SIZE);
        t.value[c] = v;
        t.ramp[c] = v + 0.25f;
        t.shape[c] = v + 0.5f;
        t.offset[c] = v + 0.75f;
        // Neighbouring indices have opposite flags, so a flag that fails to move with its point
        // shows up.
        t.active[c] = (s + i + kind) % 2;
      }
    }
    Pan[s] = static_cast<float>(s % 200 - 100);
    MuteArray[s] = s % 2;
    SoloArray[s] = s % 3 == 0;
    Pcomp[s][0] = 1;
    Pcomp[s][1] = static_cast<float>(s);
    Ptrev[s][1] = static_cast<float>(-s);
  }
  for (int i = 0; i < NUM_INDICES; ++i) {
    IndexMin[i] = static_cast<float>(i);
    IndexSec[i] = i + 0.5f;
    IndexMsec[i] = i + 1000.0f;
    IndexActiveArray[i] = i % 3 != 0;
    std::snprintf(CueNameBuffer[i], CUE_CELL, "cue %d", i);
  }
  SubAsn[4][2] = 1;
  VcaAsn[7][1] = 1;
}

// Expected index-entry source: what entry i holds after the command, as the
// old entry it came from, or -1 for the clear values.
using Source = int (*)(int k, int i);

// For k = 2, entries 0 and 1 stay, 2 is cleared, 3 comes from 2, and 511 from 510; the old entry
// 511 drops off the end.
int AfterInsert(int k, int i) { return i < k ? i : (i == k ? -1 : i - 1); }
// The last entry is tested first because i + 1 would be 512 there, past the snapshot. For k = 2,
// entry 2 comes from 3, 510 from 511, and 511 is cleared.
int AfterRemove(int k, int i) { return i == NUM_INDICES - 1 ? -1 : (i < k ? i : i + 1); }
// Only the entry after k changes; for k = 511 there is none, and the mapping is the identity.
int AfterPropagate(int k, int i) { return (k < NUM_INDICES - 1 && i == k + 1) ? k : i; }

// k is zero-based. A failed ASSERT leaves only this function, at the first mismatch, so the caller
// goes on to its message and widget checks.
void ExpectTables(const Snapshot& before, int k, Source source) {
  for (int i = 0; i < NUM_INDICES; ++i) {
    const int from = source(k, i);
    const Entry want_index = from < 0 ? kClearIndex : before.index[from];
    ASSERT_EQ(IndexEntry(i), want_index) << "index entry " << i;
    for (PointParam p : POINT_PARAMS)
      for (int s = 0; s < NUM_SLOTS; ++s) {
        const Entry want = from < 0 ? kClearSlot : before.Slot(p, s, from);
        ASSERT_EQ(SlotEntry(p, s, i), want)
            << "kind " << static_cast<int>(p) << " slot " << s << " index " << i;
      }
  }
  EXPECT_TRUE(Take().untouched == before.untouched) << "cue names, names, pans, mutes, solos, "
                                                       "effects or routing changed";
}

struct IndexCommand {
  const char* name;
  void (*command)();
  Source source;
  // A printf format whose single %i receives the one-based index.
  const char* message;  // with the shown time index
};

const IndexCommand kCommands[] = {
    {"insert", InsertIndex, AfterInsert, "Inserted new index %i"},
    {"remove", RemoveIndex, AfterRemove, "Removed index %i"},
    {"propagate", Propagate, AfterPropagate, "Propagated index %i forward"},
};

using IndexList = ProjectTest;

TEST_F(IndexList, CommandsAtFirstEarlyLateAndLastIndices) {
  for (const IndexCommand& cmd : kCommands) {
    // 511 is the last index with a successor, 512 the one without.
    for (int shown : {1, 3, 510, 511, 512}) {
      SCOPED_TRACE(std::string(cmd.name) + " at " + std::to_string(shown));
      ClearInternalArrays();
      FillDistinct();
      SelectIndexAndBank(shown, 4);
      // Taken after the spinner callbacks, so that only the command's own changes count as
      // differences.
      const Snapshot before = Take();
      cmd.command();
      ExpectTables(before, shown - 1, cmd.source);

      char message[64];
      // Here the tables must also stay unchanged, which AfterPropagate expects for k = 511.
      if (cmd.command == Propagate && shown == 512)
        std::snprintf(message, sizeof message, "Index 512 is the last index: nothing to propagate");
      else
        std::snprintf(message, sizeof message, cmd.message, shown);
      EXPECT_EQ(StatusLine(), message);
      EXPECT_STREQ(tbuffer, message);

      // The selection stays; the strips and index controls show the result.
      EXPECT_EQ(TimeIndex->value(), shown);
      const int t = shown - 1;
      // With bank 4 selected, strip 1 shows slot 31, strip 11 submix 4 and strip 13 slot 0, so a
      // channel, a submix and the master are each sampled.
      EXPECT_EQ(Vol(1)->value(), Volume[TimelineCell(31, t)]);
      EXPECT_EQ(ShapeField(13)->value(), Shape[TimelineCell(0, t)]);
      EXPECT_EQ(Auto(11)->value(), ChanActive[TimelineCell(SubmixSlot(4), t)]);
      EXPECT_EQ(GuiSec->value(), IndexSec[t]);
      EXPECT_EQ(IndexActive->value(), IndexActiveArray[t]);
    }
  }
}

TEST_F(IndexList, InsertAtFirstIndexOfAFreshProject) {
  // A fresh project has its first index active; the insert moves that flag to entry 1 and leaves a
  // clear entry in front.
  InsertIndexAt(0);
  EXPECT_EQ(IndexActiveArray[0], 0);
  EXPECT_EQ(IndexActiveArray[1], 1);
  for (int i = 2; i < NUM_INDICES; ++i) EXPECT_EQ(IndexActiveArray[i], 0) << i;
}

TEST_F(IndexList, RemoveLeavesNoCopyOfTheLastIndex) {
  FillDistinct();
  RemoveIndexAt(2);
  // These are FillDistinct's values for i = 511, moved down one place; the flag is 1 because 511 %
  // 3 is 1.
  EXPECT_EQ(IndexEntry(510), (Entry{511, 511.5f, 1511, 0, 1}));
  EXPECT_EQ(IndexEntry(511), kClearIndex);
  for (PointParam p : POINT_PARAMS)
    for (int s = 0; s < NUM_SLOTS; ++s) EXPECT_EQ(SlotEntry(p, s, 511), kClearSlot) << s;
}

TEST_F(IndexList, OutOfRangeIndexChangesNothing) {
  FillDistinct();
  const Snapshot before = Take();
  // Valid arguments are 0 to 511, so these lie just below, just above and well above the range.
  InsertIndexAt(-1);
  RemoveIndexAt(512);
  EXPECT_FALSE(PropagateIndexAt(600));
  // The identity source expects every entry to be its old self, which makes the k passed here
  // irrelevant.
  ExpectTables(before, 0, [](int, int i) { return i; });
}

}  // namespace
