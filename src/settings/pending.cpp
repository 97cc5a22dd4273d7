// PENDING: placeholders until the settings files are built (issue 5).
#include <string>

#include "settings/settings.h"

void ApplyPreferencesText(const std::string&) {}
std::string ComposePreferencesText(const std::string&) { return std::string(); }
void ApplyTracksText(const std::string&) {}
