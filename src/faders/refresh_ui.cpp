// The whole refresh: loads every window from the project.
#include "core/core.h"
#include "effects/effects.h"
#include "faders/faders.h"
#include "settings/settings.h"

// Runs the loaders one after another to bring the windows in line with the project. UpdateNames
// ends with UpdateSubmix and UpdateVCA itself, so both run twice here.
void UpdateGUI() {
  LoadEffectControls();
  LoadReverbControls();
  ShowStatusBuffer();
  UpdateSolos();
  UpdateMutes();
  UpdateVolumes();
  UpdatePan();
  UpdateOffset();
  UpdateRamp();
  UpdateShape();
  UpdateTime();
  UpdateChannelActive();
  UpdateIndexActive();
  UpdateCueName();
  UpdateMixName();
  UpdatePreferences();
  UpdateSubmix();
  UpdateVCA();
  UpdateNames();
}
