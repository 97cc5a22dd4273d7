#include "render/metadata.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sonbus {

namespace {

// EBU Tech 3285 version 2: a loudness field that holds no figure.
constexpr short NOT_GIVEN = 0x7fff;

void CopyField(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// A figure in hundredths of its unit, or NOT_GIVEN.
short Hundredths(double v) {
  if (!std::isfinite(v)) return NOT_GIVEN;
  const double h = std::round(v * 100);
  return h >= 32767 || h < -32768 ? NOT_GIVEN : static_cast<short>(h);
}

}  // namespace

std::time_t RenderTime() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed && *fixed) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(fixed, &end, 10);
    if (errno == 0 && end && *end == '\0' && v >= 0) return static_cast<std::time_t>(v);
  }
  return std::time(nullptr);
}

SF_BROADCAST_INFO BroadcastInfo(const std::string& description, long long first_frame,
                                std::time_t when) {
  SF_BROADCAST_INFO info;
  std::memset(&info, 0, sizeof info);
  CopyField(info.description, sizeof info.description, description);
  CopyField(info.originator, sizeof info.originator, ORIGINATOR);
  std::tm local{};
  localtime_r(&when, &local);
  char date[32], clock[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", (local.tm_year + 1900) % 10000,
                local.tm_mon + 1, local.tm_mday);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  std::memcpy(info.origination_date, date, sizeof info.origination_date);
  std::memcpy(info.origination_time, clock, sizeof info.origination_time);
  const unsigned long long reference =
      first_frame > 0 ? static_cast<unsigned long long>(first_frame) : 0;
  info.time_reference_low = static_cast<unsigned int>(reference & 0xffffffffu);
  info.time_reference_high = static_cast<unsigned int>(reference >> 32);
  info.version = 2;
  info.loudness_value = info.loudness_range = info.max_true_peak_level = NOT_GIVEN;
  info.max_momentary_loudness = info.max_shortterm_loudness = NOT_GIVEN;
  return info;
}

void SetBroadcastLoudness(SF_BROADCAST_INFO& info, const RenderSummary& figures) {
  info.loudness_value = Hundredths(figures.lufs);
  info.loudness_range = Hundredths(figures.loudness.range);
  info.max_true_peak_level = Hundredths(figures.true_peak_db);
  info.max_momentary_loudness = Hundredths(figures.loudness.max_momentary);
  info.max_shortterm_loudness = Hundredths(figures.loudness.max_short_term);
}

}  // namespace sonbus
