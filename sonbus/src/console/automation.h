// Level automation: the engine uses the editor's own arithmetic (a slot's
// points, the level between them, gains per block), linked from the
// widget-free library, so what the Timeline window draws is what it renders.
#pragma once

#include "timeline/timeline.h"

namespace sonbus {

using automation::Envelope;
using automation::FaderGain;
using automation::IndexSeconds;
using automation::Point;
using automation::SlotPoints;

}  // namespace sonbus
