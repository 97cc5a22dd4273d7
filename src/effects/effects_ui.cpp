// The Effects window (channel selector, ten effects and the two reverb sends
// of the current slot CNL) and the Reverb window (the reverb globals).
#include "effects/effects_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>

#include <cmath>

#include "effects/effects.h"
#include "model/effect_params.h"
#include "model/model.h"
#include "model/strip_points.h"
#include "widgets/widgets_ui.h"

Fl_Round_Button* SelectRegularChannel = nullptr;
Fl_Round_Button* SelectGroupChannel = nullptr;
Fl_Round_Button* SelectMasterChannel = nullptr;
Fl_Spinner* RegularNum = nullptr;
Fl_Spinner* GroupNum = nullptr;
Fl_Output* NameInEffects = nullptr;

Fl_Button *comp0, *rms0, *nlc0, *lim0, *lshelf0, *band1_0, *band2_0, *hshelf0, *hpass0, *fxg0,
    *rev_state, *trev_state;
Fl_Value_Slider *comp1, *comp2, *comp3, *comp4;
Fl_Value_Slider *rms1, *rms2, *rms3, *rms4;
Fl_Value_Slider *nlc1, *nlc2, *nlc3;
Fl_Value_Slider *lim1, *hpass1, *fxg1, *rev_send, *trev_send;
Fl_Button *rev_point = nullptr, *trev_point = nullptr;
Fl_Value_Slider *lshelf1, *lshelf2, *lshelf3;
Fl_Value_Slider *band1_1, *band1_2, *band1_3;
Fl_Value_Slider *band2_1, *band2_2, *band2_3;
Fl_Value_Slider *hshelf1, *hshelf2, *hshelf3;

Fl_Button *Rev_HP0, *Rev_LP0;
Fl_Value_Slider *Rev_HP1, *Rev_LP1, *rev_width, *rev_positionX, *rev_positionY, *rev_positionZ,
    *rev_rtn, *rev_size, *trev_rtn, *trev_size, *trev_taps;

namespace {

constexpr Fl_Color kWindowColor = static_cast<Fl_Color>(kDefaultColor);
constexpr Fl_Color kLitColor = static_cast<Fl_Color>(229);
constexpr Fl_Color kCaptionColor = static_cast<Fl_Color>(215);

// A horizontal slider: its caption, range, step and the value it shows until
// the start-up refresh loads the project.
struct SliderRange {
  const char* label;
  double minimum, maximum, step, initial;
};

// The three bands of the effect grid: y of the toggles and of the slider rows.
struct Band {
  int toggle_y;
  int slider_y[4];
};
const Band kBands[] = {
    {125, {157, 197, 237, 276}},  // dynamics
    {340, {373, 413, 453, 0}},    // EQ
    {520, {553, 0, 0, 0}},        // high pass, effects gain, reverb sends
};

// One effect column: its entry in the effect table (block, captions,
// ranges), the controls that show elements 0..n of row CNL, where it
// stands, and the store operation all its controls call.
struct EffectColumn {
  const EffectBlock& block;
  Fl_Button** toggle;
  Fl_Value_Slider** sliders[MAX_EFFECT_PARAMS];
  int band;
  int x;  // toggles at x, sliders one pixel to the right
  void (*store)();
};

// In the order of the effect table; the first ten are the effects proper,
// the last two the reverb sends, whose stores also write the reverb globals.
// clang-format off
const EffectColumn kColumns[] = {
    {EFFECT_BLOCKS[0], &comp0, {&comp1, &comp2, &comp3, &comp4}, 0, 30, ComptoArray},
    {EFFECT_BLOCKS[1], &rms0, {&rms1, &rms2, &rms3, &rms4}, 0, 150, RmstoArray},
    {EFFECT_BLOCKS[2], &nlc0, {&nlc1, &nlc2, &nlc3, nullptr}, 0, 270, NlctoArray},
    {EFFECT_BLOCKS[3], &lim0, {&lim1, nullptr, nullptr, nullptr}, 0, 390, LimtoArray},
    {EFFECT_BLOCKS[4], &lshelf0, {&lshelf1, &lshelf2, &lshelf3, nullptr}, 1, 30, LshelftoArray},
    {EFFECT_BLOCKS[5], &band1_0, {&band1_1, &band1_2, &band1_3, nullptr}, 1, 150, Band1toArray},
    {EFFECT_BLOCKS[6], &band2_0, {&band2_1, &band2_2, &band2_3, nullptr}, 1, 270, Band2toArray},
    {EFFECT_BLOCKS[7], &hshelf0, {&hshelf1, &hshelf2, &hshelf3, nullptr}, 1, 390, HshelftoArray},
    {EFFECT_BLOCKS[8], &hpass0, {&hpass1, nullptr, nullptr, nullptr}, 2, 30, HpassToArray},
    {EFFECT_BLOCKS[9], &fxg0, {&fxg1, nullptr, nullptr, nullptr}, 2, 150, FXGtoArray},
    {EFFECT_BLOCKS[10], &rev_state, {&rev_send, nullptr, nullptr, nullptr}, 2, 270, ReverbToArray},
    {EFFECT_BLOCKS[11], &trev_state, {&trev_send, nullptr, nullptr, nullptr}, 2, 390, TreverbToArray},
};
// clang-format on
static_assert(sizeof kColumns / sizeof kColumns[0] == NUM_EFFECT_BLOCKS,
              "one column for each block of the effect table");
constexpr int kEffectColumns = 10;  // kColumns[0..9]; 10 and 11 are the sends
const EffectColumn& kReverbSend = kColumns[10];
const EffectColumn& kTapReverbSend = kColumns[11];

// Reverb window sliders. The two filter switches stand above the first two.
struct ReverbSlider {
  Fl_Value_Slider** widget;
  SliderRange range;
  int x, y;
  int decimals;  // as the mix document writes the value
  void (*store)();
};
const ReverbSlider kReverbSliders[] = {
    {&Rev_HP1, {"Hz", 60, 1000, 1, 150}, 13, 47, 0, ReverbToArray},
    {&Rev_LP1, {"Hz", 2000, 12000, 1, 7000}, 155, 47, 0, ReverbToArray},
    {&rev_width, {"width", 0, 100, 1, 50}, 297, 47, 0, ReverbToArray},
    {&rev_positionX, {"position: front / back", 0, 100, 1, 37}, 13, 94, 0, ReverbToArray},
    {&rev_positionY, {"position: left / right", 0, 100, 1, 39}, 155, 94, 0, ReverbToArray},
    {&rev_positionZ, {"position: floor / ceiling", 0, 100, 1, 43}, 297, 93, 0, ReverbToArray},
    {&rev_rtn, {"master rev return", -24, 0, 0.1, 0}, 13, 160, 1, ReverbToArray},
    {&rev_size, {"room length (ft)", 25, 1000, 10, 150}, 155, 160, 1, ReverbToArray},
    {&trev_rtn, {"master trev return", -24, 0, 0.1, 0}, 13, 208, 1, TreverbToArray},
    {&trev_size, {"room length (ft)", 25, 500, 10, 125}, 155, 208, 1, TreverbToArray},
    {&trev_taps, {"tap count", 1, 11, 1, 3}, 297, 208, 1, TreverbToArray},
};
// The filter switches store through the same operation as the sliders.
void (*const kReverbStore)() = ReverbToArray;

// Runs the operation that user_data points at (a store member of one of the
// tables above), so one callback serves every table-built control.
void RunOperation(Fl_Widget*, void* op) { (*static_cast<void (*const*)()>(op))(); }
void* OperationData(void (*const* op)()) { return const_cast<void (**)()>(op); }

// A stored on/off element lights its toggle when its integer part is not 0.
// Compared as floats so that no stored value is ever cast out of range.
bool FlagIsSet(float element) { return std::trunc(element) != 0.0f; }

float ToggleElement(const Fl_Button* toggle) { return toggle->value() ? 1.0f : 0.0f; }

// decimals: as many as the mix document writes the value with.
Fl_Value_Slider* MakeSlider(int x, int y, const SliderRange& range, int decimals,
                            void (*const* store)()) {
  auto* s = NewValueSlider(x, y, 100, 20, range.label, decimals);
  s->type(FL_HOR_SLIDER);
  s->labelsize(10);
  s->labelcolor(kCaptionColor);
  s->bounds(range.minimum, range.maximum);
  s->step(range.step);
  s->value(range.initial);
  s->when(FL_WHEN_RELEASE);  // stored when the user lets go, not while dragging
  s->callback(RunOperation, OperationData(store));
  return s;
}

Fl_Button* MakeSwitch(int x, int y, int h, const char* label, void (*const* store)()) {
  auto* b = new Fl_Button(x, y, 100, h, label);
  b->type(FL_TOGGLE_BUTTON);
  b->box(FL_ROUND_UP_BOX);
  b->down_box(FL_ROUND_DOWN_BOX);
  b->selection_color(kLitColor);
  b->labelsize(11);
  b->callback(RunOperation, OperationData(store));
  return b;
}

// Elements 0..n of row CNL from the column's toggle and sliders; elements
// above n are left alone. No range checks: a value loaded from a document
// outside a slider's range is written back as the slider holds it.
void StoreColumn(const EffectColumn& c) {
  float* row = c.block.table[CNL];
  row[0] = ToggleElement(*c.toggle);
  for (int i = 0; i < c.block.params; ++i)
    row[i + 1] = static_cast<float>((*c.sliders[i])->value());
}

void LoadColumn(const EffectColumn& c) {
  const float* row = c.block.table[CNL];
  (*c.toggle)->value(FlagIsSet(row[0]) ? 1 : 0);
  for (int i = 0; i < c.block.params; ++i) (*c.sliders[i])->value(row[i + 1]);
}

int g_send_index = 0;  // the time index whose sends are shown

struct SendColumn {
  const EffectColumn& column;
  PointParam param;
  Fl_Button** point;
};
const SendColumn kSendColumns[] = {{kReverbSend, PointParam::Send1, &rev_point},
                                   {kTapReverbSend, PointParam::Send2, &trev_point}};

// A send with points shows the level in effect at the shown index: its
// point's own there, one held from another point greyed; its point toggle
// is lit where it has a point at the index.
void LoadSendPoints() {
  for (const SendColumn& c : kSendColumns) {
    Fl_Value_Slider* slider = *c.column.sliders[0];
    const bool takes = TakesPoints(CNL, c.param);
    const bool automated = takes && HasPoints(CNL, c.param);
    const bool here = takes && PointAt(c.param, CNL, g_send_index);
    if (automated) slider->value(ValueInEffect(c.param, CNL, g_send_index));
    slider->textcolor(automated && !here ? fl_inactive(FL_FOREGROUND_COLOR) : FL_FOREGROUND_COLOR);
    slider->redraw();
    if (*c.point) (*c.point)->value(here ? 1 : 0);
  }
}

// The send's switch and static level from the toggle and the slider; while
// the send has points the slider shows the level in effect, which is no
// static level: only the switch is stored then.
void StoreStaticSend(const SendColumn& c) {
  float* row = c.column.block.table[CNL];
  row[0] = ToggleElement(*c.column.toggle);
  if (!HasPoints(CNL, c.param)) row[1] = static_cast<float>((*c.column.sliders[0])->value());
}

// The typed (or dragged) level of a send slider, as ReverbSendToArray says.
void StoreSendLevel(const SendColumn& c, void (*store_whole)()) {
  if (!TakesPoints(CNL, c.param)) {
    store_whole();
    return;
  }
  const double v = (*c.column.sliders[0])->value();
  if (!HasPoints(CNL, c.param)) store_whole();
  StoreTypedValue(c.param, CNL, g_send_index, v);
  LoadSendPoints();
}

void StoreSendPoint(const SendColumn& c) {
  Fl_Button* point = *c.point;
  if (!TakesPoints(CNL, c.param)) {
    point->value(0);
    ClearStatus();
    return;
  }
  SetPointAt(c.param, CNL, g_send_index, point->value() != 0);
  LoadSendPoints();
}

// The master feeds no reverb (the reverbs return into it): its two sends
// are shown greyed, so that nothing the mix leaves out can be set there.
void ShowSendsOfSlot() {
  for (const SendColumn& s : kSendColumns) {
    const EffectColumn* c = &s.column;
    Fl_Widget* widgets[] = {*c->toggle, *c->sliders[0], *s.point};
    for (Fl_Widget* w : widgets) {
      if (!w) continue;
      if (CNL == MASTER_SLOT)
        w->deactivate();
      else
        w->activate();
    }
  }
}

void StoreEffect(int column) {
  StoreColumn(kColumns[column]);
  ClearStatus();
}

// Returns and room lengths of both reverbs, loaded with every slot change.
void LoadReverbReturns() {
  rev_rtn->value(Prtn[0]);
  rev_size->value(Prtn[1]);
  trev_rtn->value(Ptrtn[0]);
  trev_size->value(Ptrtn[1]);
  trev_taps->value(Ptrtn[2]);
}

// Slot computation of the channel selector. from_spinner: a spinner change
// (not a selector click) also pulls an overshooting Submix spinner back to 8.
void ComputeCurrentSlot(bool from_spinner) {
  if (SelectRegularChannel->value()) CNL = RegularSelectorSlot(RegularNum->value());
  if (SelectGroupChannel->value()) {
    bool clamped = false;
    CNL = SubmixSelectorSlot(GroupNum->value(), &clamped);
    if (clamped && from_spinner) GroupNum->value(NUM_GROUPS);
  }
  if (SelectMasterChannel->value()) CNL = MASTER_SLOT;
}

// The toolkit has already flipped the clicked selector. Lit: the others go
// dark. Dark (the lit one was clicked again): "Channel" takes over.
void SelectorClicked(Fl_Round_Button* clicked) {
  Fl_Round_Button* const selectors[] = {SelectRegularChannel, SelectGroupChannel,
                                        SelectMasterChannel};
  if (clicked->value()) {
    for (Fl_Round_Button* s : selectors)
      if (s != clicked) s->value(0);
  } else {
    SelectRegularChannel->value(1);
  }
  ComputeCurrentSlot(false);
  UpdateEffects();
}

Fl_Round_Button* MakeSelector(int y, const char* label, Fl_Callback* op) {
  auto* b = new Fl_Round_Button(30, y, 70, 15, label);
  b->labelcolor(kCaptionColor);
  b->down_box(FL_DOWN_BOX);
  b->callback(op);
  return b;
}

Fl_Spinner* MakeSlotSpinner(int y, const char* label, double maximum) {
  auto* s = NewSpinner(190, y, 40, 20, label);
  s->textsize(12);
  s->labelcolor(kCaptionColor);
  s->maximum(maximum);
  s->callback(Call<ChangeChannel>);
  return s;
}

// The send sliders store through their own operations (a level at the
// shown index), and beside each a toggle makes or removes its point there.
void BuildSendPoints() {
  static void (*const kSendStores[2])() = {ReverbSendToArray, TapReverbSendToArray};
  static void (*const kPointStores[2])() = {ReverbPointToArray, TapReverbPointToArray};
  for (int i = 0; i < 2; ++i) {
    const SendColumn& c = kSendColumns[i];
    (*c.column.sliders[0])->callback(RunOperation, OperationData(&kSendStores[i]));
    auto* b = *c.point = new Fl_Button(c.column.x + 102, kBands[2].slider_y[0] + 2, 16, 16, "pt");
    b->type(FL_TOGGLE_BUTTON);
    b->down_box(FL_DOWN_BOX);
    b->selection_color(kLitColor);
    b->labelsize(8);
    b->tooltip("send point at the Faders window's time index");
    b->callback(RunOperation, OperationData(&kPointStores[i]));
  }
}

}  // namespace

void ComptoArray() { StoreEffect(0); }
void RmstoArray() { StoreEffect(1); }
void NlctoArray() { StoreEffect(2); }
void LimtoArray() { StoreEffect(3); }
void LshelftoArray() { StoreEffect(4); }
void Band1toArray() { StoreEffect(5); }
void Band2toArray() { StoreEffect(6); }
void HshelftoArray() { StoreEffect(7); }
void HpassToArray() { StoreEffect(8); }
void FXGtoArray() { StoreEffect(9); }

// Writes the whole first-reverb set whichever of its controls fired: the
// send of row CNL (Effects window) and every global (Reverb window).
void ReverbToArray() {
  StoreStaticSend(kSendColumns[0]);
  Prtn[0] = static_cast<float>(rev_rtn->value());
  Prtn[1] = static_cast<float>(rev_size->value());
  Prhp[0] = ToggleElement(Rev_HP0);
  Prhp[1] = static_cast<float>(Rev_HP1->value());
  Prlp[0] = ToggleElement(Rev_LP0);
  Prlp[1] = static_cast<float>(Rev_LP1->value());
  Prev_width = static_cast<float>(rev_width->value());
  Prev_position[0] = static_cast<float>(rev_positionX->value());
  Prev_position[1] = static_cast<float>(rev_positionY->value());
  Prev_position[2] = static_cast<float>(rev_positionZ->value());
  ClearStatus();
}

void TreverbToArray() {
  StoreStaticSend(kSendColumns[1]);
  Ptrtn[0] = static_cast<float>(trev_rtn->value());
  Ptrtn[1] = static_cast<float>(trev_size->value());
  Ptrtn[2] = static_cast<float>(trev_taps->value());
  ClearStatus();
}

void ReverbSendToArray() { StoreSendLevel(kSendColumns[0], ReverbToArray); }
void TapReverbSendToArray() { StoreSendLevel(kSendColumns[1], TreverbToArray); }
void ReverbPointToArray() { StoreSendPoint(kSendColumns[0]); }
void TapReverbPointToArray() { StoreSendPoint(kSendColumns[1]); }

void ShowSendsAtIndex(int index) {
  g_send_index = index >= 0 && index < NUM_INDICES ? index : 0;
  if (!rev_send) return;
  LoadColumn(kReverbSend);
  LoadColumn(kTapReverbSend);
  LoadSendPoints();
}

void ChangetoRegular() { SelectorClicked(SelectRegularChannel); }
void ChangetoGroup() { SelectorClicked(SelectGroupChannel); }
void ChangetoMaster() { SelectorClicked(SelectMasterChannel); }

// A spinner change leaves the selectors alone: the spinner of a dark
// selector only reloads the controls of the unchanged slot.
void ChangeChannel() {
  ComputeCurrentSlot(true);
  UpdateEffects();
}

void ShowCurrentSlotName() { NameInEffects->value(NameBuffer[CNL]); }

void RefreshEffectsNameFromSelector() {
  if (SelectRegularChannel->value()) NameInEffects->value(NameBuffer[CNL]);
  if (SelectGroupChannel->value())
    NameInEffects->value(NameBuffer[SubmixSelectorSlot(GroupNum->value(), nullptr)]);
  if (SelectMasterChannel->value()) NameInEffects->value(NameBuffer[MASTER_SLOT]);
}

void UpdateEffects() {
  ShowCurrentSlotName();
  for (const EffectColumn& c : kColumns) LoadColumn(c);
  LoadSendPoints();
  ShowSendsOfSlot();
  LoadReverbReturns();
}

void LoadEffectControls() {
  for (int i = 0; i < kEffectColumns; ++i) LoadColumn(kColumns[i]);
}

void LoadReverbControls() {
  LoadColumn(kReverbSend);
  LoadColumn(kTapReverbSend);
  LoadSendPoints();
  ShowSendsOfSlot();
  rev_rtn->value(Prtn[0]);
  rev_size->value(Prtn[1]);
  rev_width->value(Prev_width);
  rev_positionX->value(Prev_position[0]);
  rev_positionY->value(Prev_position[1]);
  rev_positionZ->value(Prev_position[2]);
  trev_rtn->value(Ptrtn[0]);
  trev_size->value(Ptrtn[1]);
  trev_taps->value(Ptrtn[2]);
  Rev_LP0->value(FlagIsSet(Prlp[0]) ? 1 : 0);
  Rev_LP1->value(Prlp[1]);
  Rev_HP0->value(FlagIsSet(Prhp[0]) ? 1 : 0);
  Rev_HP1->value(Prhp[1]);
}

Fl_Double_Window* make_window1() {
  auto* w = new Fl_Double_Window(520, 620, "Effects");
  EffectsWindow = w;
  w->box(FL_UP_BOX);
  w->color(kWindowColor);
  w->selection_color(static_cast<Fl_Color>(7));

  SelectRegularChannel = MakeSelector(24, "Channel", Call<ChangetoRegular>);
  SelectRegularChannel->value(1);
  SelectGroupChannel = MakeSelector(52, "Submix", Call<ChangetoGroup>);
  SelectMasterChannel = MakeSelector(81, "Master", Call<ChangetoMaster>);
  RegularNum = MakeSlotSpinner(22, "Channel", NUM_CHANNELS);
  GroupNum = MakeSlotSpinner(58, "Submix", NUM_GROUPS);

  NameInEffects = new Fl_Output(271, 22, 150, 18);
  NameInEffects->textsize(12);

  auto* mix = new Fl_Button(271, 58, 80, 24, "Mix");
  mix->box(FL_ROUND_UP_BOX);
  mix->down_box(FL_ROUND_UP_BOX);
  mix->labelsize(12);
  mix->shortcut(FL_CTRL + 'm');
  mix->callback(Call<MixCommand>);

  for (const EffectColumn& c : kColumns) {
    const Band& band = kBands[c.band];
    *c.toggle = MakeSwitch(c.x, band.toggle_y, 20, c.block.label, &c.store);
    for (int i = 0; i < c.block.params; ++i) {
      const EffectParam& p = c.block.param[i];
      *c.sliders[i] = MakeSlider(c.x + 1, band.slider_y[i],
                                 {p.label, p.lo, p.hi, p.step, p.initial}, p.decimals, &c.store);
    }
  }
  BuildSendPoints();

  w->end();
  return w;
}

Fl_Double_Window* make_window7() {
  auto* w = new Fl_Double_Window(410, 255, "Reverb");
  ReverbWindow = w;
  w->color(kWindowColor);

  Rev_HP0 = MakeSwitch(13, 21, 19, "High Pass", &kReverbStore);
  Rev_LP0 = MakeSwitch(155, 21, 19, "Low Pass", &kReverbStore);
  for (const ReverbSlider& s : kReverbSliders)
    *s.widget = MakeSlider(s.x, s.y, s.range, s.decimals, &s.store);

  w->end();
  return w;
}
