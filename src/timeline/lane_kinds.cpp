// The kind of point each lane shows, and its curve and values.
#include "timeline/lane_kinds.h"

#include <cmath>
#include <cstdio>

#include "model/strip_points.h"
#include "timeline/point_edit.h"

namespace {

// Remembers for each strip which kind of point its Timeline lane shows, and turns that kind into a
// scale, a curve, values and text. The choice is kept as made and checked against the slot on each
// read, so a slot that lacks the kind shows its level while the strip's choice survives. LaneCurve
// gathers the points that LaneValues then evaluates at the asked times.
PointParam g_kinds[NUM_STRIPS + 1] = {};  // by strip; Level (0) to begin with

bool ValidStrip(int strip) { return strip >= 1 && strip <= NUM_STRIPS; }

}  // namespace

PointParam LaneKind(int strip, int slot) {
  if (!ValidStrip(strip)) return PointParam::Level;
  const PointParam k = g_kinds[strip];
  return TakesPoints(slot, k) ? k : PointParam::Level;
}

void SetLaneKind(int strip, PointParam kind) {
  if (ValidStrip(strip)) g_kinds[strip] = kind;
}

void ResetLaneKinds() {
  for (PointParam& k : g_kinds) k = PointParam::Level;
}

PointParam NextLaneKind(int slot, PointParam kind) {
  int k = static_cast<int>(kind);
  for (int step = 1; step < NUM_POINT_PARAMS; ++step) {
    // The kind's number serves as its position in POINT_PARAMS. The remainder wraps past the end,
    // and step stops short of a full round, so kind itself is not tried again.
    const PointParam next = POINT_PARAMS[(k + step) % NUM_POINT_PARAMS];
    if (TakesPoints(slot, next)) return next;
  }
  return PointParam::Level;
}

const char* LaneKindName(PointParam kind) {
  switch (kind) {
    case PointParam::Pan:
      return "pan";
    case PointParam::Send1:
      return "send 1";
    case PointParam::Send2:
      return "send 2";
    case PointParam::Level:
      break;
  }
  return "level";
}

ValueScale LaneScale(PointParam kind) {
  return kind == PointParam::Pan ? ValueScale::Pan : ValueScale::Level;
}

TimelineCurve LaneCurve(const TimelineStrip& strip, PointParam kind, bool with_vcas) {
  TimelineCurve c;
  c.strip = strip;
  c.points = TablePoints(PointsOf(kind), strip.slot, &c.indices);
  if (kind == PointParam::Level) c.vcas = automation::FaderVcas(strip.slot, with_vcas);
  return c;
}

std::vector<double> LaneValues(const TimelineCurve& curve, PointParam kind,
                               const std::vector<double>& times) {
  if (kind == PointParam::Level) return TimelineLevels({curve}, times)[0];
  // Filled with the static value first, so a lane without points can return at once.
  std::vector<double> values(times.size(), StaticValue(kind, curve.strip.slot));
  if (curve.points.empty()) return values;
  const automation::Envelope env(curve.points);
  for (std::size_t j = 0; j < times.size(); ++j) values[j] = env.LevelAt(times[j]);
  return values;
}

std::string LaneValueText(PointParam kind, double value) {
  if (kind != PointParam::Pan) return LevelText(value);
  if (!std::isfinite(value)) return "C";
  // Rounded before the sign is read: -0.04 becomes 0 and shows "C", not "L 0.0", while -0.06 shows
  // "L 0.1".
  const double rounded = std::round(value * 10) / 10;
  if (rounded == 0) return "C";
  char text[32];
  std::snprintf(text, sizeof text, "%s %.1f", rounded < 0 ? "L" : "R", std::fabs(rounded));
  return text;
}
