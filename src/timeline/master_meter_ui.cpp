// The Timeline's master meter: the master's level, its hold and clip
// light, and its momentary loudness while the mix plays.

#include "model/model.h"
#include "timeline/timeline_ui.h"
#include "widgets/meter_ui.h"

LevelMeter* TimelineMasterMeter = nullptr;

void BuildMasterMeter(int x, int y) {
  // in the toolbar's corner, left of its first row
  TimelineMasterMeter = new LevelMeter(x, y, 42, 20, true);
  TimelineMasterMeter->slot(MASTER_SLOT);
}
