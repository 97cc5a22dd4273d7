// The Faders window: header controls and the grid of thirteen strips.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>

#include <array>
#include <limits>
#include <utility>

#include "faders/faders_ui.h"
#include "model/levels.h"
#include "model/model.h"
#include "widgets/meter_ui.h"
#include "widgets/widgets_ui.h"

// Builds the mixer window and publishes its controls through global pointers, which the strip
// tables then make reachable by number. make_window2 opens the window, BuildHeader fills the top,
// BuildStrip adds one row per strip, and end() closes the group. The pointers stay null until that
// has run, so code that uses them needs the window built first. An edit runs the callback attached
// here; SelectedBank and SelectedIndex tell where in the mix the window stands.
Fl_Spinner* TimeIndex = nullptr;
Fl_Spinner* Bank = nullptr;
Fl_Input* MixNameInput = nullptr;
Fl_Button* MixButton3 = nullptr;
Fl_Button* IndexActive = nullptr;
Fl_Input* CueName = nullptr;
Fl_Value_Input* GuiMin = nullptr;
Fl_Value_Input* GuiSec = nullptr;
Fl_Value_Input* GuiMsec = nullptr;

Fl_Button *solo1, *solo2, *solo3, *solo4, *solo5, *solo6, *solo7, *solo8, *solo9, *solo10, *solo11,
    *solo12;
Fl_Button *mute1, *mute2, *mute3, *mute4, *mute5, *mute6, *mute7, *mute8, *mute9, *mute10, *mute11,
    *mute12;
Fl_Value_Output *DispNum1, *DispNum2, *DispNum3, *DispNum4, *DispNum5, *DispNum6, *DispNum7,
    *DispNum8, *DispNum9, *DispNum10, *DispNum11, *DispNum12;
Fl_Input *name1, *name2, *name3, *name4, *name5, *name6, *name7, *name8, *name9, *name10, *name11,
    *name12;
// Strip 13 has an output-only name of another widget type, so it cannot stand in nameStrip.
Fl_Output* name13;
Fl_Button *browse1, *browse2, *browse3, *browse4, *browse5, *browse6, *browse7, *browse8, *browse9,
    *browse10;
Fl_Button *A1, *A2, *A3, *A4, *A5, *A6, *A7, *A8, *A9, *A10, *A11, *A12, *A13;
Fl_Spinner *vol1, *vol2, *vol3, *vol4, *vol5, *vol6, *vol7, *vol8, *vol9, *vol10, *vol11, *vol12,
    *vol13;
Fl_Value_Input *ofs1, *ofs2, *ofs3, *ofs4, *ofs5, *ofs6, *ofs7, *ofs8, *ofs9, *ofs10, *ofs11,
    *ofs12, *ofs13;
Fl_Value_Input *ramp1, *ramp2, *ramp3, *ramp4, *ramp5, *ramp6, *ramp7, *ramp8, *ramp9, *ramp10,
    *ramp11, *ramp12, *ramp13;
Fl_Value_Input *shape1, *shape2, *shape3, *shape4, *shape5, *shape6, *shape7, *shape8, *shape9,
    *shape10, *shape11, *shape12, *shape13;
Fl_Value_Input *pan1, *pan2, *pan3, *pan4, *pan5, *pan6, *pan7, *pan8, *pan9, *pan10, *pan11,
    *pan12, *pan13;

// Pastes the strip number onto the prefix: FW_STRIPS_10(solo) gives &solo1 to &solo10. The tables
// take addresses of the pointers, not the pointers themselves, because they are filled before any
// widget exists.
#define FW_STRIPS_10(p) &p##1, &p##2, &p##3, &p##4, &p##5, &p##6, &p##7, &p##8, &p##9, &p##10
#define FW_STRIPS_12(p) FW_STRIPS_10(p), &p##11, &p##12
#define FW_STRIPS_13(p) FW_STRIPS_12(p), &p##13

// Entry k - 1 belongs to strip k, and a widget is reached as *soloStrip[k - 1]. The twelve-entry
// tables have nothing for strip 13, so check k before indexing.
Fl_Button** const soloStrip[12] = {FW_STRIPS_12(solo)};
Fl_Button** const muteStrip[12] = {FW_STRIPS_12(mute)};
Fl_Value_Output** const dispStrip[12] = {FW_STRIPS_12(DispNum)};
Fl_Input** const nameStrip[12] = {FW_STRIPS_12(name)};
// Ten entries only: BuildStrip indexes this up to REGULAR_STRIPS, which must not grow past ten
// without more browse pointers.
Fl_Button** const browseStrip[10] = {FW_STRIPS_10(browse)};
Fl_Button** const autoStrip[NUM_STRIPS] = {FW_STRIPS_13(A)};
Fl_Spinner** const volStrip[NUM_STRIPS] = {FW_STRIPS_13(vol)};
Fl_Value_Input** const ofsStrip[NUM_STRIPS] = {FW_STRIPS_13(ofs)};
Fl_Value_Input** const rampStrip[NUM_STRIPS] = {FW_STRIPS_13(ramp)};
Fl_Value_Input** const shapeStrip[NUM_STRIPS] = {FW_STRIPS_13(shape)};
Fl_Value_Input** const panStrip[NUM_STRIPS] = {FW_STRIPS_13(pan)};
// Unlike the tables above, this one and meterStrip hold the widget pointers themselves, so one
// dereference less reaches the widget.
Fl_Button* panPointStrip[NUM_STRIPS] = {};
LevelMeter* meterStrip[NUM_STRIPS] = {};

#undef FW_STRIPS_13
#undef FW_STRIPS_12
#undef FW_STRIPS_10

// The entry with a null text ends the menu. FLTK uses this array in place and makes no copy, so it
// has to outlive the menu button.
Fl_Menu_Item menu_Edit[] = {
    {"Insert Index", 0, Call<InsertIndex>, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
    {"Remove Index", 0, Call<RemoveIndex>, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
    {"Propagate Index", 0, Call<Propagate>, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

// Before the header is built these two fall back to bank 1 and stored index 0, so they can be
// called without a window.
int SelectedBank() { return Bank ? BankFromValue(Bank->value()) : 1; }
int SelectedIndex() { return TimeIndex ? StoredIndexFromValue(TimeIndex->value()) : 0; }

namespace {

// The numbered callbacks cb_ramp1 .. cb_ramp13 and the like: element k - 1
// runs Op(k).
template <void (*Op)(int), int... K>
constexpr std::array<Fl_Callback*, sizeof...(K)> Numbered(std::integer_sequence<int, K...>) {
  // K runs from 0, so K + 1 is the strip number: cb_ramp[2] is CallWith<RampToArray, 3>. The
  // number is part of the function's type, which leaves the widget's user data unused.
  return {{&CallWith<Op, K + 1>...}};
}
const auto cb_ramp = Numbered<RampToArray>(std::make_integer_sequence<int, NUM_STRIPS>());
const auto cb_shape = Numbered<ShapeToArray>(std::make_integer_sequence<int, NUM_STRIPS>());
const auto cb_pan = Numbered<PanToArray>(std::make_integer_sequence<int, NUM_STRIPS>());
const auto cb_pan_point = Numbered<PanPointToArray>(std::make_integer_sequence<int, NUM_STRIPS>());
// Shorter than the arrays above: index it only for strips up to REGULAR_STRIPS.
const auto cb_browse = Numbered<ChooseFile>(std::make_integer_sequence<int, REGULAR_STRIPS>());

constexpr Fl_Color kCaptionColor = 175;
constexpr Fl_Color kFieldColor = 49;

// Row of strip k.
constexpr int StripY(int k) { return 177 + 30 * (k - 1); }

// A caption over a strip-1 control, centred, size 11.
void StripCaption(Fl_Widget* w, int k, const char* text) {
  // Callers pass every strip; the caption over strip 1 serves the whole column below it.
  if (k != 1) return;
  w->copy_label(text);
  w->labelsize(11);
  w->labelcolor(kCaptionColor);
  w->align(FL_ALIGN_TOP);
}

// The 16 pixel square sits 2 pixels down, which centres it beside the 20 pixel high level spinner:
// 2 + 16 + 2 = 20.
Fl_Button* SquareToggle(int x, int y, Fl_Color lit, Fl_Callback* cb) {
  auto* b = new Fl_Button(x, y + 2, 16, 16);
  b->type(FL_TOGGLE_BUTTON);
  b->down_box(FL_DOWN_BOX);
  b->selection_color(lit);
  b->callback(cb);
  return b;
}

// decimals: as many as the mix document writes the value with.
Fl_Value_Input* StripField(int x, int y, int w, int decimals, Fl_Callback* cb) {
  auto* f = NewNumberField(x, y, w, 18, nullptr, decimals);
  f->color(kFieldColor);
  f->textsize(12);
  f->callback(cb);
  return f;
}

Fl_Value_Input* TimeField(int x, const char* caption, int decimals) {
  auto* f = NewNumberField(x, 80, 40, 20, caption, decimals);
  f->color(kFieldColor);
  f->labelsize(11);
  f->labelcolor(kCaptionColor);
  f->align(FL_ALIGN_TOP_LEFT);
  f->textfont(FL_HELVETICA_BOLD);
  f->textsize(12);
  // Minutes, seconds and milliseconds share one callback, which is not told by a number which of
  // them changed.
  f->callback(Call<StoreTime>);
  return f;
}

Fl_Spinner* IntegerSpinner(int x, int y, int w, const char* caption, double max) {
  auto* s = NewSpinner(x, y, w, 24, caption);
  s->type(FL_INT_INPUT);
  s->range(1, max);
  s->step(1);
  s->value(1);
  s->labelsize(12);
  s->labelcolor(kCaptionColor);
  s->textsize(12);
  s->align(FL_ALIGN_TOP_LEFT);
  // Time index and bank both end here when the user changes them. Setting value() from code does
  // not run an FLTK callback, so such a change needs its own update.
  s->callback(Call<StageVolWerkUpdate>);
  return s;
}

// Must run while the window is the current FLTK group, since new widgets join that group. Creation
// order is also the keyboard navigation order.
void BuildHeader() {
  MixNameInput = NewTextField(26, 32, 150, 18, "mix name");
  MixNameInput->labelsize(12);
  MixNameInput->labelcolor(kCaptionColor);
  MixNameInput->textsize(12);
  MixNameInput->align(FL_ALIGN_TOP_LEFT);
  MixNameInput->callback(Call<StoreMixName>);

  MixButton3 = new Fl_Button(489, 25, 100, 28, "Mix");
  MixButton3->box(FL_ROUND_UP_BOX);
  MixButton3->down_box(FL_ROUND_UP_BOX);
  MixButton3->labelsize(12);
  MixButton3->labelcolor(kCaptionColor);
  MixButton3->shortcut(FL_CTRL + 'm');
  MixButton3->callback(Call<MixCommand>);

  TimeIndex = IntegerSpinner(26, 80, 50, "time index", NUM_INDICES);

  IndexActive = new Fl_Button(103, 80, 80, 20, "Active");
  IndexActive->type(FL_TOGGLE_BUTTON);
  IndexActive->down_box(FL_DOWN_BOX);
  IndexActive->selection_color(229);
  IndexActive->labelsize(12);
  IndexActive->labelcolor(kCaptionColor);
  IndexActive->callback(Call<IndexActiveToArray>);

  CueName = NewTextField(212, 80, 120, 20, "cue name");
  CueName->labelsize(12);
  CueName->labelcolor(kCaptionColor);
  CueName->textsize(12);
  CueName->align(FL_ALIGN_TOP_LEFT);
  CueName->callback(Call<CueNameToArray>);

  // mix documents write minutes and milliseconds as whole numbers: a
  // fraction typed there would be drawn at one time and mixed at another.
  constexpr double kAny = std::numeric_limits<double>::infinity();
  GuiMin = TimeField(399, "min/meas", 0);
  // The infinite limits leave the size open; the rule is here for whole numbers. Seconds get no
  // such rule, as they carry the fraction.
  SetTypedRule(GuiMin, {"Minutes", -kAny, kAny, true, ""});
  GuiSec = TimeField(473, "sec/beat", 3);
  GuiMsec = TimeField(547, "msec/tick", 0);
  SetTypedRule(GuiMsec, {"Milliseconds", -kAny, kAny, true, ""});
  // The limits repeat the range given to IntegerSpinner above; change both together, and likewise
  // for the bank.
  SetTypedRule(TimeIndex, {"Time index", 1, NUM_INDICES, true, ""});

  Bank = IntegerSpinner(26, 132, 40, "channel bank", NUM_BANKS);
  SetTypedRule(Bank, {"Bank", 1, NUM_BANKS, true, ""});

  auto* edit = new Fl_Menu_Button(399, 116, 85, 20, "Edit Index");
  edit->labelsize(12);
  edit->labelcolor(kCaptionColor);
  edit->textsize(12);
  edit->menu(menu_Edit);
}

// Expects k from 1 to NUM_STRIPS. Rows come in three forms: strips up to REGULAR_STRIPS have a
// browse button, those up to VCA_STRIP have solo, mute, number and an editable name, and the last
// has a read-only name.
void BuildStrip(int k) {
  // Strip 1 starts at 177 and strip 13 at 177 + 30 * 12 = 537.
  const int y = StripY(k);
  if (k <= VCA_STRIP) {
    // The chained assignment fills the global pointer through the table and keeps a local one for
    // the caption.
    Fl_Button* solo = *soloStrip[k - 1] = SquareToggle(26, y, 63, Call<SoloToArray>);
    StripCaption(solo, k, "so");
    Fl_Button* mute = *muteStrip[k - 1] = SquareToggle(56, y, 89, Call<MuteToArray>);
    StripCaption(mute, k, "mu");

    auto* num = *dispStrip[k - 1] = new Fl_Value_Output(88, y, 30, 18);
    num->textsize(12);

    auto* name = *nameStrip[k - 1] = NewTextField(133, y, 120, 18);
    name->textsize(12);
    name->callback(Call<StoreNames>);
    // These labels stand in the gap between rows: 30 pixels of pitch less an 18 pixel field leaves
    // 12, enough for size 10.
    if (k == SUBMIX_STRIP || k == VCA_STRIP) {
      name->copy_label(k == SUBMIX_STRIP ? "sub" : "vca");
      name->labelsize(10);
      name->labelcolor(3);
      name->align(FL_ALIGN_TOP);
    }
  } else {
    name13 = new Fl_Output(133, y, 120, 18);
    name13->color(kFieldColor);
    name13->textsize(12);
  }

  if (k <= REGULAR_STRIPS) {
    auto* browse = *browseStrip[k - 1] = new Fl_Button(255, y + 1, 14, 18, "*");
    browse->labelcolor(kCaptionColor);
    browse->callback(cb_browse[k - 1]);
  }

  Fl_Button* a = *autoStrip[k - 1] = SquareToggle(284, y, 229, Call<ChannelActiveToArray>);
  StripCaption(a, k, "auto");

  // 62 wide: "-144.0" in bold fits whole, its minus sign too.
  auto* vol = *volStrip[k - 1] = NewSpinner(313, y, 62, 20, nullptr, 2);
  vol->type(FL_FLOAT_INPUT);
  vol->range(SILENCE_DB, LEVEL_TOP_DB);
  vol->step(0.1);
  vol->value(0);
  vol->textfont(FL_HELVETICA_BOLD);
  vol->textsize(12);
  vol->callback(Call<VolumeToArray>);
  SetTypedRule(vol, {"Level", SILENCE_DB, LEVEL_TOP_DB, false, " dB"});
  StripCaption(vol, k, "volume dB");

  // The new field is stored in the table first and then passed on for its caption. Offset gets no
  // typed rule here, while ramp below is held to zero or more.
  StripCaption(*ofsStrip[k - 1] = StripField(390, y, 34, 3, Call<OffsetToArray>), k, "offset");
  StripCaption(*rampStrip[k - 1] = StripField(442, y, 34, 3, cb_ramp[k - 1]), k, "ramp");
  SetTypedRule(*rampStrip[k - 1], {"Ramp", 0, std::numeric_limits<double>::infinity(), false, ""});

  Fl_Value_Input* shape = *shapeStrip[k - 1] = StripField(495, y, 34, 3, cb_shape[k - 1]);
  shape->range(SHAPE_LOWEST, SHAPE_HIGHEST);
  shape->value(1);
  StripCaption(shape, k, "shape");

  Fl_Value_Input* pan = *panStrip[k - 1] = StripField(547, y, 40, 0, cb_pan[k - 1]);
  // Whole percent throughout: no decimals in the field, a step of 1, and a typed rule with the
  // same limits.
  pan->range(-PAN_LIMIT, PAN_LIMIT);
  pan->step(1);
  SetTypedRule(pan, {"Pan", -PAN_LIMIT, PAN_LIMIT, true, ""});
  StripCaption(pan, k, "pan %");

  // The strip's command that makes (or removes) a pan point at the index:
  // the first one automates the pan.
  Fl_Button* point = panPointStrip[k - 1] = SquareToggle(592, y, 229, cb_pan_point[k - 1]);
  point->tooltip("pan point at this time index");
  StripCaption(point, k, "pt");

  // the level of the strip's slot as it is heard, and its clip light
  meterStrip[k - 1] = new LevelMeter(618, y + 3, 80, 14);
  StripCaption(meterStrip[k - 1], k, "level");
}

// The Faders window gives the keyboard to the time index each time it
// opens, not to its first field (the mix name): Space there plays, as in
// every other window, instead of typing a blank into the mix name. Coming
// back to the open window, the keyboard returns to where it was.
class FadersWindowType : public Fl_Double_Window {
 public:
  using Fl_Double_Window::Fl_Double_Window;
  void show() override {
    // Tested before the base show(), which makes the window visible. Calling show() on a window
    // already open leaves the flag alone, so the keyboard stays where the user had it.
    if (!visible()) opening_ = true;
    Fl_Double_Window::show();
  }
  int handle(int event) override {
    // A click into the window before it got the keyboard chose a field.
    if (event == FL_PUSH) opening_ = false;
    if (event == FL_FOCUS && opening_) {
      // Cleared before the focus moves, so the redirection happens once per opening and later
      // focus events go to the base class.
      opening_ = false;
      // A control of this window that already has the keyboard keeps it. If the time index refuses
      // the focus, the base class handles the event as usual.
      if (!contains(Fl::focus()) && TimeIndex != nullptr && TimeIndex->take_focus()) return 1;
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  // True from opening until the first focus or click.
  bool opening_ = true;
};

}  // namespace

// Returns the window built but not shown. A second call would point all the globals at the new
// window's controls.
Fl_Double_Window* make_window2() {
  // The constructor makes the window the current group. The meters end at 618 + 80 = 698 of its
  // 710 pixels, and the last row's spinner at 537 + 20 = 557 of 575.
  auto* w = new FadersWindowType(710, 575, "Faders");
  FadersWindow = w;
  w->color(static_cast<Fl_Color>(kDefaultColor));
  BuildHeader();
  for (int k = 1; k <= NUM_STRIPS; ++k) BuildStrip(k);
  // Without this, widgets created later elsewhere would land in this window.
  w->end();
  return w;
}
