// A slot's pan and sends at a time index, for the fields that edit them.
#include "model/strip_points.h"

#include <string>

#include "model/envelope.h"

namespace {

// The wording for one parameter, picked by WordsOf and pasted into the status messages. The
// pointers refer to string literals, so a Words can be copied or returned freely.
struct Words {
  const char* point;  // "Pan point", "Reverb send point"
  const char* whole;  // "Pan", "Reverb send"
  const char* none;   // "no pan points"
  const char* unit;   // "", " dB"
  int decimals;       // as faders.txt writes it
};

Words WordsOf(PointParam param) {
  switch (param) {
    case PointParam::Send1:
      return {"Reverb send point", "Reverb send", "no send points", " dB", 1};
    case PointParam::Send2:
      return {"Tap reverb send point", "Tap reverb send", "no send points", " dB", 1};
    default:
      return {"Pan point", "Pan", "no pan points", "", 1};
  }
}

std::string Value(PointParam param, double v) {
  const Words w = WordsOf(param);
  // a pan is typed whole and shown so; one dragged to a tenth shows it
  return ShownNumber(v, param == PointParam::Pan ? 0 : w.decimals, w.decimals) + w.unit;
}

// "; time index 5 is not in use: not written or mixed" for an index that
// is not active, else nothing.
std::string UnusedIndex(int index) {
  if (IndexActiveArray[index] == 1) return std::string();
  return "; time index " + std::to_string(index + 1) + " is not in use: not written or mixed";
}

// Pan has no such row and would get Ptrev here, so callers deal with Pan first. Element 0 is the
// on flag, element 1 the level in dB.
float* StaticRow(PointParam param, int slot) {
  return param == PointParam::Send1 ? Prev[slot] : Ptrev[slot];
}

// Writes all five cells, because a point removed earlier leaves its old ramp, shape and offset
// behind.
void PutPoint(PointParam param, int slot, int index, double value) {
  const PointTables t = TablesOf(param);
  const int cell = TimelineCell(slot, index);
  t.active[cell] = 1;
  t.value[cell] = static_cast<float>(value);
  t.ramp[cell] = 0;
  t.shape[cell] = 1;
  t.offset[cell] = 0;
}

}  // namespace

std::string PointSlotName(int slot) {
  if (slot <= NUM_CHANNELS) return "channel " + std::to_string(slot);
  return "submix " + std::to_string(slot - NUM_CHANNELS);
}

double StaticValue(PointParam param, int slot) {
  if (param == PointParam::Pan) return Pan[slot];
  const float* row = StaticRow(param, slot);
  // The level counts only while the flag is exactly 1: a row of {0, -6} gives SILENCE_DB, not -6.
  return row[0] == 1.0f ? row[1] : SILENCE_DB;
}

double ValueInEffect(PointParam param, int slot, int index) {
  if (!HasPoints(slot, param)) return StaticValue(param, slot);
  const automation::Envelope env(automation::SlotPoints(slot, param));
  return env.LevelAt(automation::IndexSeconds(index));
}

bool PointAt(PointParam param, int slot, int index) {
  return TablesOf(param).active[TimelineCell(slot, index)] == 1;
}

// Tries the narrowest target first: the point at this index, then a new point if the slot has
// others, then the static value.
TypedValue StoreTypedValue(PointParam param, int slot, int index, double value) {
  const Words w = WordsOf(param);
  const std::string who = PointSlotName(slot);
  const std::string shown = Value(param, value);
  if (PointAt(param, slot, index)) {
    // Only the value changes; the point keeps its ramp, shape and offset, which PutPoint would
    // reset. Hence this case is tested before HasPoints.
    TablesOf(param).value[TimelineCell(slot, index)] = static_cast<float>(value);
    // Indices count from 0 in the tables and from 1 in messages: index 4 is shown as time index 5.
    ReportStatus("%s of %s at time index %i: %s%s", w.point, who.c_str(), index + 1, shown.c_str(),
                 UnusedIndex(index).c_str());
    return TypedValue::EditedPoint;
  }
  if (HasPoints(slot, param)) {
    PutPoint(param, slot, index, value);
    ReportStatus("%s of %s added at time index %i: %s%s", w.point, who.c_str(), index + 1,
                 shown.c_str(), UnusedIndex(index).c_str());
    return TypedValue::AddedPoint;
  }
  if (param == PointParam::Pan)
    Pan[slot] = static_cast<float>(value);
  else
    StaticRow(param, slot)[1] = static_cast<float>(value);
  ReportStatus("%s of %s for the whole mix: %s (%s)", w.whole, who.c_str(), shown.c_str(), w.none);
  return TypedValue::Static;
}

void SetPointAt(PointParam param, int slot, int index, bool add) {
  const Words w = WordsOf(param);
  const std::string who = PointSlotName(slot);
  if (add) {
    // Read before PutPoint marks the cell active, since the new point would otherwise take part in
    // its own value.
    const double v = ValueInEffect(param, slot, index);
    PutPoint(param, slot, index, v);
    ReportStatus("%s of %s added at time index %i: %s%s", w.point, who.c_str(), index + 1,
                 Value(param, v).c_str(), UnusedIndex(index).c_str());
    return;
  }
  // Clearing the flag is the whole removal. HasPoints is asked afterwards, so taking away the last
  // point leads to the message about the static value.
  TablesOf(param).active[TimelineCell(slot, index)] = 0;
  if (HasPoints(slot, param)) {
    ReportStatus("%s of %s at time index %i removed", w.point, who.c_str(), index + 1);
    return;
  }
  ReportStatus("%s of %s at time index %i removed; the %s for the whole mix (%s) holds again",
               w.point, who.c_str(), index + 1, param == PointParam::Pan ? "pan" : "send",
               Value(param, StaticValue(param, slot)).c_str());
}
