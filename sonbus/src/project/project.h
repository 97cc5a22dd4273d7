// Reading the project folder with the editor's own readers.
#pragma once

#include <string>
#include <vector>

namespace sonbus {

// Resets the tables, then reads faders.txt, tracks.txt and prefs.txt from
// the working directory into them. faders.txt and tracks.txt must exist;
// without prefs.txt the render settings keep their defaults. On failure
// returns false with the file and the reason in error. A setting of
// prefs.txt beyond its control's range is read as the nearest value in it
// and named in warnings, except the settings that fix the length of the
// mix (start, length, xin, xout, head, tail), which refuse the project.
bool LoadProject(std::string& error, std::vector<std::string>* warnings = nullptr);

}  // namespace sonbus
