// What each lane of the Timeline's Lanes view shows: its strip's level, pan,
// or the send to reverb 1 or 2, chosen per lane (a click on the lane's name
// steps through them), drawn and edited with the same arithmetic and
// gestures as levels. Plain logic; the window keeps no other state for it.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "timeline/timeline.h"

// The kind lane strip (1..13) shows for its slot: what was chosen for the
// strip, or the level where the slot has no points of that kind (a VCA's
// or the master's pan).
PointParam LaneKind(int strip, int slot);
void SetLaneKind(int strip, PointParam kind);
// Every lane back to its level (a fresh project).
void ResetLaneKinds();
// The kind after kind among those the slot takes, level after the last.
PointParam NextLaneKind(int slot, PointParam kind);
// "level", "pan", "send 1", "send 2".
const char* LaneKindName(PointParam kind);
// The value scale of a lane of the kind: pans left to right down the lane,
// levels and sends in dB.
ValueScale LaneScale(PointParam kind);
// The curve of a strip's points of the kind (with the VCAs' levels for a
// level curve when with_vcas is set).
TimelineCurve LaneCurve(const TimelineStrip& strip, PointParam kind, bool with_vcas);
// The curve's values at the times: levels as TimelineLevels gives them, a
// pan or send from its points, or its static value where it has none.
std::vector<double> LaneValues(const TimelineCurve& curve, PointParam kind,
                               const std::vector<double>& times);
// A value as the read-out shows it: "-6.5 dB", "−∞ dB"; a pan "L 40.0",
// "C", "R 25.0".
std::string LaneValueText(PointParam kind, double value);
