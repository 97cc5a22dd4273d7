#include "tracks/track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dsp/dsp.h"
#include "tracks/decode.h"
#include "tracks/header.h"

namespace sonbus {

// ---------------------------------------------------------------------------
// TrackReader
// ---------------------------------------------------------------------------

TrackReader::~TrackReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool TrackReader::Open(const std::string& path, std::size_t buffer_bytes, std::string& why) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = st.st_size;
  buf_.resize(buffer_bytes);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

SF_VIRTUAL_IO TrackReader::Io() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* u) -> sf_count_t { return static_cast<TrackReader*>(u)->size_; };
  io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
    TrackReader* r = static_cast<TrackReader*>(u);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos_ : r->size_;
    r->pos_ = std::clamp<sf_count_t>(base + offset, 0, r->size_);
    return r->pos_;
  };
  io.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
    return static_cast<TrackReader*>(u)->Read(static_cast<char*>(ptr), count);
  };
  io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
  io.tell = [](void* u) -> sf_count_t { return static_cast<TrackReader*>(u)->pos_; };
  return io;
}

bool TrackReader::ReadAt(sf_count_t pos, unsigned char* dst, int n) const {
  if (pos < 0) return false;
  ssize_t got;
  do got = ::pread(fd_, dst, n, pos);
  while (got < 0 && errno == EINTR);
  return got == n;
}

void TrackReader::SetPosition(sf_count_t pos) { pos_ = std::clamp<sf_count_t>(pos, 0, size_); }

void TrackReader::Patch(sf_count_t pos, const unsigned char (&bytes)[4]) {
  patch_pos_ = pos;
  std::memcpy(patch_, bytes, 4);
}

bool TrackReader::Fill() {
  ssize_t n;
  do n = ::pread(fd_, buf_.data(), buf_.size(), pos_);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    NoteShortRead(n);
    return false;
  }
  buf_pos_ = pos_;
  buf_len_ = n;
  return true;
}

const unsigned char* TrackReader::Span(sf_count_t want, int frame_bytes, sf_count_t& got) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (pos_ >= buf_pos_ && pos_ < buf_pos_ + buf_len_) {
      got = std::min(want, buf_pos_ + buf_len_ - pos_) / frame_bytes * frame_bytes;
      if (got > 0) {
        const unsigned char* p =
            reinterpret_cast<const unsigned char*>(buf_.data()) + (pos_ - buf_pos_);
        pos_ += got;
        return p;
      }
    }
    if (!Fill()) break;
  }
  got = 0;
  return nullptr;
}

sf_count_t TrackReader::Read(char* dst, sf_count_t count) {
  sf_count_t done = 0;
  while (done < count && pos_ < size_) {
    if (pos_ >= buf_pos_ && pos_ < buf_pos_ + buf_len_) {
      const sf_count_t take = std::min(count - done, buf_pos_ + buf_len_ - pos_);
      std::memcpy(dst + done, buf_.data() + (pos_ - buf_pos_), take);
      for (int k = 0; k < 4 && patch_pos_ >= 0; ++k) {
        const sf_count_t at = patch_pos_ + k - pos_;
        if (at >= 0 && at < take) dst[done + at] = static_cast<char>(patch_[k]);
      }
      done += take;
      pos_ += take;
      continue;
    }
    if (!Fill()) break;
  }
  return done;
}

void TrackReader::NoteShortRead(long n) {
  if (!failure_.empty()) return;
  failure_ = n < 0 ? std::string(std::strerror(errno))
                   : "the file became shorter while it was being mixed";
}

// ---------------------------------------------------------------------------
// TrackSource
// ---------------------------------------------------------------------------

namespace {

// Bytes per sample of a sample format that a WAV file stores plainly; 0
// for the others.
int PlainSampleBytes(int subformat) {
  switch (subformat) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

bool IsWav(const SF_INFO& info) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
}

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t Be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

std::string SecondsText(long long frames, int rate) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f s", static_cast<double>(frames) / rate);
  return b;
}

}  // namespace

bool TrackSource::Open(int slot, const std::string& path, std::size_t buffer_bytes,
                       std::string& warning, std::string& error) {
  slot_ = slot;
  path_ = path;
  const std::string name = "track " + std::to_string(slot) + " \"" + path + "\"";
  SF_INFO info{};
  std::string why;
  if (!reader_.Open(path, buffer_bytes, why) || !OpenSound(info, why) ||
      !ReadOpenWavToTheEnd(info, name, warning, why)) {
    error = "cannot read " + name + ": " + why;
    return false;
  }
  // libsndfile reads a header that contradicts itself as what part of it
  // says: 7 bits per sample in 2-byte blocks as 8-bit noise, twice as long
  WavFormat wav;
  const std::string fault =
      IsWav(info) && ReadWavFormat(reader_, wav) ? WavFormatFault(wav) : std::string();
  if (!fault.empty()) {
    error = "cannot read " + name + ": " + fault + "; the file is damaged";
    return false;
  }
  if (info.channels < 1 || info.channels > 2) {
    error = name + " has " + std::to_string(info.channels) +
            " channels; only mono and stereo tracks are mixed";
    return false;
  }
  channels_ = info.channels;
  frames_ = info.frames;
  CountFlacOfNoLength(info, name, warning);
  const bool aiff = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
  const long long promised = aiff ? AiffHeaderFrames() : HeaderFrames(info);
  if (promised > info.frames && info.samplerate > 0)
    warning = name + " ends after " + SecondsText(info.frames, info.samplerate) + ", before the " +
              SecondsText(promised, info.samplerate) +
              " its header gives (a cut-off file?); mixed as it is, silent after its end";
  FindPlainPcm(info);
  return true;
}

int TrackSource::Rate() const {
  SF_INFO info{};
  sf_command(file_.get(), SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  return info.samplerate;
}

bool TrackSource::OpenSound(SF_INFO& info, std::string& why) {
  info = SF_INFO{};
  reader_.SetPosition(0);
  SF_VIRTUAL_IO io = TrackReader::Io();
  file_.reset(sf_open_virtual(&io, SFM_READ, &info, &reader_));
  if (!file_) why = OpenFailureReason();
  return file_ != nullptr;
}

// Why libsndfile could not open the track: a fault of a WAV header named by
// its fields where the engine finds one (a rate of 0 Hz, for which the
// library says "Internal error : SF_INFO struct incomplete."), else the
// library's failure in words; its own text after them.
std::string TrackSource::OpenFailureReason() const {
  const int code = sf_error(nullptr);
  const std::string text = sf_strerror(nullptr);
  WavFormat wav;
  if (ReadWavFormat(reader_, wav)) {
    const std::string fault = WavFormatFault(wav);
    if (!fault.empty()) return fault + " (libsndfile: " + text + ")";
  }
  return OpenFailure(code, text, reader_.Size());
}

// Whether the WAV track is a RIFX file, whose chunk sizes are big-endian.
bool TrackSource::BigEndianWav() const {
  unsigned char magic[4];
  return reader_.ReadAt(0, magic, 4) && std::memcmp(magic, "RIFX", 4) == 0;
}

// A WAV data chunk whose size its writer left open: 0 (never filled in) or
// 0xFFFFFFFF (streaming). libsndfile takes 0 at its word, a silent track;
// the sound is read to the end of the file instead, through a header
// mended in memory.
bool TrackSource::ReadOpenWavToTheEnd(SF_INFO& info, const std::string& name, std::string& warning,
                                      std::string& why) {
  const int width = PlainSampleBytes(info.format & SF_FORMAT_SUBMASK);
  if (!IsWav(info) || width == 0 || sf_seek(file_.get(), 0, SEEK_SET) != 0) return true;
  // libsndfile has just moved our reader to the first sample, right after
  // the "data" chunk's header
  const sf_count_t offset = reader_.Position();
  unsigned char h[8];
  if (offset < 8 || !reader_.ReadAt(offset - 8, h, 8) || std::memcmp(h, "data", 4) != 0)
    return true;
  const bool big = BigEndianWav();
  const uint32_t bytes = big ? Be32(h + 4) : Le32(h + 4);
  if (bytes != 0 && bytes != 0xFFFFFFFFu) return true;
  if (bytes == 0) {
    const long long frame_bytes = static_cast<long long>(width) * info.channels;
    const long long frames =
        std::min<long long>(reader_.Size() - offset, 0xFFFFFFFFll) / frame_bytes;
    if (frames <= 0) return true;  // no sound at all: an empty track
    const uint32_t real = static_cast<uint32_t>(frames * frame_bytes);
    unsigned char mended[4];
    for (int k = 0; k < 4; ++k)
      mended[big ? 3 - k : k] = static_cast<unsigned char>(real >> (8 * k));
    reader_.Patch(offset - 4, mended);
    if (!OpenSound(info, why)) return false;
  }
  if (info.samplerate > 0)
    warning = name + "'s header gives no length (its data size is " +
              (bytes == 0 ? "0" : "0xFFFFFFFF") +
              ", as a recording left open leaves it); mixed to the end of the file, " +
              SecondsText(info.frames, info.samplerate);
  return true;
}

// A FLAC file whose header gives no length (total samples 0: an encoder
// writing to a pipe cannot go back to fill it in), which libsndfile reads
// as the largest count there is: its frames are counted by decoding it
// once, and it is mixed to its end. A count that cannot be made leaves the
// length for the plan to refuse.
void TrackSource::CountFlacOfNoLength(const SF_INFO& info, const std::string& name,
                                      std::string& warning) {
  if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC || frames_ != SF_COUNT_MAX) return;
  constexpr sf_count_t kChunk = 4096;
  std::vector<float> chunk(static_cast<std::size_t>(kChunk) * channels_);
  long long frames = 0;
  for (sf_count_t got; (got = sf_readf_float(file_.get(), chunk.data(), kChunk)) > 0;)
    frames += got;
  if (sf_seek(file_.get(), 0, SEEK_SET) != 0 || info.samplerate <= 0) return;
  frames_ = frames;
  warning = name +
            "'s header gives no length (its total of samples is 0, as a FLAC file written to a "
            "pipe leaves it); mixed to the end of the file, " +
            SecondsText(frames, info.samplerate);
}

// Frames that an AIFF track's header promises (numSampleFrames of its COMM
// chunk), or -1 when that is not known. libsndfile, as for WAV, reads a
// file whose sound data ends early as the shorter file it is.
long long TrackSource::AiffHeaderFrames() const {
  unsigned char h[12];
  if (!reader_.ReadAt(0, h, 12) || std::memcmp(h, "FORM", 4) != 0 ||
      (std::memcmp(h + 8, "AIFF", 4) != 0 && std::memcmp(h + 8, "AIFC", 4) != 0))
    return -1;
  for (sf_count_t pos = 12; pos + 8 <= reader_.Size();) {
    unsigned char c[14];
    if (!reader_.ReadAt(pos, c, 8)) return -1;
    const sf_count_t size = Be32(c + 4);
    if (std::memcmp(c, "COMM", 4) == 0)
      return size >= 6 && reader_.ReadAt(pos + 8, c + 8, 6) ? Be32(c + 10) : -1;
    pos += 8 + size + (size & 1);  // chunks are padded to an even length
  }
  return -1;
}

// Frames that a WAV track's header promises (its data chunk's size), or -1
// when that is not known. libsndfile reads a file whose data ends early as
// the shorter file it is, without a word.
long long TrackSource::HeaderFrames(const SF_INFO& info) {
  const int width = PlainSampleBytes(info.format & SF_FORMAT_SUBMASK);
  if (!IsWav(info) || width == 0) return -1;
  if (sf_seek(file_.get(), 0, SEEK_SET) != 0) return -1;
  // libsndfile has just moved our reader to the first sample, right after
  // the "data" chunk's header
  const sf_count_t offset = reader_.Position();
  unsigned char h[8];
  if (offset < 8 || !reader_.ReadAt(offset - 8, h, 8) || std::memcmp(h, "data", 4) != 0) return -1;
  const uint32_t bytes = BigEndianWav() ? Be32(h + 4) : Le32(h + 4);
  if (bytes == 0 || bytes == 0xFFFFFFFFu) return -1;  // size left open by a streaming writer
  return bytes / (static_cast<long long>(width) * info.channels);
}

// 16- and 24-bit little-endian WAV data whose frames are all in the file
// is decoded by the engine itself, straight from the read buffer.
void TrackSource::FindPlainPcm(const SF_INFO& info) {
  const int sub = info.format & SF_FORMAT_SUBMASK, endian = info.format & SF_FORMAT_ENDMASK;
  const int bytes = sub == SF_FORMAT_PCM_16 ? 2 : sub == SF_FORMAT_PCM_24 ? 3 : 0;
  if (!IsWav(info) || bytes == 0 || (endian != SF_ENDIAN_FILE && endian != SF_ENDIAN_LITTLE) ||
      sf_seek(file_.get(), 0, SEEK_SET) != 0)
    return;
  // libsndfile has just moved our reader to the first sample
  const sf_count_t offset = reader_.Position();
  if (offset > 0 && offset + info.frames * bytes * info.channels <= reader_.Size()) {
    pcm_bytes_ = bytes;
    data_offset_ = offset;
  }
}

bool TrackSource::ConvertTo(int rate, std::string& error) {
  const int file_rate = Rate();
  if (rate == file_rate) return true;
  auto converter = std::make_unique<RateConverter>();
  if (!converter->Setup(channels_, file_rate, rate, error)) {
    error = "track " + std::to_string(slot_) + " \"" + path_ + "\": " + error;
    return false;
  }
  converted_frames_ = converter->OutputFrames(frames_);
  converter_ = std::move(converter);
  return true;
}

bool TrackSource::Seek(long long start, std::string& error) {
  if (!converter_) return SeekFile(start, error);
  if (!SeekFile(0, error)) return false;
  converter_->Restart();
  out_pos_ = 0;
  // converted from the file's start: the same samples whatever the start
  for (int c = 0; c < channels_; ++c) skip_[c].resize(4096);
  float* dst[2] = {skip_[0].data(), channels_ > 1 ? skip_[1].data() : nullptr};
  while (out_pos_ < start) {
    const int n = static_cast<int>(std::min<long long>(4096, start - out_pos_));
    ReadConverted(dst, n, converted_frames_);
  }
  return true;
}

bool TrackSource::SeekFile(long long start, std::string& error) {
  pos_ = start;
  if (pcm_bytes_ > 0) {
    reader_.SetPosition(data_offset_ + start * pcm_bytes_ * channels_);
  } else if (start < frames_ && sf_seek(file_.get(), start, SEEK_SET) < 0) {
    error = "cannot read track " + std::to_string(slot_) + " \"" + path_ + "\": " + Why();
    return false;
  }
  return true;
}

int TrackSource::ReadPcm(float* const* dst, int take) {
  const int fb = pcm_bytes_ * channels_;
  int got = 0;
  while (got < take) {
    sf_count_t bytes = 0;
    const unsigned char* p = reader_.Span(static_cast<sf_count_t>(take - got) * fb, fb, bytes);
    if (!p) break;
    const int frames = static_cast<int>(bytes / fb);
    DecodePcm(p, pcm_bytes_, channels_, frames, dst, got);
    got += frames;
  }
  return got;
}

int TrackSource::ReadThroughLibrary(float* const* dst, int take) {
  int got;
  if (channels_ == 1) {
    got = static_cast<int>(sf_readf_float(file_.get(), dst[0], take));
  } else {
    raw_.resize(static_cast<std::size_t>(take) * 2);
    got = static_cast<int>(sf_readf_float(file_.get(), raw_.data(), take));
    const float* in = raw_.data();
    for (int i = 0; i < got; ++i) {
      dst[0][i] = in[2 * i];
      dst[1][i] = in[2 * i + 1];
    }
  }
  // float and double files can hold NaN, infinity and finite garbage far
  // beyond any sound (a damaged file); one of them would poison or overflow
  // every filter, compressor, reverb and bus it reaches
  for (int c = 0; c < channels_; ++c) nonfinite_ += ZeroDamaged(dst[c], got, TRACK_SAMPLE_BOUND);
  return got;
}

void TrackSource::Read(float* const* dst, int n, long long limit) {
  if (converter_)
    ReadConverted(dst, n, limit);
  else
    ReadFile(dst, n, limit);
}

void TrackSource::ReadConverted(float* const* dst, int n, long long limit) {
  const RateConverter::Source source = [this](float* const* to, int want) {
    const long long before = pos_;
    ReadFile(to, want, frames_);
    return static_cast<int>(std::min<long long>(want, std::max(0LL, frames_ - before)));
  };
  converter_->Read(source, dst, n);
  // silent from the limit (and the converted length) on
  const long long end = std::min(limit, converted_frames_);
  const long long keep = std::clamp<long long>(end - out_pos_, 0, n);
  for (int c = 0; c < channels_; ++c) std::fill(dst[c] + keep, dst[c] + n, 0.0f);
  out_pos_ += n;
}

void TrackSource::ReadFile(float* const* dst, int n, long long limit) {
  const long long avail = std::min(limit, frames_) - pos_;
  const int take = static_cast<int>(std::clamp<long long>(avail, 0, n));
  int got = 0;
  if (take > 0) {
    got = pcm_bytes_ > 0 ? ReadPcm(dst, take) : ReadThroughLibrary(dst, take);
    if (got < take) failed_ = true;
  }
  for (int c = 0; c < channels_; ++c) std::fill(dst[c] + got, dst[c] + n, 0.0f);
  pos_ += n;
}

std::string TrackSource::FailureMessage() const {
  return "cannot read track " + std::to_string(slot_) + " \"" + path_ + "\": " + Why();
}

std::string TrackSource::Why() const {
  // libsndfile knows nothing of a read that the engine's own reader found
  // short: its text would be "No Error."
  if (!reader_.Failure().empty()) return reader_.Failure();
  // A FLAC file whose frames stop early: libsndfile's text would be "flac
  // decoder lost sync" or "Internal psf_fseek() failed."
  SF_INFO info{};
  sf_command(file_.get(), SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && info.samplerate > 0) {
    const sf_count_t at = sf_seek(file_.get(), 0, SEEK_CUR);
    std::string text = "the FLAC file is damaged or cut off";
    if (at >= 0 && at < info.frames)
      text += ": its sound stops after " + SecondsText(at, info.samplerate);
    return text + " (its header gives " + SecondsText(info.frames, info.samplerate) +
           "); repair or export the file again";
  }
  return std::string("reading it failed (libsndfile: ") + sf_strerror(file_.get()) + ")";
}

}  // namespace sonbus
