// Loads of the Faders window from the project and stores from its strips
// into the project. Every operation maps strips onto slots for the bank and
// time index selected at the moment it runs; strips without a slot (submix
// and VCA strips at banks 9..12) are neither loaded nor stored.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>

#include <string>

#include "effects/effects_ui.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "model/strip_points.h"
#include "widgets/meter_ui.h"
#include "widgets/widgets_ui.h"

namespace {

// Puts a loaded value into a strip control, shown as stored.
void Show(Fl_Value_Input* field, double value) { field->value(value); }
void Show(Fl_Spinner* spinner, double value) { ShowSpinnerValue(spinner, value); }

// Loads one timeline table into a control kind for the selected index.
// Values go in as stored: the controls do not clamp what they are given.
template <typename W, typename T, std::size_t N>
void LoadTimeline(W** const (&strips)[N], const T* table) {
  const int bank = SelectedBank();
  const int t = SelectedIndex();
  for (int k = 1; k <= static_cast<int>(N); ++k) {
    const int s = StripSlot(bank, k);
    if (s >= 0) Show(*strips[k - 1], table[TimelineCell(s, t)]);
  }
}

void LoadToggles(Fl_Button** const* strips, int count, const int* table, int t) {
  const int bank = SelectedBank();
  for (int k = 1; k <= count; ++k) {
    const int s = StripSlot(bank, k);
    if (s >= 0) (*strips[k - 1])->value(table[t < 0 ? s : TimelineCell(s, t)] != 0);
  }
}

// "channel 13", "submix 2", "VCA 3", "the master".
std::string SlotText(int s) {
  if (s == MASTER_SLOT) return "the master";
  if (s <= NUM_CHANNELS) return "channel " + std::to_string(s);
  if (s <= SubmixSlot(NUM_GROUPS)) return "submix " + std::to_string(s - NUM_CHANNELS);
  return "VCA " + std::to_string(s - SubmixSlot(NUM_GROUPS));
}

// Stores every strip of a control kind, whichever fired, into a timeline
// table at the selected index. A value that changed where the strip's
// "auto" is off is kept in the project but is no automation point: it is
// neither drawn, written nor mixed, and the status line says so.
template <typename W, std::size_t N>
void StoreTimeline(W** const (&strips)[N], float* table, const char* what) {
  const int bank = SelectedBank();
  const int t = SelectedIndex();
  int unmixed = -1;
  for (int k = 1; k <= static_cast<int>(N); ++k) {
    const int s = StripSlot(bank, k);
    if (s < 0) continue;
    const int cell = TimelineCell(s, t);
    const float v = static_cast<float>((*strips[k - 1])->value());
    if (table[cell] != v && ChanActive[cell] != 1 && unmixed < 0) unmixed = s;
    table[cell] = v;
  }
  if (unmixed < 0) {
    ClearStatus();
    return;
  }
  ReportStatus("%s of %s is not written or mixed: its \"auto\" is off at time index %i", what,
               SlotText(unmixed).c_str(), t + 1);
}

// Stores toggles as 1 (lit) or 0; t < 0 for a per-slot table.
void StoreToggles(Fl_Button** const* strips, int count, int* table, int t) {
  const int bank = SelectedBank();
  for (int k = 1; k <= count; ++k) {
    const int s = StripSlot(bank, k);
    if (s >= 0) table[t < 0 ? s : TimelineCell(s, t)] = (*strips[k - 1])->value() ? 1 : 0;
  }
  ClearStatus();
}

// The value test of a single-strip field, the reason the status line gives
// when it refuses a value, and the decimals the mix document writes.
struct ValueRule {
  bool (*accept)(double value);
  const char* reason;
  int decimals;
};
const ValueRule kRampRule = {[](double v) { return v >= 0; }, "Ramp must be 0 or more", 3};
// The mix takes shapes of 0.125..8 only: a shape beyond them would be shown
// and stored as typed but mixed at the nearer end.
const ValueRule kShapeRule = {[](double v) { return v >= SHAPE_LOWEST && v <= SHAPE_HIGHEST; },
                              "Shape must be between 0.125 and 8", 3};
const ValueRule kPanRule = {[](double v) { return v >= -PAN_LIMIT && v <= PAN_LIMIT; },
                            "Pan must be between -100 and 100", 0};

// Stores one strip's field into its cell when the rule accepts the value,
// and clears the status line. A refused value is not stored: the field
// shows the kept value again at once and the status line says why, e.g.
// "Pan must be between -100 and 100: kept 40".
void StoreOneStrip(Fl_Value_Input** const* strips, int strip, float* table, bool timeline,
                   const ValueRule& rule) {
  const int s = StripSlot(SelectedBank(), strip);
  if (s < 0) {
    ClearStatus();
    return;
  }
  Fl_Value_Input* field = *strips[strip - 1];
  float& cell = table[timeline ? TimelineCell(s, SelectedIndex()) : s];
  const double v = field->value();
  if (rule.accept(v)) {
    cell = static_cast<float>(v);
    ClearStatus();
    return;
  }
  field->value(cell);
  ReportStatus("%s: kept %s", rule.reason, ShownNumber(cell, 0, rule.decimals).c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// Loads
// ---------------------------------------------------------------------------

void UpdateVolumes() { LoadTimeline(volStrip, Volume); }
void UpdateOffset() { LoadTimeline(ofsStrip, Offset); }
void UpdateRamp() { LoadTimeline(rampStrip, Ramp); }
void UpdateShape() { LoadTimeline(shapeStrip, Shape); }
void UpdateChannelActive() { LoadToggles(autoStrip, NUM_STRIPS, ChanActive, SelectedIndex()); }
void UpdatePan() {
  const int bank = SelectedBank();
  const int t = SelectedIndex();
  for (int k = 1; k <= NUM_STRIPS; ++k) {
    const int s = StripSlot(bank, k);
    Fl_Value_Input* field = *panStrip[k - 1];
    Fl_Button* point = panPointStrip[k - 1];
    const bool takes = s >= 0 && TakesPoints(s, PointParam::Pan);
    const bool here = takes && PointAt(PointParam::Pan, s, t);
    if (s >= 0) field->value(takes ? ValueInEffect(PointParam::Pan, s, t) : Pan[s]);
    const bool held = takes && !here && HasPoints(s, PointParam::Pan);
    field->textcolor(held ? fl_inactive(FL_FOREGROUND_COLOR) : FL_FOREGROUND_COLOR);
    field->redraw();
    if (!point) continue;
    point->value(here ? 1 : 0);
    if (takes)
      point->activate();
    else
      point->deactivate();
  }
}
void UpdateSolos() { LoadToggles(soloStrip, 12, SoloArray, -1); }
void UpdateMutes() { LoadToggles(muteStrip, 12, MuteArray, -1); }

void UpdateTime() {
  const int t = SelectedIndex();
  GuiMin->value(IndexMin[t]);
  GuiSec->value(IndexSec[t]);
  GuiMsec->value(IndexMsec[t]);
}

void UpdateIndexActive() { IndexActive->value(IndexActiveArray[SelectedIndex()] != 0); }
void UpdateCueName() { CueName->value(CueNameBuffer[SelectedIndex()]); }
void UpdateMixName() { MixNameInput->value(MixName); }

void StageVolWerkUpdate() {
  ShowSendsAtIndex(SelectedIndex());
  UpdateIndexActive();
  UpdateChannelActive();
  UpdateTime();
  UpdateVolumes();
  UpdatePan();
  UpdateMutes();
  UpdateSolos();
  UpdateDisplayNumbers();
  UpdateCueName();
  UpdateNames();
  UpdateOffset();
  UpdateRamp();
  UpdateShape();
  UpdateMeters();
}

void UpdateMeters() {
  for (int k = 1; k <= NUM_STRIPS; ++k) {
    if (meterStrip[k - 1]) meterStrip[k - 1]->slot(StripSlot(SelectedBank(), k));
  }
}

// ---------------------------------------------------------------------------
// Stores
// ---------------------------------------------------------------------------

void VolumeToArray() { StoreTimeline(volStrip, Volume, "Level"); }
void OffsetToArray() { StoreTimeline(ofsStrip, Offset, "Offset"); }
void ChannelActiveToArray() { StoreToggles(autoStrip, NUM_STRIPS, ChanActive, SelectedIndex()); }
void SoloToArray() { StoreToggles(soloStrip, 12, SoloArray, -1); }
void MuteToArray() { StoreToggles(muteStrip, 12, MuteArray, -1); }

void RampToArray(int strip) { StoreOneStrip(rampStrip, strip, Ramp, true, kRampRule); }
void ShapeToArray(int strip) { StoreOneStrip(shapeStrip, strip, Shape, true, kShapeRule); }
void PanToArray(int strip) {
  const int s = StripSlot(SelectedBank(), strip);
  if (s < 0 || !TakesPoints(s, PointParam::Pan)) {
    StoreOneStrip(panStrip, strip, Pan, false, kPanRule);
    return;
  }
  Fl_Value_Input* field = *panStrip[strip - 1];
  const int t = SelectedIndex();
  const double v = field->value();
  if (!kPanRule.accept(v)) {
    const double kept = ValueInEffect(PointParam::Pan, s, t);
    field->value(kept);
    ReportStatus("%s: kept %s", kPanRule.reason, ShownNumber(kept, 0, 0).c_str());
    return;
  }
  StoreTypedValue(PointParam::Pan, s, t, v);
  UpdatePan();
}

void PanPointToArray(int strip) {
  const int s = StripSlot(SelectedBank(), strip);
  Fl_Button* point = panPointStrip[strip - 1];
  if (s < 0 || !TakesPoints(s, PointParam::Pan)) {
    point->value(0);
    ClearStatus();
    return;
  }
  SetPointAt(PointParam::Pan, s, SelectedIndex(), point->value() != 0);
  UpdatePan();
}

void StoreTime() {
  const int t = SelectedIndex();
  IndexMin[t] = static_cast<float>(GuiMin->value());
  IndexSec[t] = static_cast<float>(GuiSec->value());
  IndexMsec[t] = static_cast<float>(GuiMsec->value());
  ClearStatus();
}

void IndexActiveToArray() {
  IndexActiveArray[SelectedIndex()] = IndexActive->value() ? 1 : 0;
  ClearStatus();
}

// A text field's store leaves the status line alone, unless the text did
// not fit its cell: the cut is said, and the field shows what was stored.
void CueNameToArray() {
  const int index = SelectedIndex();
  const std::string what = "The cue name of time index " + std::to_string(index + 1);
  if (!CopyTypedToCell(CueNameBuffer[index], CueName->value(), what.c_str()))
    CueName->value(CueNameBuffer[index]);
}
void StoreMixName() {
  if (!CopyTypedToCell(MixName, MixNameInput->value(), "The mix name"))
    MixNameInput->value(MixName);
}
