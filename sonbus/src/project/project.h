// Reading the project folder with the editor's own readers.
#pragma once

#include <string>
#include <vector>

namespace sonbus {

// Resets the tables, then reads faders.txt, tracks.txt and prefs.txt from
// the working directory into them. faders.txt and tracks.txt must exist;
// without prefs.txt the render settings keep their defaults. On failure
// returns false with the file, the line and the reason in error. A
// faders.txt that is empty, not text, without its end line, or with more
// time lines than time indices, and a value that is not a number, refuse
// the project. A setting of prefs.txt beyond its control's range is read as
// the nearest value in it and named in warnings, except the settings that
// fix the length of the mix (start, length, xin, xout, head, tail), a
// loudness target or ceiling held louder than asked, and a format other
// than wav and flac, which refuse the project.
bool LoadProject(std::string& error, std::vector<std::string>* warnings = nullptr);

}  // namespace sonbus
