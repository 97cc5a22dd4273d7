// The index list commands of the Faders window on the tables: plain logic,
// no refresh or report (the window and its commands are in faders_ui.h).
#pragma once

// Opens a cleared index at stored index k, pushing k..510 one place later.
void InsertIndexAt(int k);
// Closes the gap at k, pulling k + 1..511 one place earlier, and clears 511.
void RemoveIndexAt(int k);
// Copies index k onto k + 1; false (nothing copied) at the last index.
bool PropagateIndexAt(int k);
