// The facts of a finished render for a program (see model/facts.h): the
// file as written, its meters, the delivery's work and the stems.
#pragma once

#include "plan/facts_out.h"
#include "plan/summary.h"

namespace sonbus {

void PutMixFacts(FactsOut& facts, const RenderSummary& s);

}  // namespace sonbus
