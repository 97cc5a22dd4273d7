// The "Edit Index" commands: edit the tables at the selected time index,
// reload the strips and the index's controls, and report.
#include <cstdio>

#include "faders/faders.h"
#include "faders/faders_ui.h"
#include "history/history.h"
#include "model/model.h"

namespace {

// Names the command's undo step after the menu item and the shown index.
void NameIndexStep(const char* command, int k) {
  char name[48];
  std::snprintf(name, sizeof name, "%s %i", command, k + 1);
  HistoryNameStep(name);
}

// What the index commands can change; cue names, names, pans, mutes and
// solos stay as they are.
void RefreshAfterIndexEdit() {
  UpdateVolumes();
  UpdateOffset();
  UpdateRamp();
  UpdateShape();
  UpdateIndexActive();
  UpdateChannelActive();
  UpdateTime();
}

}  // namespace

void InsertIndex() {
  const int k = SelectedIndex();
  NameIndexStep("Insert Index", k);
  InsertIndexAt(k);
  RefreshAfterIndexEdit();
  ReportStatus("Inserted new index %i", k + 1);
}

void RemoveIndex() {
  const int k = SelectedIndex();
  NameIndexStep("Remove Index", k);
  RemoveIndexAt(k);
  RefreshAfterIndexEdit();
  ReportStatus("Removed index %i", k + 1);
}

void Propagate() {
  const int k = SelectedIndex();
  NameIndexStep("Propagate Index", k);
  const bool copied = PropagateIndexAt(k);
  RefreshAfterIndexEdit();
  if (copied)
    ReportStatus("Propagated index %i forward", k + 1);
  else
    ReportStatus("Index %i is the last index: nothing to propagate", k + 1);
}
