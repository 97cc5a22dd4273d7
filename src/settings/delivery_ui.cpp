// The Delivery group of the Preferences window: a loudness preset (or a
// free target and ceiling), stems, how a mono mix's loudness is measured,
// and the output format.
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Value_Input.H>

#include <cstring>
#include <string>

#include "model/model.h"
#include "settings/settings.h"
#include "settings/settings_ui.h"
#include "widgets/widgets_ui.h"

Fl_Choice* LoudnessPresetChoice = nullptr;
Fl_Value_Input* LoudnessField = nullptr;
Fl_Value_Input* CeilingField = nullptr;
Fl_Round_Button* stemsbutton = nullptr;
Fl_Choice* OutputFormatChoice = nullptr;
Fl_Choice* MixRateChoice = nullptr;
Fl_Round_Button* cuesheetbutton = nullptr;
Fl_Round_Button* dualmonobutton = nullptr;
Fl_Round_Button* gainonlybutton = nullptr;
Fl_Choice* StemSourceChoice = nullptr;

namespace {

Fl_Value_Input* MakeLevelField(int x, int y, const char* label, double lowest, double highest,
                               const TypedRule& rule) {
  auto* v = NewNumberField(x, y, 50, 20, label, 1);
  v->range(lowest, highest);
  v->step(0.1);
  StylePreferencesLabel(v);
  v->textsize(PREFS_TEXT_SIZE);
  v->callback(Call<LoudnessToArray>);
  SetTypedRule(v, rule);
  return v;
}

// A label as a menu item's text: the menu would take "/" for a submenu and
// "&" and "_" for marks.
std::string MenuText(const char* label) {
  std::string t;
  for (const char* c = label; *c; ++c) {
    if (std::strchr("/&_\\", *c)) t += '\\';
    t += *c;
  }
  return t;
}

// The output format's menu, items in the order of the formats (FORMAT_WAV
// first).
// The items of the "Format" menu: a format, and for MP3 its bit rate mode.
struct FormatItem {
  const char* label;
  int format, vbr;
};
constexpr FormatItem kFormatItems[] = {
    {"WAV", FORMAT_WAV, 0},
    {"FLAC", FORMAT_FLAC, 0},
    {"32-bit float WAV", FORMAT_FLOAT, 0},
    {"MP3 320 kbit/s", FORMAT_MP3, 0},
    {"MP3 VBR", FORMAT_MP3, 1},
    {"Opus (48 kHz)", FORMAT_OPUS, 0},
};
constexpr int kFormatItemCount = sizeof kFormatItems / sizeof kFormatItems[0];

void MakeFormatChoice(int y) {
  OutputFormatChoice = new Fl_Choice(60, y, 150, 20, "Format");
  StylePreferencesLabel(OutputFormatChoice);
  OutputFormatChoice->textsize(PREFS_TEXT_SIZE);
  for (const FormatItem& item : kFormatItems) OutputFormatChoice->add(MenuText(item.label).c_str());
  OutputFormatChoice->value(0);
  OutputFormatChoice->callback(Call<OutputFormatToArray>);
  OutputFormatChoice->tooltip(
      "32-bit float WAV keeps every level as rendered: no word length, no dither, nothing cut. "
      "MP3 and Opus files are decoded and measured, and held under the ceiling as decoded");
}

// The item of the format settings (WAV for a format that none names).
int CurrentFormatItem() {
  for (int i = 0; i < kFormatItemCount; ++i)
    if (kFormatItems[i].format == OutputFormat &&
        (OutputFormat != FORMAT_MP3 || kFormatItems[i].vbr == (Mp3Vbr == 1 ? 1 : 0)))
      return i;
  return 0;
}

// The rates of the "Rate" menu after "as the tracks" (0); a rate set
// otherwise (prefs.txt, the engine's --rate) shows as one more item.
constexpr int kMixRates[] = {0, 44100, 48000, 88200, 96000};
constexpr int kRateItems = sizeof kMixRates / sizeof kMixRates[0];
int g_other_rate = 0;  // the rate of the item after them, 0: none

void MakeRateChoice(int y) {
  MixRateChoice = new Fl_Choice(290, y, 120, 20, "Rate");
  StylePreferencesLabel(MixRateChoice);
  MixRateChoice->textsize(PREFS_TEXT_SIZE);
  MixRateChoice->add("as the tracks");
  for (int i = 1; i < kRateItems; ++i)
    MixRateChoice->add((std::to_string(kMixRates[i]) + " Hz").c_str());
  MixRateChoice->value(0);
  MixRateChoice->callback(Call<MixRateToArray>);
  MixRateChoice->tooltip("Tracks at another rate are converted to it while they are read");
}

void ShowMixRate() {
  for (int i = 0; i < kRateItems; ++i)
    if (kMixRates[i] == MixRate) {
      MixRateChoice->value(i);
      return;
    }
  const std::string label = std::to_string(MixRate) + " Hz";
  if (g_other_rate == 0)
    MixRateChoice->add(label.c_str());
  else
    MixRateChoice->replace(kRateItems, label.c_str());
  g_other_rate = MixRate;
  MixRateChoice->value(kRateItems);
}

}  // namespace

void MakeDeliveryGroup(int y) {
  // a group without a box of its own: its captions stand on the window's
  // background and follow its colour like every other caption
  auto* g = new Fl_Group(10, y, 410, 162, "Delivery");
  g->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  StylePreferencesLabel(g);
  auto* frame = new Fl_Box(10, y + 16, 410, 144);
  frame->box(FL_ENGRAVED_FRAME);

  LoudnessPresetChoice = new Fl_Choice(60, y + 28, 210, 20, "Preset");
  StylePreferencesLabel(LoudnessPresetChoice);
  LoudnessPresetChoice->textsize(PREFS_TEXT_SIZE);
  for (const LoudnessPreset& p : kLoudnessPresets)
    LoudnessPresetChoice->add(MenuText(p.label).c_str());
  LoudnessPresetChoice->value(LOUDNESS_OFF);
  LoudnessPresetChoice->callback(Call<LoudnessPresetToArray>);

  LoudnessField =
      MakeLevelField(360, y + 28, "Target LUFS", LOWEST_LOUDNESS_TARGET, HIGHEST_LOUDNESS_TARGET,
                     {"Target", LOWEST_LOUDNESS_TARGET, HIGHEST_LOUDNESS_TARGET, false, " LUFS"});
  LoudnessField->value(DEFAULT_LOUDNESS_TARGET);
  CeilingField = MakeLevelField(360, y + 58, "Ceiling dBTP", LOWEST_CEILING, HIGHEST_CEILING,
                                {"Ceiling", LOWEST_CEILING, HIGHEST_CEILING, false, " dBTP"});
  CeilingField->value(DEFAULT_CEILING);

  stemsbutton = MakePreferencesToggle(59, y + 61, "stems", Call<StemsToArray>);
  // items in the order of the StemSource values
  StemSourceChoice = new Fl_Choice(132, y + 58, 146, 20);
  StemSourceChoice->textsize(PREFS_TEXT_SIZE);
  for (const char* item : {"of the buses", "channels, post-fader", "channels, pre-fader"})
    StemSourceChoice->add(item);
  StemSourceChoice->value(STEMS_OF_BUSES);
  StemSourceChoice->callback(Call<StemSourceToArray>);
  StemSourceChoice->tooltip(
      "Stems of the buses into the master, or one per channel: after its fader and pan "
      "(post-fader) or as it leaves its effects (pre-fader)");
  // off: a mono mix is measured as one channel, as standard meters do
  dualmonobutton = MakePreferencesToggle(59, y + 83, "dual-mono loudness", Call<DualMonoToArray>);
  // as wide as its caption, so that a menu popped up over the caption (the
  // stems' menu above) leaves it whole when it closes
  dualmonobutton->size(130, 15);
  dualmonobutton->tooltip(
      "Measures a mono mix as if it played on both loudspeakers, 3 LU above its one channel");
  gainonlybutton =
      MakePreferencesToggle(250, y + 86, "gain only (never limit)", Call<GainOnlyToArray>);
  gainonlybutton->size(160, 15);
  gainonlybutton->tooltip(
      "Reaches the target by gain alone: where that would break the ceiling, the gain is "
      "lowered instead of limiting, and the summary says by how much the target is missed");
  cuesheetbutton = MakePreferencesToggle(59, y + 134, "CUE sheet", Call<CueSheetToArray>);
  cuesheetbutton->tooltip(
      "Writes the cue names of the active time indices beside the mix as <mix name>.cue");
  MakeFormatChoice(y + 107);
  MakeRateChoice(y + 107);
  g->end();
}

void UpdateDelivery() {
  if (!LoudnessPresetChoice) return;
  LoudnessPresetChoice->value(CurrentLoudnessPreset());
  LoudnessField->value(LoudnessTarget);
  CeilingField->value(TruePeakCeiling);
  stemsbutton->value(StemsOn == 1 ? 1 : 0);
  OutputFormatChoice->value(CurrentFormatItem());
  dualmonobutton->value(DualMonoOn == 1 ? 1 : 0);
  ShowMixRate();
  cuesheetbutton->value(CueSheetOn == 1 ? 1 : 0);
  gainonlybutton->value(GainOnlyOn == 1 ? 1 : 0);
  StemSourceChoice->value(
      StemSource >= STEMS_OF_BUSES && StemSource <= STEMS_PRE_FADER ? StemSource : STEMS_OF_BUSES);
}

void LoudnessPresetToArray() {
  ApplyLoudnessPreset(LoudnessPresetChoice->value());
  LoudnessField->value(LoudnessTarget);
  CeilingField->value(TruePeakCeiling);
  ClearStatus();
}

void LoudnessToArray() {
  // a typed target or ceiling is a target of the user's own
  LoudnessTarget = static_cast<float>(LoudnessField->value());
  TruePeakCeiling = static_cast<float>(CeilingField->value());
  LoudnessOn = 1;
  LoudnessPresetChoice->value(CurrentLoudnessPreset());
  ClearStatus();
}

void StemsToArray() {
  StemsOn = stemsbutton->value() ? 1 : 0;
  ClearStatus();
}

void CueSheetToArray() {
  CueSheetOn = cuesheetbutton->value() ? 1 : 0;
  ClearStatus();
}

void MixRateToArray() {
  const int picked = MixRateChoice->value();
  if (picked >= 0 && picked < kRateItems) MixRate = kMixRates[picked];
  if (picked == kRateItems) MixRate = g_other_rate;
  ClearStatus();
}

void OutputFormatToArray() {
  const int picked = OutputFormatChoice->value();
  const FormatItem& item = kFormatItems[picked >= 0 && picked < kFormatItemCount ? picked : 0];
  OutputFormat = item.format;
  // the bit rate mode belongs to MP3: picking another format keeps it
  if (item.format == FORMAT_MP3) Mp3Vbr = item.vbr;
  ClearStatus();
}

void StemSourceToArray() {
  const int picked = StemSourceChoice->value();
  StemSource = picked >= STEMS_OF_BUSES && picked <= STEMS_PRE_FADER ? picked : STEMS_OF_BUSES;
  ClearStatus();
}

void GainOnlyToArray() {
  GainOnlyOn = gainonlybutton->value() ? 1 : 0;
  ClearStatus();
}

void DualMonoToArray() {
  DualMonoOn = dualmonobutton->value() ? 1 : 0;
  ClearStatus();
}
