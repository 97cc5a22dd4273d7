// Playing the mix on an ALSA PCM device in real time: what is heard is
// reported as "position: SECONDS" lines, a stop drops the sound at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct _snd_pcm;  // ALSA's snd_pcm_t

namespace sonbus {

// Asks the playback under way (or the next one) to stop: the sound is
// dropped, not played out. Async-signal-safe.
void RequestPlaybackStop();
bool PlaybackStopRequested();
// True from the moment a device is being opened until it is closed again
// (async-signal-safe): until then a stop has no sound to drop.
bool PlaybackDeviceOpen();

// Frames heard by now: those written less the delay the device reports
// (what it still holds), no more than clock_frames when the player keeps
// the time itself (below 0: the device keeps it), and never fewer than
// `before`, what was heard at the last look: a device's delay may grow
// again (after it recovered from running dry, or as its estimate jitters),
// and what has been heard stays heard.
long long HeardFrames(long long before, long long written, long long delay, long long clock_frames);

// One open playback stream. Samples come as the mix file gets them:
// interleaved frames of 32-bit integers, the word length's bits at the top.
// They reach the device unchanged where it takes 32-bit samples, else
// converted to the nearest format it takes (24-bit, float, 16-bit).
class Player {
 public:
  Player() = default;
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Opens device (empty: "default") for channels (1 or 2) at rate; bits
  // (16 or 24) picks the device format that keeps every bit. origin: the
  // clock time (seconds) of the first frame written, for the position
  // lines sent to positions (none when null). On failure returns false
  // with "cannot open audio device "NAME": REASON" in error.
  bool Open(const std::string& device, int channels, int rate, int bits, double origin,
            std::FILE* positions, std::string& error);
  // Plays n frames, waiting for the device (at most one period at a time,
  // so that a stop is noticed at once). False when a stop was asked for
  // (error empty; the sound is dropped) or the device failed (error set).
  bool Write(const std::int32_t* frames, int n, std::string& error);
  // Waits until everything written has been heard, then closes the
  // device; false on a stop (dropped) or a failure (error set).
  bool Finish(std::string& error);
  // Drops what is queued and closes the device (also done on destruction).
  void Stop();

  // Clock time heard now (seconds), never decreasing.
  double Position();
  long long Underruns() const { return underruns_; }
  bool Stopped() const { return stopped_; }
  // Why a position line could not be written ("cannot write to standard
  // output: REASON"); empty while every one was. The playback stops then,
  // and fails with it.
  const std::string& OutputError() const { return output_error_; }
  // The format the device plays ("S32_LE" ...), for reports and tests.
  const char* FormatName() const;
  int DeviceChannels() const { return device_channels_; }
  // Called with the frames heard so far whenever the position is looked
  // at for its line (also when no lines are printed).
  void SetHeardHook(std::function<void(long long heard)> hook) { on_heard_ = std::move(hook); }

 private:
  bool Configure(int bits, std::string& error);
  void CloseDevice();  // drops what is queued
  void Convert(const std::int32_t* in, int n);
  bool Recover(int err, std::string& error);
  void PaceToClock();
  void ReportPosition(bool force);
  double Elapsed() const;

  _snd_pcm* pcm_ = nullptr;
  std::string device_;
  int format_ = 0;  // snd_pcm_format_t
  int channels_ = 2, device_channels_ = 2, rate_ = 48000;
  unsigned long period_ = 1024, buffer_ = 8192;  // frames
  double origin_ = 0;
  std::FILE* positions_ = nullptr;
  std::string output_error_;
  long long written_ = 0, heard_ = 0, underruns_ = 0;
  bool stopped_ = false;
  // A device that never makes a write wait (ALSA's null device, a file)
  // would take the whole mix at once; the player then keeps to the clock
  // itself. One that blocks paces the playback with its own clock.
  bool device_paces_ = false;
  double clock_start_ = -1, last_report_ = -1;
  std::string converted_;
  std::function<void(long long)> on_heard_;
};

// Plays a whole mix file (as written) on device, its first frame at clock
// time origin. Returns false on failure (error set), also when a position
// line cannot be written; a stop that was asked for is a success with
// stopped set.
struct FilePlayback {
  double ended_at = 0;  // clock time heard last
  long long underruns = 0;
  bool stopped = false;
};
// With facts, the master's levels go there as it is heard (see
// LevelReport).
class FactsOut;
bool PlayFile(const std::string& path, const std::string& device, double origin,
              std::FILE* positions, FilePlayback& result, std::string& error,
              FactsOut* facts = nullptr);

}  // namespace sonbus
