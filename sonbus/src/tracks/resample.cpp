#include "tracks/resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace sonbus {

namespace {
constexpr int kInputFrames = 8192;  // file frames read at a time
}  // namespace

RateConverter::~RateConverter() {
  if (soxr_) soxr_delete(soxr_);
}

bool RateConverter::Setup(int channels, int file_rate, int rate, std::string& error) {
  channels_ = channels;
  file_rate_ = file_rate;
  rate_ = rate;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  soxr_error_t why = nullptr;
  soxr_ =
      soxr_create(file_rate, rate, static_cast<unsigned>(channels), &why, &io, &quality, nullptr);
  if (!soxr_) {
    error = std::string("cannot convert from ") + std::to_string(file_rate) + " Hz to " +
            std::to_string(rate) + " Hz (libsoxr: " + (why ? why : "unknown error") + ")";
    return false;
  }
  in_.assign(static_cast<std::size_t>(channels), std::vector<float>(kInputFrames));
  return true;
}

long long RateConverter::OutputFrames(long long frames) const {
  return static_cast<long long>(
      std::llround(static_cast<double>(frames) * rate_ / static_cast<double>(file_rate_)));
}

void RateConverter::Restart() {
  soxr_clear(soxr_);
  in_len_ = in_at_ = 0;
  ended_ = drained_ = false;
}

// The next stretch of the file into the input buffer; at its end the
// converter is told so, and gives out what it still holds.
bool RateConverter::Fill(const Source& source) {
  if (ended_) return false;
  float* dst[2] = {in_[0].data(), channels_ > 1 ? in_[1].data() : nullptr};
  in_len_ = source(dst, kInputFrames);
  in_at_ = 0;
  if (in_len_ <= 0) {
    in_len_ = 0;
    ended_ = true;
  }
  return true;
}

// Up to n frames of the converter's output into dst at `at`.
int RateConverter::Pull(float* const* dst, int at, int n) {
  const float* in[2] = {nullptr, nullptr};
  float* out[2] = {dst[0] + at, channels_ > 1 ? dst[1] + at : nullptr};
  std::size_t used = 0, made = 0;
  if (ended_) {
    soxr_process(soxr_, nullptr, 0, nullptr, out, static_cast<std::size_t>(n), &made);
    if (made == 0) drained_ = true;
  } else {
    for (int c = 0; c < channels_; ++c) in[c] = in_[c].data() + in_at_;
    soxr_process(soxr_, in, static_cast<std::size_t>(in_len_ - in_at_), &used, out,
                 static_cast<std::size_t>(n), &made);
    in_at_ += static_cast<int>(used);
  }
  return static_cast<int>(made);
}

int RateConverter::Read(const Source& source, float* const* dst, int n) {
  int done = 0;
  // a converter that neither takes input nor gives output (an error of its
  // own) ends the track rather than the loop never ending
  for (int idle = 0; done < n && !drained_ && idle < 4;) {
    if (!ended_ && in_at_ >= in_len_) {
      Fill(source);
      continue;
    }
    const int before = in_at_;
    const int made = Pull(dst, done, n - done);
    done += made;
    idle = made == 0 && in_at_ == before && !ended_ ? idle + 1 : 0;
  }
  for (int c = 0; c < channels_; ++c) std::fill(dst[c] + done, dst[c] + n, 0.0f);
  return done;
}

}  // namespace sonbus
