// Plain rules behind the number and text fields of every window: how a
// number and a clock time are shown, where a spinner step lands, and which
// Ctrl keys a text field keeps for itself.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/model.h"

namespace {

constexpr int kMostDecimals = 6;

std::string Fixed(double value, int decimals) {
  char buf[128];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  if (n < 0) return std::string();
  return std::string(buf, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

// True when text reads back as the same single-precision number: the
// project keeps floats, so that is "shown as stored".
bool ReadsBackAs(const std::string& text, double value) {
  const double back = std::strtod(text.c_str(), nullptr);
  return static_cast<float>(back) == static_cast<float>(value);
}

}  // namespace

int StepDecimals(double step) {
  step = std::fabs(step);
  if (!(step > 0) || !std::isfinite(step)) return 0;
  double scaled = step;
  for (int d = 0; d < kMostDecimals; ++d) {
    if (std::fabs(scaled - std::nearbyint(scaled)) < 1e-9 * (scaled > 1 ? scaled : 1)) return d;
    scaled *= 10;
  }
  return kMostDecimals;
}

int ShownDecimals(double value, int min_decimals, int max_decimals) {
  if (min_decimals < 0) min_decimals = 0;
  if (max_decimals < min_decimals) max_decimals = min_decimals;
  if (!std::isfinite(value)) return min_decimals;
  for (int d = min_decimals; d < max_decimals; ++d)
    if (ReadsBackAs(Fixed(value, d), value)) return d;
  return max_decimals;
}

std::string ShownNumber(double value, int min_decimals, int max_decimals) {
  return Fixed(value, ShownDecimals(value, min_decimals, max_decimals));
}

std::string ReportedNumber(double value) {
  if (!(std::fabs(value) >= 1e6)) return ShownNumber(value, 0, 3);
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", value);
  return b;
}

namespace {

// The clock text of seconds (NaN and infinite read as 0), the minutes as
// many as it takes, or with hours_from_an_hour the hours before them once
// the time rounds to an hour or more.
std::string Clock(double seconds, bool with_sign, bool hours_from_an_hour) {
  if (!std::isfinite(seconds) || (seconds < 0 && !with_sign)) seconds = 0;
  // In doubles: exact up to 2^53 milliseconds, and no overflow beyond (a
  // time past 1e300 s, which no millisecond count could hold, reads as that).
  const double ms = std::round(std::fmin(std::fabs(seconds), 1e300) * 1000);
  const double rest = std::fmod(ms, 60000);
  const double minutes = (ms - rest) / 60000;
  const int sec = static_cast<int>(rest / 1000);
  const int msec = static_cast<int>(rest - sec * 1000.0);
  const char* sign = seconds < 0 ? "-" : "";
  char text[400];  // the minutes of 1e300 s take 299 digits
  if (hours_from_an_hour && minutes >= 60) {
    const double min = std::fmod(minutes, 60);
    std::snprintf(text, sizeof text, "%s%.0f:%02d:%02d.%03d", sign, (minutes - min) / 60,
                  static_cast<int>(min), sec, msec);
  } else {
    std::snprintf(text, sizeof text, "%s%.0f:%02d.%03d", sign, minutes, sec, msec);
  }
  return text;
}

}  // namespace

std::string ClockText(double seconds, bool with_sign) { return Clock(seconds, with_sign, false); }

std::string HoursClockText(double seconds) { return Clock(seconds, false, true); }

double StepOnGrid(double value, double step, int direction, double minimum, double maximum) {
  step = std::fabs(step);
  if (std::isnan(value)) return direction > 0 ? minimum : maximum;
  if (direction > 0 && value >= maximum) return value;  // at or above the top: stays
  if (direction < 0 && value <= minimum) return value;  // at or below the bottom: stays
  double next;
  if (!(step > 0)) {
    next = direction > 0 ? maximum : minimum;
  } else {
    // The grid point above (or below) the value; a value already on the
    // grid moves one whole step. Multiples of a decimal step are formed
    // by dividing by its inverse, so 28 steps of 0.1 give exactly -2.8 and
    // zero is a plain 0, never -0.
    const double n =
        direction > 0 ? std::floor(value / step + 1e-6) + 1 : std::ceil(value / step - 1e-6) - 1;
    const double inverse = std::nearbyint(1 / step);
    if (step < 1 && inverse > 0 && std::fabs(inverse * step - 1) < 1e-9)
      next = n / inverse;
    else
      next = n * step;
  }
  if (next > maximum) next = maximum;
  if (next < minimum) next = minimum;
  if (next == 0) next = 0.0;  // no -0 from a step
  return next;
}

FieldKey ClassifyFieldKey(int key, bool ctrl, bool shift, bool read_only, bool uncommitted) {
  // Only Ctrl with a character key is in question; everything else
  // (typing, arrows, Ctrl+Left and the like) is the field's.
  if (!ctrl || key < 0x20 || key > 0x7e) return FieldKey::Field;
  if (key >= 'A' && key <= 'Z') key = key - 'A' + 'a';
  switch (key) {
    case 'a':
    case 'c':
      return shift ? FieldKey::Program : FieldKey::Field;
    case 'x':
    case 'v':
      return shift || read_only ? FieldKey::Program : FieldKey::Field;
    case 'z':
      return uncommitted && !read_only ? FieldKey::Field : FieldKey::Program;
    case 'y':
      return uncommitted && !read_only && !shift ? FieldKey::Field : FieldKey::Program;
    default:
      return FieldKey::Program;
  }
}

void BlankControlCharacters(char* text, std::size_t length) {
  if (text == nullptr) return;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) text[i] = ' ';
  }
}

bool ReadTypedNumber(const char* text, double& value) {
  if (text == nullptr) return false;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (*p >= '0' && *p <= '9') ++p, ++digits;
  // A decimal comma, as people of comma locales type it, is the point.
  const char* point = *p == '.' || *p == ',' ? p : nullptr;
  if (point != nullptr) {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!(*p >= '0' && *p <= '9')) return false;
    while (*p >= '0' && *p <= '9') ++p;
  }
  const char* end = p;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return false;
  // Only the checked characters reach the conversion, which is decimal here
  // and reads the point only.
  std::string number(start, end);
  if (point != nullptr) number[static_cast<std::size_t>(point - start)] = '.';
  const double v = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  value = v == 0 ? 0.0 : v;  // "-0" is 0
  return true;
}

namespace {

// A range end as the reason shows it: "12", "-144", "0.125".
std::string RangeEnd(double v) { return ShownNumber(v, 0, 3); }

}  // namespace

std::string TypedRefusal(const char* text, const TypedRule* rule, double& value) {
  const std::string what = rule != nullptr ? rule->what : "The value";
  double v = 0;
  if (!ReadTypedNumber(text, v)) return what + " must be a decimal number";
  if (rule == nullptr) {
    value = v;
    return std::string();
  }
  const bool low = std::isfinite(rule->minimum);
  const bool high = std::isfinite(rule->maximum);
  if ((low && v < rule->minimum) || (high && v > rule->maximum)) {
    std::string reason = what + " must be ";
    if (low && high)
      reason += "between " + RangeEnd(rule->minimum) + " and " + RangeEnd(rule->maximum);
    else if (low)
      reason += RangeEnd(rule->minimum) + " or more";
    else
      reason += RangeEnd(rule->maximum) + " or less";
    return reason + rule->unit;
  }
  if (rule->whole && v != std::floor(v)) return what + " must be a whole number";
  value = v;
  return std::string();
}
