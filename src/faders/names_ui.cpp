// Channel numbers and names on the strips, and naming a regular channel
// after a file picked in a file chooser.
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <FL/filename.H>

#include <string>
#include <vector>

#include "effects/effects_ui.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "widgets/widgets_ui.h"

namespace {
constexpr const char* kUnavailable = "(unavailable)";

// The controls of strip k that edit its slot (the number display aside).
std::vector<Fl_Widget*> StripControls(int k) {
  std::vector<Fl_Widget*> controls = {*autoStrip[k - 1], *volStrip[k - 1],   *ofsStrip[k - 1],
                                      *rampStrip[k - 1], *shapeStrip[k - 1], *panStrip[k - 1]};
  if (k <= VCA_STRIP) {
    controls.push_back(*soloStrip[k - 1]);
    controls.push_back(*muteStrip[k - 1]);
    controls.push_back(*nameStrip[k - 1]);
  }
  if (k <= REGULAR_STRIPS) controls.push_back(*browseStrip[k - 1]);
  return controls;
}

// A strip without a slot shows neutral values, greyed, rather than what
// another slot left there.
void ShowStripWithoutSlot(int k) {
  ShowSpinnerValue(*volStrip[k - 1], 0);
  (*ofsStrip[k - 1])->value(0);
  (*rampStrip[k - 1])->value(0);
  (*shapeStrip[k - 1])->value(1);
  (*panStrip[k - 1])->value(0);
  (*autoStrip[k - 1])->value(0);
  if (k <= VCA_STRIP) {
    (*soloStrip[k - 1])->value(0);
    (*muteStrip[k - 1])->value(0);
  }
}

// Greys the strips that have no slot at the selected bank, and the VCA
// strip's solo and mute, which no file stores and the mix does not use.
void UpdateStripAvailability() {
  const int bank = SelectedBank();
  for (int k = 1; k <= NUM_STRIPS; ++k) {
    const bool has_slot = StripSlot(bank, k) >= 0;
    for (Fl_Widget* w : StripControls(k)) {
      if (has_slot)
        w->activate();
      else
        w->deactivate();
    }
    if (!has_slot) ShowStripWithoutSlot(k);
  }
  solo12->deactivate();
  mute12->deactivate();
}

}  // namespace

void UpdateDisplayNumbers() {
  const int bank = SelectedBank();
  for (int k = 1; k <= REGULAR_STRIPS; ++k) {
    Fl_Value_Output* number = *dispStrip[k - 1];
    const int s = StripSlot(bank, k);
    number->value(s >= 0 ? s : 0);
    // Strips 8..10 of the last bank have no channel to number.
    if (s >= 0)
      number->show();
    else
      number->hide();
  }
  // The submix and VCA strips show the bank number even where that submix
  // and VCA do not exist (banks 9..13).
  DispNum11->value(bank);
  DispNum12->value(bank);
}

void UpdateNames() {
  const int bank = SelectedBank();
  UpdateStripAvailability();
  for (int k = 1; k <= VCA_STRIP; ++k) {
    const int s = StripSlot(bank, k);
    (*nameStrip[k - 1])->value(s >= 0 ? NameBuffer[s] : kUnavailable);
  }
  name13->value(NameBuffer[MASTER_SLOT]);
  UpdateDisplayNumbers();
  ShowCurrentSlotName();
  UpdateSubmix();
  UpdateVCA();
}

namespace {

// "The name of track 3", "The name of submix 2", "The name of VCA 1",
// for the report of a name that did not fit its cell.
std::string SlotWhat(int slot) {
  if (slot >= VcaSlot(1)) return "The name of VCA " + std::to_string(slot - VcaSlot(1) + 1);
  if (slot >= SubmixSlot(1)) return "The name of submix " + std::to_string(slot - NUM_CHANNELS);
  if (slot == MASTER_SLOT) return "The name of the master";
  return "The name of track " + std::to_string(slot);
}

}  // namespace

void StoreNames() {
  const int bank = SelectedBank();
  // Name fields without a slot (the submix and VCA strips at banks 9..13,
  // strips 8..10 at bank 13) hold "(unavailable)": StripSlot leaves them out.
  for (int k = 1; k <= VCA_STRIP; ++k) {
    const int s = StripSlot(bank, k);
    if (s < 0) continue;
    // A name cut to fit is shown as stored.
    Fl_Input* field = *nameStrip[k - 1];
    if (!CopyTypedToCell(NameBuffer[s], field->value(), SlotWhat(s).c_str()))
      field->value(NameBuffer[s]);
  }
  RefreshEffectsNameFromSelector();
  UpdateSubmix();
  UpdateVCA();
}

void ChooseFile(int strip) {
  if (strip < 1 || strip > REGULAR_STRIPS) return;
  BrowseNumber = strip;
  // A chooser per browse, kept: the pick arrives later through Set_File.
  CH = new Fl_File_Chooser(".", nullptr, Fl_File_Chooser::SINGLE, nullptr);
  CH->callback(Set_File);
  CH->show();
}

void Set_File(Fl_File_Chooser* chooser, void*) {
  if (chooser != nullptr) NameChannelFromPick(chooser->value());
}

void NameChannelFromPick(const char* picked) {
  if (picked == nullptr || picked[0] == '\0') return;
  // The chooser reports every click, also on a folder it is browsing
  // through; only a file names a track.
  if (fl_filename_isdir(picked)) return;
  // The bank is read now, not when the chooser opened. BrowseNumber is
  // shared with the Preferences window's directory choosers; only a regular
  // strip number names a channel.
  if (BrowseNumber < 1 || BrowseNumber > REGULAR_STRIPS) return;
  const int s = StripSlot(SelectedBank(), BrowseNumber);
  if (s < 0) return;
  CopyTypedToCell(NameBuffer[s], picked, SlotWhat(s).c_str());
  UpdateNames();
  UpdateSubmix();
  UpdateVCA();
}
