// Reading the project folder with the editor's own readers.
#pragma once

#include <string>

namespace sonbus {

// Resets the tables, then reads faders.txt, tracks.txt and prefs.txt from
// the working directory into them. faders.txt and tracks.txt must exist;
// without prefs.txt the render settings keep their defaults. On failure
// returns false with the file and the reason in error.
bool LoadProject(std::string& error);

}  // namespace sonbus
