// The index list commands on the timeline and index tables: insert, remove
// and propagate one time index for all 144 slots at once, with the points of
// every kind (level, pan, sends). Cue names, names, static pans, mutes,
// solos, effects and routing stay where they are.
#include <cstring>

#include "faders/faders.h"
#include "model/model.h"

namespace {

constexpr int LAST = NUM_INDICES - 1;

// Writes the values of a fresh, unused index into entry k of every table.
void ClearIndex(int k) {
  for (PointParam param : POINT_PARAMS) {
    const PointTables t = TablesOf(param);
    for (int s = 0; s < NUM_SLOTS; ++s) {
      const int c = TimelineCell(s, k);
      t.value[c] = 0;
      t.ramp[c] = 0;
      t.shape[c] = 1;
      t.offset[c] = 0;
      t.active[c] = 0;
    }
  }
  IndexActiveArray[k] = 0;
  IndexMin[k] = 0;
  IndexSec[k] = 0;
  IndexMsec[k] = 0;
}

// Moves entries from..from+count-1 of one slot's row (or an index table) to
// start at to; the ranges may overlap.
template <typename T>
void MoveEntries(T* row, int to, int from, int count) {
  if (count > 0) std::memmove(row + to, row + from, sizeof(T) * static_cast<std::size_t>(count));
}

template <typename T>
void MoveInEveryRow(T* table, int to, int from, int count) {
  for (int s = 0; s < NUM_SLOTS; ++s) MoveEntries(table + TimelineCell(s, 0), to, from, count);
}

void MoveAll(int to, int from, int count) {
  for (PointParam param : POINT_PARAMS) {
    const PointTables t = TablesOf(param);
    MoveInEveryRow(t.value, to, from, count);
    MoveInEveryRow(t.ramp, to, from, count);
    MoveInEveryRow(t.shape, to, from, count);
    MoveInEveryRow(t.offset, to, from, count);
    MoveInEveryRow(t.active, to, from, count);
  }
  MoveEntries(IndexActiveArray, to, from, count);
  MoveEntries(IndexMin, to, from, count);
  MoveEntries(IndexSec, to, from, count);
  MoveEntries(IndexMsec, to, from, count);
}

bool ValidIndex(int k) { return k >= 0 && k <= LAST; }

}  // namespace

void InsertIndexAt(int k) {
  if (!ValidIndex(k)) return;
  MoveAll(k + 1, k, LAST - k);  // old 512 falls off the end
  ClearIndex(k);
}

void RemoveIndexAt(int k) {
  if (!ValidIndex(k)) return;
  MoveAll(k, k + 1, LAST - k);
  // The last entry has nothing behind it to pull in; leaving it would keep
  // two copies of the old last index.
  ClearIndex(LAST);
}

bool PropagateIndexAt(int k) {
  if (!ValidIndex(k) || k == LAST) return false;
  MoveAll(k + 1, k, 1);
  return true;
}
