#include "playback/playback.h"

#include <alsa/asoundlib.h>
#include <signal.h>
#include <sndfile.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "playback/level_report.h"
#include "render/block_loop.h"

namespace sonbus {

namespace {

std::atomic<bool> g_stop{false};
volatile sig_atomic_t g_device_open = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

constexpr unsigned kBufferMicros = 200000;  // queued on the device: safe against a busy machine
constexpr unsigned kPeriodMicros = 20000;   // one wait at most: how soon a stop is noticed
constexpr double kReportEvery = 0.025;      // seconds between position lines
constexpr int kFileBlock = 4096;            // frames read from a mix file at a time

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void SleepSeconds(double s) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>((s - static_cast<double>(ts.tv_sec)) * 1e9);
  nanosleep(&ts, nullptr);
}

// ALSA prints its own diagnostics on standard error; the engine reports
// the failure itself, once, with the device's name.
void QuietAlsaLog(const char*, int, const char*, int, const char*, ...) {}

std::string Reason(int err) {
  // "No such file or directory" says little about a device name that
  // names nothing
  if (err == -ENOENT) return "No such device";
  return snd_strerror(err);
}

// Device formats by preference: first the one that holds the mix's words
// unchanged, then those that lose the least.
std::vector<snd_pcm_format_t> FormatsFor(int bits) {
  if (bits == 16)
    return {SND_PCM_FORMAT_S16, SND_PCM_FORMAT_S32, SND_PCM_FORMAT_S24, SND_PCM_FORMAT_S24_3LE,
            SND_PCM_FORMAT_FLOAT};
  return {SND_PCM_FORMAT_S32, SND_PCM_FORMAT_S24, SND_PCM_FORMAT_S24_3LE, SND_PCM_FORMAT_FLOAT,
          SND_PCM_FORMAT_S16};
}

}  // namespace

void RequestPlaybackStop() { g_stop.store(true); }
bool PlaybackStopRequested() { return g_stop.load(); }
bool PlaybackDeviceOpen() { return g_device_open != 0; }

Player::~Player() { Stop(); }

bool Player::Open(const std::string& device, int channels, int rate, int bits, double origin,
                  std::FILE* positions, std::string& error) {
  Stop();
  stopped_ = false;
  device_ = device.empty() ? "default" : device;
  channels_ = channels == 1 ? 1 : 2;
  rate_ = rate;
  origin_ = origin;
  positions_ = positions;
  written_ = heard_ = underruns_ = 0;
  device_paces_ = false;
  clock_start_ = last_report_ = -1;
  snd_lib_error_set_handler(QuietAlsaLog);
  g_device_open = 1;
  // Opened without waiting: a device that another program holds is
  // reported as busy at once instead of blocking until it is free.
  int err = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    pcm_ = nullptr;
    g_device_open = 0;
    error = "cannot open audio device \"" + device_ + "\": " + Reason(err);
    return false;
  }
  err = snd_pcm_nonblock(pcm_, 0);
  std::string why;
  if (err < 0) why = Reason(err);
  if (why.empty() && Configure(bits, why)) return true;
  CloseDevice();
  error = "cannot open audio device \"" + device_ + "\": " + why;
  return false;
}

bool Player::Configure(int bits, std::string& why) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  int err = snd_pcm_hw_params_any(pcm_, hw);
  if (err < 0) {
    why = Reason(err);
    return false;
  }
  snd_pcm_hw_params_set_rate_resample(pcm_, hw, 1);
  if (snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
    why = "it takes no interleaved samples";
    return false;
  }
  format_ = SND_PCM_FORMAT_UNKNOWN;
  for (snd_pcm_format_t f : FormatsFor(bits))
    if (snd_pcm_hw_params_test_format(pcm_, hw, f) == 0) {
      format_ = f;
      break;
    }
  if (format_ == SND_PCM_FORMAT_UNKNOWN ||
      snd_pcm_hw_params_set_format(pcm_, hw, static_cast<snd_pcm_format_t>(format_)) < 0) {
    why =
        "it takes none of the sample formats S16, S24, S32 or FLOAT (try \"plughw:\" instead "
        "of \"hw:\")";
    return false;
  }
  // a mono mix goes to both sides of a device that takes only two channels
  device_channels_ = channels_;
  if (snd_pcm_hw_params_test_channels(pcm_, hw, channels_) != 0 && channels_ == 1)
    device_channels_ = 2;
  if (snd_pcm_hw_params_set_channels(pcm_, hw, device_channels_) < 0) {
    why =
        "it does not play " + std::to_string(channels_) + " channel" + (channels_ == 1 ? "" : "s");
    return false;
  }
  if (snd_pcm_hw_params_set_rate(pcm_, hw, static_cast<unsigned>(rate_), 0) < 0) {
    why = "it does not play " + std::to_string(rate_) + " Hz";
    return false;
  }
  unsigned buffer_us = kBufferMicros, period_us = kPeriodMicros;
  int dir = 0;
  snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &buffer_us, &dir);
  dir = 0;
  snd_pcm_hw_params_set_period_time_near(pcm_, hw, &period_us, &dir);
  err = snd_pcm_hw_params(pcm_, hw);
  if (err < 0) {
    why = Reason(err);
    return false;
  }
  snd_pcm_uframes_t buffer = 0, period = 0;
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  snd_pcm_hw_params_get_period_size(hw, &period, &dir);
  buffer_ = std::max<snd_pcm_uframes_t>(buffer, 1);
  period_ = std::clamp<snd_pcm_uframes_t>(period, 1, buffer_);

  // Sound starts once the buffer is full, so that a slow first block
  // cannot underrun at once; a short mix is started by Finish.
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_sw_params_current(pcm_, sw);
  snd_pcm_sw_params_set_start_threshold(pcm_, sw, buffer_);
  snd_pcm_sw_params_set_avail_min(pcm_, sw, period_);
  err = snd_pcm_sw_params(pcm_, sw);
  if (err < 0) {
    why = Reason(err);
    return false;
  }
  return true;
}

const char* Player::FormatName() const {
  return snd_pcm_format_name(static_cast<snd_pcm_format_t>(format_));
}

double Player::Elapsed() const { return clock_start_ < 0 ? 0.0 : Now() - clock_start_; }

void Player::Convert(const std::int32_t* in, int n) {
  const snd_pcm_format_t f = static_cast<snd_pcm_format_t>(format_);
  const int width = snd_pcm_format_physical_width(f) / 8;
  const std::size_t count = static_cast<std::size_t>(n) * device_channels_;
  converted_.resize(count * width);
  char* out = &converted_[0];
  for (std::size_t i = 0; i < count; ++i, out += width) {
    // the same sample on both sides when the device doubles a mono mix
    const std::int32_t v = in[device_channels_ == channels_ ? i : i / 2];
    switch (f) {
      case SND_PCM_FORMAT_S16: {
        const std::int16_t s = static_cast<std::int16_t>(v >> 16);
        std::memcpy(out, &s, 2);
        break;
      }
      case SND_PCM_FORMAT_S24: {
        const std::int32_t s = v >> 8;
        std::memcpy(out, &s, 4);
        break;
      }
      case SND_PCM_FORMAT_S24_3LE: {
        const std::uint32_t s = static_cast<std::uint32_t>(v) >> 8;
        out[0] = static_cast<char>(s & 0xff);
        out[1] = static_cast<char>((s >> 8) & 0xff);
        out[2] = static_cast<char>((s >> 16) & 0xff);
        break;
      }
      case SND_PCM_FORMAT_FLOAT: {
        const float s = static_cast<float>(v) * (1.0f / 2147483648.0f);
        std::memcpy(out, &s, 4);
        break;
      }
      default:
        std::memcpy(out, &v, 4);
        break;
    }
  }
}

bool Player::Recover(int err, std::string& error) {
  if (err == -EAGAIN) {
    snd_pcm_wait(pcm_, 10);
    return true;
  }
  if (err == -EPIPE) ++underruns_;
  const int r = snd_pcm_recover(pcm_, err, 1);
  if (r < 0) {
    error = "audio device \"" + device_ + "\" failed: " + Reason(r);
    Stop();
    return false;
  }
  return true;
}

void Player::PaceToClock() {
  while (!device_paces_ && clock_start_ >= 0 && !PlaybackStopRequested()) {
    const double ahead =
        static_cast<double>(written_) - Elapsed() * rate_ - static_cast<double>(buffer_);
    if (ahead < 0) return;
    ReportPosition(false);
    SleepSeconds(std::min(0.01, (ahead + 1) / rate_));
  }
}

long long HeardFrames(long long before, long long written, long long delay,
                      long long clock_frames) {
  long long heard = written;
  if (delay > 0) heard -= std::min(delay, written);
  if (clock_frames >= 0) heard = std::min(heard, clock_frames);
  return std::max(before, heard);
}

double Player::Position() {
  snd_pcm_sframes_t delay = 0;
  if (!pcm_ || snd_pcm_delay(pcm_, &delay) != 0) delay = 0;
  const long long clock =
      !device_paces_ && clock_start_ >= 0 ? static_cast<long long>(Elapsed() * rate_) : -1;
  heard_ = HeardFrames(heard_, written_, delay, clock);
  return origin_ + static_cast<double>(heard_) / rate_;
}

void Player::ReportPosition(bool force) {
  if (!positions_ && !on_heard_) return;
  const double now = Now();
  if (!force && last_report_ >= 0 && now - last_report_ < kReportEvery) return;
  last_report_ = now;
  const double at = Position();
  if (on_heard_) on_heard_(heard_);
  if (!positions_) return;
  errno = 0;
  std::fprintf(positions_, "position: %.3f\n", at);
  // nobody listens any more (the editor has gone), or the output is full:
  // the sound stops too, and the playback fails as a render does
  if (std::fflush(positions_) != 0 || std::ferror(positions_)) {
    output_error_ = StandardOutputError();
    positions_ = nullptr;
    RequestPlaybackStop();
  }
}

bool Player::Write(const std::int32_t* frames, int n, std::string& error) {
  if (!pcm_) {
    if (!stopped_) error = "audio device \"" + device_ + "\" is not open";
    return false;
  }
  int done = 0;
  while (done < n) {
    PaceToClock();
    if (PlaybackStopRequested()) {
      Stop();
      return false;
    }
    const int chunk = static_cast<int>(std::min<long long>(n - done, period_));
    Convert(frames + static_cast<std::size_t>(done) * channels_, chunk);
    // a device with no room for the chunk must make the write wait
    const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
    const double before = Now();
    const snd_pcm_sframes_t r = snd_pcm_writei(pcm_, converted_.data(), chunk);
    if (r < 0) {
      if (!Recover(static_cast<int>(r), error)) return false;
      continue;
    }
    // a wait of more than a millisecond for room: the device keeps its own
    // time (a wait with room to spare is this process kept from running)
    if (room >= 0 && room < chunk && Now() - before > 0.001) device_paces_ = true;
    if (clock_start_ < 0) clock_start_ = before;
    written_ += r;
    done += static_cast<int>(r);
    ReportPosition(false);
  }
  return true;
}

bool Player::Finish(std::string& error) {
  if (!pcm_) {
    if (!stopped_) error = "audio device \"" + device_ + "\" is not open";
    return false;
  }
  // less than a buffer: the device has not started on its own
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && written_ > 0) snd_pcm_start(pcm_);
  if (clock_start_ < 0) clock_start_ = Now();
  const double deadline = Now() + static_cast<double>(written_ - heard_) / rate_ + 2.0;
  while (!PlaybackStopRequested()) {
    Position();
    if (heard_ >= written_) break;
    const snd_pcm_state_t state = snd_pcm_state(pcm_);
    // run dry at the end: everything has been played
    if (state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_SETUP || Now() > deadline) {
      heard_ = written_;
      break;
    }
    ReportPosition(false);
    SleepSeconds(0.005);
  }
  if (PlaybackStopRequested()) {
    Stop();
    return false;
  }
  ReportPosition(true);
  CloseDevice();
  return true;
}

void Player::Stop() {
  if (!pcm_) return;
  stopped_ = PlaybackStopRequested();
  CloseDevice();
}

void Player::CloseDevice() {
  snd_pcm_drop(pcm_);
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
  g_device_open = 0;
}

namespace {

// A sample (full scale 1.0) as a left-aligned 32-bit code, held within
// the codes there are.
std::int32_t FullScaleInt(float sample) {
  const double v = std::nearbyint(static_cast<double>(sample) * 2147483648.0);
  if (!(v > -2147483648.0)) return INT32_MIN;
  return v >= 2147483647.0 ? INT32_MAX : static_cast<std::int32_t>(v);
}

}  // namespace

bool PlayFile(const std::string& path, const std::string& device, double origin,
              std::FILE* positions, FilePlayback& result, std::string& error, FactsOut* facts) {
  result = FilePlayback();
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    error = "cannot play " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{file};
  if (info.channels < 1 || info.channels > 2) {
    error = "cannot play " + path + ": it has " + std::to_string(info.channels) + " channels";
    return false;
  }
  const int bits = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 16 : 24;
  Player player;
  if (!player.Open(device, info.channels, info.samplerate, bits, origin, positions, error))
    return false;
  std::unique_ptr<LevelReport> levels;
  if (facts && facts->On()) {
    levels = std::make_unique<LevelReport>(*facts, info.samplerate, info.channels, 0, origin);
    player.SetHeardHook([&levels](long long heard) {
      if (!levels->Heard(heard)) RequestPlaybackStop();
    });
  }
  long long read = 0;
  const std::size_t block = static_cast<std::size_t>(kFileBlock) * info.channels;
  std::vector<std::int32_t> frames(block);
  std::vector<float> samples(block);
  bool ok = true;
  for (;;) {
    // read as floats, which hold 16- and 24-bit codes exactly, so that a
    // float file plays at its level (libsndfile gives a float file's
    // samples as integers unscaled)
    const sf_count_t got = sf_readf_float(file, samples.data(), kFileBlock);
    if (got <= 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) * info.channels; ++i)
      frames[i] = FullScaleInt(samples[i]);
    if (levels) levels->TakeMaster(samples.data(), static_cast<int>(got), read);
    read += got;
    if (!player.Write(frames.data(), static_cast<int>(got), error)) {
      ok = false;
      break;
    }
  }
  if (ok) ok = player.Finish(error);
  if (ok && levels) levels->Heard(read, true);
  result.ended_at = player.Position();
  result.underruns = player.Underruns();
  result.stopped = player.Stopped();
  if (!player.OutputError().empty()) {
    error = player.OutputError();
    return false;
  }
  return ok || result.stopped;
}

}  // namespace sonbus
