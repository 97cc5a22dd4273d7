/*
 * Stamps the finished mix file and stores its short-term loudness curve under that stamp, giving
 * up silently without a positive step or a stamp.
 */
#include "render/loudness_profile.h"

#include "overview/overview.h"

namespace sonbus {

void KeepLoudnessProfile(const std::string& target, const LoudnessFigures& figures) {
  if (!(figures.short_term_step > 0)) return;
  overview::FileStamp stamp;
  std::string error;
  if (!overview::StampFile(target, stamp, error)) return;
  overview::LoudnessProfile profile;
  profile.step = figures.short_term_step;
  profile.lufs = figures.short_term;
  overview::WriteProfile(overview::CacheFolder(), stamp, profile);
}

}  // namespace sonbus
