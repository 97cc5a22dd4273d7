// The audio file of a channel: opened and checked before anything is
// written, then read block by block from the start of the range.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>
#include <vector>

#include "tracks/resample.h"

namespace sonbus {

// A track file read through a large buffer of our own: libsndfile's own
// reads are a few kilobytes each, and with dozens of tracks the system calls
// would cost more than the decoding.
class TrackReader {
 public:
  TrackReader() = default;
  ~TrackReader();
  TrackReader(const TrackReader&) = delete;
  TrackReader& operator=(const TrackReader&) = delete;
  bool Open(const std::string& path, std::size_t buffer_bytes, std::string& why);
  // Lets libsndfile read the file through this reader.
  static SF_VIRTUAL_IO Io();
  // n bytes at pos, outside the read buffer; false when they are not there.
  bool ReadAt(sf_count_t pos, unsigned char* dst, int n) const;
  // Shows `bytes` in place of the file's own bytes at pos to every later
  // read (a header field mended in memory; the file stays as it is).
  void Patch(sf_count_t pos, const unsigned char (&bytes)[4]);
  sf_count_t Position() const { return pos_; }
  void SetPosition(sf_count_t pos);
  sf_count_t Size() const { return size_; }
  // Why a read gave fewer bytes than the file had when it was opened;
  // empty when none did.
  const std::string& Failure() const { return failure_; }
  // Whole frames of `frame_bytes` at the position, straight from the buffer
  // (no copy): up to `want` bytes; sets `got` (0 at the end or on error).
  const unsigned char* Span(sf_count_t want, int frame_bytes, sf_count_t& got);

 private:
  sf_count_t Read(char* dst, sf_count_t count);
  // Fills the buffer from the position; false at the end or on an error.
  bool Fill();
  // n: what pread gave, 0 or less, before the size found at opening.
  void NoteShortRead(long n);
  int fd_ = -1;
  sf_count_t size_ = 0, pos_ = 0, buf_pos_ = 0, buf_len_ = 0;
  std::vector<char> buf_;
  std::string failure_;
  sf_count_t patch_pos_ = -1;
  unsigned char patch_[4] = {};
};

struct SndCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndPtr = std::unique_ptr<SNDFILE, SndCloser>;

// The source of one channel that is heard and has audio.
class TrackSource {
 public:
  // Opens the file and checks what it holds (one or two channels); false
  // with the message to report. A file shorter than its header promises is
  // mixed as it is, with a warning; a WAV file whose header gives no length
  // (data size 0 or 0xFFFFFFFF), or a FLAC file whose header gives none
  // (total samples 0), is read to its end, with a warning. A WAV
  // header whose fields contradict each other is refused; a file that
  // libsndfile cannot open is named with the reason in words, the
  // library's text after them.
  bool Open(int slot, const std::string& path, std::size_t buffer_bytes, std::string& warning,
            std::string& error);
  int Slot() const { return slot_; }
  const std::string& Path() const { return path_; }
  int Channels() const { return channels_; }
  // Frames at the rate it is read at (the mix's, once converted).
  long long Frames() const { return converter_ ? converted_frames_ : frames_; }
  // The file's own rate.
  int Rate() const;
  // From now on read at `rate` (the mix's), converted while it is read
  // (see RateConverter); false with the reason when it cannot be.
  bool ConvertTo(int rate, std::string& error);
  bool Converted() const { return converter_ != nullptr; }
  // Places the next read at frame `start` (at the rate it is read at). A
  // converted track starts again at the file's first frame and converts
  // its way to `start`, so that it gives the same samples from any start.
  bool Seek(long long start, std::string& error);
  // Reads n frames into dst[0 .. Channels()): the file's audio while the
  // time is before `limit`, silence after it (and after the file's end).
  void Read(float* const* dst, int n, long long limit);
  // Whether a read came up short; the message to report.
  bool Failed() const { return failed_; }
  std::string FailureMessage() const;
  // Samples that were NaN, infinite or beyond TRACK_SAMPLE_BOUND and were
  // replaced by 0.
  long long NonFinite() const { return nonfinite_; }

 private:
  bool SeekFile(long long start, std::string& error);
  void ReadFile(float* const* dst, int n, long long limit);
  void ReadConverted(float* const* dst, int n, long long limit);
  int ReadPcm(float* const* dst, int take);
  int ReadThroughLibrary(float* const* dst, int take);
  bool OpenSound(SF_INFO& info, std::string& why);
  std::string OpenFailureReason() const;
  bool ReadOpenWavToTheEnd(SF_INFO& info, const std::string& name, std::string& warning,
                           std::string& why);
  void CountFlacOfNoLength(const SF_INFO& info, const std::string& name, std::string& warning);
  long long HeaderFrames(const SF_INFO& info);
  long long AiffHeaderFrames() const;
  bool BigEndianWav() const;
  // Why reading failed, in words a user understands.
  std::string Why() const;
  void FindPlainPcm(const SF_INFO& info);
  int slot_ = 0;
  std::string path_;
  TrackReader reader_;
  SndPtr file_;
  int channels_ = 1;
  long long frames_ = 0;
  // 16- or 24-bit little-endian PCM is decoded here, from the read buffer;
  // every other format goes through libsndfile's own conversion.
  int pcm_bytes_ = 0;  // bytes per sample on the fast path, else 0
  sf_count_t data_offset_ = 0;
  long long pos_ = 0;       // time (frame) of the next source frame
  std::vector<float> raw_;  // interleaved frames from libsndfile
  bool failed_ = false;
  long long nonfinite_ = 0;
  // a track at another rate than the mix's
  std::unique_ptr<RateConverter> converter_;
  long long converted_frames_ = 0, out_pos_ = 0;
  std::vector<float> skip_[2];  // converted frames before a start, dropped
};

}  // namespace sonbus
