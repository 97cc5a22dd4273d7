// Channel numbers and names on the strips, and naming a regular channel
// after a file picked in a file chooser.
#include <FL/Fl_File_Chooser.H>
#include <FL/filename.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Output.H>

#include "core/core.h"
#include "effects/effects.h"
#include "faders/faders.h"

namespace {
constexpr const char* kUnavailable = "(unavailable)";
}

void UpdateDisplayNumbers() {
  const int bank = SelectedBank();
  for (int k = 1; k <= REGULAR_STRIPS; ++k) (*dispStrip[k - 1])->value(StripSlot(bank, k));
  // The submix and VCA strips show the bank number even where that submix
  // and VCA do not exist (banks 9..12).
  DispNum11->value(bank);
  DispNum12->value(bank);
}

void UpdateNames() {
  const int bank = SelectedBank();
  for (int k = 1; k <= REGULAR_STRIPS; ++k) (*nameStrip[k - 1])->value(NameBuffer[StripSlot(bank, k)]);
  for (int k : {SUBMIX_STRIP, VCA_STRIP}) {
    const int s = StripSlot(bank, k);
    (*nameStrip[k - 1])->value(s >= 0 ? NameBuffer[s] : kUnavailable);
  }
  name13->value(NameBuffer[MASTER_SLOT]);
  UpdateDisplayNumbers();
  ShowCurrentSlotName();
  UpdateSubmix();
  UpdateVCA();
}

void StoreNames() {
  const int bank = SelectedBank();
  // Submix and VCA name fields at banks 9..12 hold "(unavailable)" and
  // belong to no slot: StripSlot leaves them out.
  for (int k = 1; k <= VCA_STRIP; ++k) {
    const int s = StripSlot(bank, k);
    if (s >= 0) CopyToCell(NameBuffer[s], (*nameStrip[k - 1])->value());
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
  CopyToCell(NameBuffer[s], picked);
  UpdateNames();
  UpdateSubmix();
  UpdateVCA();
}
