// The Preferences window: render settings, the engine and media
// directories with their choosers, and the background colour of every
// window.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>

#include <cmath>
#include <map>
#include <utility>

#include "chooser/chooser.h"
#include "chooser/chooser_ui.h"
#include "model/model.h"
#include "settings/settings_ui.h"
#include "widgets/widgets_ui.h"

Fl_Round_Button* PreOn = nullptr;
Fl_Round_Button* PreOff = nullptr;
Fl_Value_Input* Preview_Min = nullptr;
Fl_Value_Input* Preview_Sec = nullptr;
Fl_Value_Input* Preview_Msec = nullptr;
Fl_Value_Input* Preview_Length = nullptr;
Fl_Value_Input* Xin_Min = nullptr;
Fl_Value_Input* Xin_Sec = nullptr;
Fl_Value_Input* Xin_Msec = nullptr;
Fl_Value_Input* Xout_Min = nullptr;
Fl_Value_Input* Xout_Sec = nullptr;
Fl_Value_Input* Xout_Msec = nullptr;
Fl_Value_Input* head = nullptr;
Fl_Value_Input* tail = nullptr;
Fl_Input* PathDisplay = nullptr;
Fl_Input* LaunchDisplay = nullptr;
Fl_Input* WavDirDisplay = nullptr;
Fl_Input* MixDirDisplay = nullptr;
Fl_Button* browseD1 = nullptr;
Fl_Button* browseD2 = nullptr;
Fl_Button* browseD3 = nullptr;
Fl_Round_Button* outbits16button = nullptr;
Fl_Round_Button* outbits24button = nullptr;
Fl_Round_Button* monobutton = nullptr;
Fl_Spinner* dither = nullptr;
Fl_Round_Button* shapedbutton = nullptr;
Fl_Value_Input* panlaw = nullptr;
Fl_Spinner* bgcolor = nullptr;
Fl_Button* MixButton = nullptr;

void StylePreferencesLabel(Fl_Widget* w) {
  w->labelsize(PREFS_TEXT_SIZE);
  w->labelcolor(static_cast<Fl_Color>(215));
}

Fl_Round_Button* MakePreferencesToggle(int x, int y, const char* label, Fl_Callback* op) {
  auto* b = new Fl_Round_Button(x, y, 70, 15, label);
  b->type(FL_TOGGLE_BUTTON);
  b->down_box(FL_DOWN_BOX);
  StylePreferencesLabel(b);
  b->callback(op);
  return b;
}

namespace {

// One number field of the window: where it stands, its range and the store
// that runs when it changes.
struct NumberField {
  // Address of the global pointer, not the widget itself: the table exists before any widget does,
  // and make_window3 writes the new widget through it.
  Fl_Value_Input** field;
  const char* label;
  int x, y, w;
  // The lower end of the range is 0 for every row, set in make_window3.
  double maximum, step;
  int decimals;  // as prefs.txt writes the value
  Fl_Callback* store;
};

const NumberField kNumberFields[] = {
    {&Preview_Min, "Start", 60, 57, 30, 9999, 0.1, 3, Call<PreviewToArray>},
    {&Preview_Sec, nullptr, 100, 57, 50, 9999, 0.01, 3, Call<PreviewToArray>},
    {&Preview_Msec, nullptr, 160, 57, 30, 9999, 1, 0, Call<PreviewToArray>},
    {&Preview_Length, "Length", 60, 87, 40, 9999, 0.1, 3, Call<PreviewToArray>},
    {&Xin_Min, "Xin", 283, 57, 30, 9999, 0.1, 3, Call<XinToArray>},
    {&Xin_Sec, nullptr, 323, 57, 40, 9999, 0.01, 3, Call<XinToArray>},
    {&Xin_Msec, nullptr, 374, 57, 40, 9999, 1, 3, Call<XinToArray>},
    {&Xout_Min, "Xout", 283, 87, 30, 9999, 0.1, 3, Call<XoutToArray>},
    {&Xout_Sec, nullptr, 323, 87, 40, 9999, 0.01, 3, Call<XoutToArray>},
    {&Xout_Msec, nullptr, 374, 87, 40, 9999, 1, 3, Call<XoutToArray>},
    {&head, "Head", 283, 118, 47, 9999, 0.001, 3, Call<HeadTailToArray>},
    {&tail, "Tail", 283, 149, 47, 9999, 0.001, 3, Call<HeadTailToArray>},
    {&panlaw, "Pan law", 334, 306, 30, PAN_LAW_HIGHEST, 0.1, 1, Call<PanlawToArray>},
};

// What a value typed into each number field must be to be stored, in the
// order of kNumberFields: within the field's range (prefs.txt carries a pan
// law of 0..6 dB only), and whole for the start's milliseconds, which
// prefs.txt writes without decimals.
const TypedRule kTypedRules[] = {
    {"Start minutes", 0, 9999, false, ""},
    {"Start seconds", 0, 9999, false, ""},
    {"Start milliseconds", 0, 9999, true, ""},
    {"Length", 0, 9999, false, " s"},
    {"Xin minutes", 0, 9999, false, ""},
    {"Xin seconds", 0, 9999, false, ""},
    {"Xin milliseconds", 0, 9999, false, ""},
    {"Xout minutes", 0, 9999, false, ""},
    {"Xout seconds", 0, 9999, false, ""},
    {"Xout milliseconds", 0, 9999, false, ""},
    {"Head", 0, 9999, false, " s"},
    {"Tail", 0, 9999, false, " s"},
    {"Pan law", 0, PAN_LAW_HIGHEST, false, " dB"},
};
static_assert(sizeof kTypedRules / sizeof kTypedRules[0] ==
                  sizeof kNumberFields / sizeof kNumberFields[0],
              "one typed rule per number field");

// A directory or command text field, with its browse button beside it
// (none beside the launch command).
struct TextField {
  Fl_Input** field;
  const char* label;
  int y, w;
  Fl_Callback* store;
  // Null when the row has no browse button; browse_cb is then not used.
  Fl_Button** browse;
  Fl_Callback* browse_cb;
};

// The numbers 1 to 3 given to ChooseDirectory must agree with the cases in Set_Directory, or a
// pick lands in another setting.
const TextField kTextFields[] = {
    {&PathDisplay, "Path to Sonbus", 140, 193, Call<StorePath>, &browseD1,
     CallWith<ChooseDirectory, 1>},
    {&LaunchDisplay, "Launch Command", 184, 207, Call<StoreLaunch>, nullptr, nullptr},
    {&WavDirDisplay, "Wavefile Directory", 228, 193, Call<StoreWaveDir>, &browseD2,
     CallWith<ChooseDirectory, 2>},
    {&MixDirDisplay, "Mix Directory", 274, 193, Call<StoreMixDir>, &browseD3,
     CallWith<ChooseDirectory, 3>},
};

Fl_Spinner* MakeIntSpinner(int x, int y, const char* label, double maximum, double start) {
  auto* s = NewSpinner(x, y, 40, 20, label);
  s->type(FL_INT_INPUT);
  s->range(0, maximum);
  s->step(1);
  s->value(start);
  StylePreferencesLabel(s);
  s->textsize(PREFS_TEXT_SIZE);
  return s;
}

// Sets one button of an exclusive pair and clears the other.
void SetPair(Fl_Round_Button* on, Fl_Round_Button* off) {
  on->value(1);
  off->value(0);
}

// Holds the addresses of the window pointers, so SetColor sees each pointer's current value,
// including one that is still null.
Fl_Double_Window* const* const kAllWindows[] = {
    &FadersWindow,  &PrefsWindow, &SubWindow,    &EffectsWindow,
    &ControlWindow, &VCAWindow,   &ReverbWindow, &TimelineWindow,
};

// Text of a setting shown in its field (the field keeps its own copy).
void ShowText(Fl_Input* field, const char* text) {
  if (field) field->value(text);
}

}  // namespace

Fl_Double_Window* make_window3() {
  // the Delivery group below the render settings, whose places are kept
  auto* w = new Fl_Double_Window(430, 547, "Preferences");
  PrefsWindow = w;
  w->color(static_cast<Fl_Color>(kDefaultColor));
  w->labelsize(PREFS_TEXT_SIZE);

  PreOn = MakePreferencesToggle(59, 26, "Preview Mode On", Call<PreviewOnSwitch>);
  PreOff = MakePreferencesToggle(282, 26, "Preview Mode Off", Call<PreviewOffSwitch>);
  PreOff->value(1);

  for (std::size_t i = 0; i < sizeof kNumberFields / sizeof kNumberFields[0]; ++i) {
    const NumberField& f = kNumberFields[i];
    auto* v = NewNumberField(f.x, f.y, f.w, 20, f.label, f.decimals);
    v->range(0, f.maximum);
    v->step(f.step);
    v->value(0);
    StylePreferencesLabel(v);
    v->textsize(PREFS_TEXT_SIZE);
    v->callback(f.store);
    SetTypedRule(v, kTypedRules[i]);
    *f.field = v;
  }
  panlaw->value(3);

  for (const TextField& f : kTextFields) {
    auto* in = NewTextField(17, f.y, f.w, 18, f.label);
    in->align(FL_ALIGN_TOP_LEFT);
    StylePreferencesLabel(in);
    in->textsize(PREFS_TEXT_SIZE);
    // Stores when a changed field loses the focus (the default trigger).
    in->callback(f.store);
    *f.field = in;
    if (f.browse) {
      auto* b = new Fl_Button(212, f.y, 14, 18, "*");
      StylePreferencesLabel(b);
      b->callback(f.browse_cb);
      *f.browse = b;
    }
  }

  MixButton = new Fl_Button(16, 316, 100, 28, "Mix");
  MixButton->box(FL_ROUND_UP_BOX);
  MixButton->down_box(FL_ROUND_UP_BOX);
  StylePreferencesLabel(MixButton);
  MixButton->shortcut(FL_CTRL + 'm');
  MixButton->callback(Call<MixCommand>);

  outbits16button = MakePreferencesToggle(280, 195, "16 bit output", Call<Outbits16ToArray>);
  outbits16button->color(static_cast<Fl_Color>(7));
  outbits24button = MakePreferencesToggle(280, 217, "24 bit output", Call<Outbits24ToArray>);
  outbits24button->value(1);
  monobutton = MakePreferencesToggle(280, 240, "mono output", Call<MonoToArray>);
  monobutton->color(static_cast<Fl_Color>(7));

  dither = MakeIntSpinner(334, 271, "Dither", DITHER_HIGHEST, 1);
  dither->callback(Call<DitherToArray>);
  SetTypedRule(dither, {"Dither", 0, DITHER_HIGHEST, true, " bits"});
  // before "Dither", so that it reads "shaped Dither"
  shapedbutton = MakePreferencesToggle(232, 273, "shaped", Call<DitherShapeToArray>);
  shapedbutton->size(56, 15);
  shapedbutton->tooltip(
      "Noise-shaped dither for 16-bit output (the E-weighted filter of Lipshitz et al.): less "
      "noise where the ear hears best, more near the top of the band");
  bgcolor = MakeIntSpinner(334, 341, "Color", 255, kDefaultColor);
  SetTypedRule(bgcolor, {"Color", 0, 255, true, ""});
  bgcolor->callback(Call<SetColor>);

  MakeDeliveryGroup(378);
  w->end();
  return w;
}

void UpdatePreferences() {
  if (!PrefsWindow) return;
  head->value(HeadTailArray[0]);
  tail->value(HeadTailArray[1]);
  Preview_Min->value(PreviewArray[0]);
  Preview_Sec->value(PreviewArray[1]);
  Preview_Msec->value(PreviewArray[2]);
  Preview_Length->value(PreviewArray[3]);
  Xin_Min->value(XinArray[0]);
  Xin_Sec->value(XinArray[1]);
  Xin_Msec->value(XinArray[2]);
  Xout_Min->value(XoutArray[0]);
  Xout_Sec->value(XoutArray[1]);
  Xout_Msec->value(XoutArray[2]);

  if (PreviewOn == 1)
    SetPair(PreOn, PreOff);
  else
    SetPair(PreOff, PreOn);

  ShowText(PathDisplay, Path);
  ShowText(WavDirDisplay, WavDirName);
  ShowText(MixDirDisplay, MixDirName);
  ShowText(LaunchDisplay, LaunchCommand);

  // Any other word length (only a hand-edited prefs.txt holds one) leaves
  // both buttons as they are.
  if (OutbitsStore == 16)
    SetPair(outbits16button, outbits24button);
  else if (OutbitsStore == 24)
    SetPair(outbits24button, outbits16button);

  monobutton->value(monoOn == 1 ? 1 : 0);
  panlaw->value(PanlawStore);

  bgcolor->value(color);
  SetColor();
  dither->value(DitherBits);
  shapedbutton->value(DitherShape == DITHER_SHAPED ? 1 : 0);
  UpdateDelivery();
}

namespace {

// Relative luminance of a colour-map index (sRGB, 0 black .. 1 white).
double Luminance(Fl_Color c) {
  unsigned char rgb[3];
  Fl::get_color(c, rgb[0], rgb[1], rgb[2]);
  double channel[3];
  for (int i = 0; i < 3; ++i) {
    const double v = rgb[i] / 255.0;
    channel[i] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
}

// True when the widget's caption is drawn on its window's background: a
// widget without a box of its own, or a caption placed outside the widget.
bool CaptionOnBackground(const Fl_Widget* w) {
  if (w->label() == nullptr || w->label()[0] == '\0') return false;
  if (w->box() == FL_NO_BOX) return true;
  const Fl_Align a = w->align();
  return (a & FL_ALIGN_INSIDE) == 0 &&
         (a & (FL_ALIGN_TOP | FL_ALIGN_BOTTOM | FL_ALIGN_LEFT | FL_ALIGN_RIGHT)) != 0;
}

// Captions on the background keep their own colour where it reads on the
// background; on a background too close to it (yellow captions on colour 7)
// they turn black or white, whichever stands out more.
void FitCaptions(Fl_Group* group, Fl_Color background) {
  static std::map<const Fl_Widget*, Fl_Color> own_colour;
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* w = group->child(i);
    if (CaptionOnBackground(w)) {
      const Fl_Color own = own_colour.emplace(w, w->labelcolor()).first->second;
      w->labelcolor(CaptionColorOn(background, own));
    }
    // A spinner's parts are its own; other groups without a box of their
    // own hold captions on the same background.
    Fl_Group* inner = w->as_group();
    if (inner != nullptr && dynamic_cast<Fl_Spinner*>(w) == nullptr && w->box() == FL_NO_BOX)
      FitCaptions(inner, background);
  }
}

}  // namespace

double ContrastRatio(Fl_Color a, Fl_Color b) {
  double la = Luminance(a), lb = Luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

Fl_Color CaptionColorOn(Fl_Color background, Fl_Color own) {
  if (ContrastRatio(own, background) >= kLeastCaptionContrast) return own;
  return ContrastRatio(FL_BLACK, background) >= ContrastRatio(FL_WHITE, background) ? FL_BLACK
                                                                                    : FL_WHITE;
}

void SetColor() {
  if (bgcolor) {
    // Truncated to an integer colour-map index, held to 0..255.
    double v = bgcolor->value();
    if (!(v >= 0)) v = 0;  // also a NaN
    if (v > 255) v = 255;
    color = static_cast<int>(v);
  }
  for (Fl_Double_Window* const* w : kAllWindows) {
    if (!*w) continue;
    (*w)->color(static_cast<Fl_Color>(color));
    FitCaptions(*w, static_cast<Fl_Color>(color));
    (*w)->redraw();
  }
}

// The order of the cells is the order of the file: the first three make up the "start" line, and
// the fourth is the "length" line.
void PreviewToArray() {
  PreviewArray[0] = static_cast<float>(Preview_Min->value());
  PreviewArray[1] = static_cast<float>(Preview_Sec->value());
  PreviewArray[2] = static_cast<float>(Preview_Msec->value());
  PreviewArray[3] = static_cast<float>(Preview_Length->value());
  ClearStatus();
}

void XinToArray() {
  XinArray[0] = static_cast<float>(Xin_Min->value());
  XinArray[1] = static_cast<float>(Xin_Sec->value());
  XinArray[2] = static_cast<float>(Xin_Msec->value());
  ClearStatus();
}

void XoutToArray() {
  XoutArray[0] = static_cast<float>(Xout_Min->value());
  XoutArray[1] = static_cast<float>(Xout_Sec->value());
  XoutArray[2] = static_cast<float>(Xout_Msec->value());
  ClearStatus();
}

void HeadTailToArray() {
  HeadTailArray[0] = static_cast<float>(head->value());
  HeadTailArray[1] = static_cast<float>(tail->value());
  ClearStatus();
}

// The two pairs of round buttons stay exclusive here rather than by radio
// grouping: a click on either button of a pair flips the pair.
void PreviewOnSwitch() {
  // Clicking "Preview Mode On" while it is lit turns it off, so PreviewOn becomes 0 and "Preview
  // Mode Off" lights up.
  PreviewOn = PreOn->value() ? 1 : 0;
  PreOff->value(PreviewOn ? 0 : 1);
  ClearStatus();
}

void PreviewOffSwitch() {
  // Reads the opposite way to PreviewOnSwitch: a lit "off" button means 0.
  PreviewOn = PreOff->value() ? 0 : 1;
  PreOn->value(PreviewOn);
  ClearStatus();
}

void Outbits16ToArray() {
  const bool set = outbits16button->value() != 0;
  // Clearing the 16 bit button selects 24, so one of the two lengths is stored whichever way the
  // click went.
  OutbitsStore = set ? 16 : 24;
  outbits24button->value(set ? 0 : 1);
  ClearStatus();
}

void Outbits24ToArray() {
  const bool set = outbits24button->value() != 0;
  OutbitsStore = set ? 24 : 16;
  outbits16button->value(set ? 0 : 1);
  ClearStatus();
}

void MonoToArray() {
  monoOn = monobutton->value() ? 1 : 0;
  ClearStatus();
}

void PanlawToArray() {
  PanlawStore = static_cast<float>(panlaw->value());
  ClearStatus();
}

void DitherToArray() { DitherBits = static_cast<int>(dither->value()); }

void DitherShapeToArray() {
  DitherShape = shapedbutton->value() ? DITHER_SHAPED : DITHER_FLAT;
  ClearStatus();
}

// A one-character path or launch command is kept in its cell, but ComposePreferencesText leaves it
// out of prefs.txt.
void StorePath() { CopyToCell(Path, PathDisplay->value()); }
void StoreLaunch() { CopyToCell(LaunchCommand, LaunchDisplay->value()); }
void StoreWaveDir() { CopyToCell(WavDirName, WavDirDisplay->value()); }
void StoreMixDir() { CopyToCell(MixDirName, MixDirDisplay->value()); }

void ChooseDirectory(int target) {
  static const char* const kTitles[] = {"Path to Sonbus", "Wavefile Directory", "Mix Directory"};
  if (target < 1 || target > 3) return;
  // Typed relative paths start in the working folder.
  const std::string dir = ChooseFolder(kTitles[target - 1], CurrentFolder(), false);
  if (!dir.empty()) SetChosenDirectory(target, dir);
}

void SetChosenDirectory(int target, const std::string& chosen) {
  const char* dir = chosen.c_str();
  switch (target) {
    case 1:
      CopyToCell(Path, dir);
      ShowText(PathDisplay, Path);
      break;
    case 2:
      CopyToCell(WavDirName, dir);
      ShowText(WavDirDisplay, WavDirName);
      break;
    case 3:
      CopyToCell(MixDirName, dir);
      ShowText(MixDirDisplay, MixDirName);
      break;
    default:
      break;
  }
}
