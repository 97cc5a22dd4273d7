/*
 * Builds the descriptive data of a mix: the text of a CUE sheet from the global time index arrays,
 * and a WAV broadcast chunk. The chunk is made in two steps, because its loudness is known later
 * than its description and times: BroadcastInfo marks the figures as not given, then
 * SetBroadcastLoudness fills them in. Nothing is written to disk here; callers get the sheet and
 * the chunk back as values.
 */
#include "render/metadata.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/model.h"

namespace sonbus {

namespace {

// EBU Tech 3285 version 2: a loudness field that holds no figure.
constexpr short NOT_GIVEN = 0x7fff;

// Pads with zeros, or cuts text that is too long; a text that fills the field leaves no
// terminating zero.
void CopyField(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// A figure in hundredths of its unit, or NOT_GIVEN.
short Hundredths(double v) {
  // -23.04 becomes -2304. 327.67 would become 32767, the marker itself, so it counts as not given,
  // as do infinities and NaN.
  if (!std::isfinite(v)) return NOT_GIVEN;
  const double h = std::round(v * 100);
  return h >= 32767 || h < -32768 ? NOT_GIVEN : static_cast<short>(h);
}

// A text in a CUE sheet's quotes: no quote or line end of its own.
std::string Quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) q += c == '"' ? '\'' : (c == '\n' || c == '\r') ? ' ' : c;
  return q + "\"";
}

// "mm:ss:ff": minutes (as many as it takes), seconds and CD frames.
std::string CueTime(long long frame, double fs) {
  // Rounds down to the CD frame: frame 100000 at 48000 Hz gives 156.25, so 156, written 00:02:06.
  const long long cd = static_cast<long long>(std::floor(static_cast<double>(frame) * 75 / fs));
  char b[48];
  std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld", cd / (75 * 60), cd / 75 % 60, cd % 75);
  return b;
}

}  // namespace

CueSheet MakeCueSheet(const std::string& audio_file, int format, const std::string& title,
                      long long first_frame, long long frames, double fs,
                      std::vector<std::string>& warnings) {
  std::vector<std::pair<long long, int>> cues;  // file frame, index
  for (int i = 0; i < NUM_INDICES; ++i) {
    if (IndexActiveArray[i] != 1 || CueNameBuffer[i][0] == '\0') continue;
    const double t = IndexMin[i] * 60.0 + IndexSec[i] + IndexMsec[i] / 1000.0;
    if (!std::isfinite(t)) continue;
    // The clamp keeps llround within the range of long long however far off the time is. Cues
    // before the file's first frame or at its end and beyond are dropped.
    const long long at = std::llround(std::clamp(t * fs, -1e15, 1e15)) - first_frame;
    if (at >= 0 && at < frames) cues.push_back({at, i});
  }
  // Pairs compare by frame, then by index, so cues at the same frame stay in index order.
  std::stable_sort(cues.begin(), cues.end());
  CueSheet sheet;
  sheet.text = "REM COMMENT " + Quoted(ORIGINATOR) + "\nTITLE " + Quoted(title) + "\nFILE " +
               Quoted(audio_file) + (format == FORMAT_MP3 ? " MP3\n" : " WAVE\n");
  for (const auto& [at, i] : cues) {
    if (sheet.tracks == 99) {
      warnings.push_back("the CUE sheet holds 99 tracks: the cue names from time index " +
                         std::to_string(i + 1) + " on are left out");
      break;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++sheet.tracks);
    sheet.text += std::string("  TRACK ") + number + " AUDIO\n    TITLE " +
                  Quoted(CueNameBuffer[i]) + "\n    INDEX 01 " + CueTime(at, fs) + "\n";
  }
  return sheet;
}

std::time_t RenderTime() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed && *fixed) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(fixed, &end, 10);
    // The whole string must be a number, not negative and in range; otherwise the current time is
    // used.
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
  // The remainder keeps the year to four digits, so the date fills its ten bytes exactly.
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", (local.tm_year + 1900) % 10000,
                local.tm_mon + 1, local.tm_mday);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  // The fields hold 10 and 8 bytes with no room for a terminator, so just the characters are
  // copied.
  std::memcpy(info.origination_date, date, sizeof info.origination_date);
  std::memcpy(info.origination_time, clock, sizeof info.origination_time);
  const unsigned long long reference =
      first_frame > 0 ? static_cast<unsigned long long>(first_frame) : 0;
  // The 64-bit sample count is split into two 32-bit halves.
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
