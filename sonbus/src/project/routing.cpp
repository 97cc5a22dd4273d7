#include "project/routing.h"

#include <cstring>
#include <string>

#include "model/model.h"

namespace sonbus {

// The names live with the model, where the editor's Timeline finds
// them too.
std::string TrackPath(int c) { return ::TrackFilePath(c); }

std::string DefaultOutputPath() { return ::MixFilePath(); }

}  // namespace sonbus
