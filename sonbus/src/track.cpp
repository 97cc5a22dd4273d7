/*
 * Opens a track, checks it and delivers it as planar float blocks, padded with silence past its
 * end. TrackReader owns the descriptor, one buffer and a byte position; libsndfile reaches them
 * through callbacks, while plain 16- and 24-bit WAV data is decoded straight from the same buffer.
 * TrackSource's Open must succeed first and picks the route, Seek then sets the starting frame,
 * and successive Reads continue from there. A failed read does not stop the stream: it is noted
 * and the gap is filled with zeros.
 */
#include "track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "decode.h"
#include "dsp.h"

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
  // A directory or device can open successfully, so the type is checked here. The early returns
  // leave fd_ open for the destructor to close.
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

// The callbacks libsndfile uses in place of a file of its own. They capture nothing, so they
// convert to plain function pointers; the reader comes back as the user pointer u.
SF_VIRTUAL_IO TrackReader::Io() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* u) -> sf_count_t { return static_cast<TrackReader*>(u)->size_; };
  io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
    TrackReader* r = static_cast<TrackReader*>(u);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos_ : r->size_;
    // Clamping keeps pos_ within 0 to size_: a seek past the end lands on the end, where Read
    // returns 0 bytes.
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

// Uses pread and touches neither pos_ nor the buffer, so header bytes can be examined without
// disturbing sequential reading. A partial read counts as failure.
bool TrackReader::ReadAt(sf_count_t pos, unsigned char* dst, int n) const {
  if (pos < 0) return false;
  ssize_t got;
  do got = ::pread(fd_, dst, n, pos);
  while (got < 0 && errno == EINTR);
  return got == n;
}

void TrackReader::SetPosition(sf_count_t pos) { pos_ = std::clamp<sf_count_t>(pos, 0, size_); }

// Reloads the buffer starting at pos_, whatever it held before. This overwrites the bytes behind a
// pointer that Span returned earlier.
bool TrackReader::Fill() {
  ssize_t n;
  do n = ::pread(fd_, buf_.data(), buf_.size(), pos_);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    // Callers come here for bytes that the size taken at opening says exist, so even a result of
    // 0, plain end of file, is a failure.
    NoteShortRead(n);
    return false;
  }
  buf_pos_ = pos_;
  buf_len_ = n;
  return true;
}

// Hands out whole frames inside the buffer without copying and moves pos_ past them. The pointer
// is good only until the next refill; null means that no whole frame could be had.
const unsigned char* TrackReader::Span(sf_count_t want, int frame_bytes, sf_count_t& got) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (pos_ >= buf_pos_ && pos_ < buf_pos_ + buf_len_) {
      // Rounds down to whole frames. With 100 bytes left and 6-byte frames, 96 are handed out; the
      // next call finds 4, less than a frame, and refills from pos_ so that the split frame
      // becomes contiguous.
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

// Copies across as many refills as the count needs. It may return less at the end of the file or
// after a failed refill, which is how libsndfile learns of either.
sf_count_t TrackReader::Read(char* dst, sf_count_t count) {
  sf_count_t done = 0;
  while (done < count && pos_ < size_) {
    if (pos_ >= buf_pos_ && pos_ < buf_pos_ + buf_len_) {
      const sf_count_t take = std::min(count - done, buf_pos_ + buf_len_ - pos_);
      std::memcpy(dst + done, buf_.data() + (pos_ - buf_pos_), take);
      done += take;
      pos_ += take;
      continue;
    }
    if (!Fill()) break;
  }
  return done;
}

void TrackReader::NoteShortRead(long n) {
  // The first failure is kept, as later ones tend to be its consequences. This must run before
  // another system call can change errno.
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

}  // namespace

bool TrackSource::Open(int slot, const std::string& path, std::size_t buffer_bytes,
                       std::string& warning, std::string& error) {
  slot_ = slot;
  path_ = path;
  const std::string name = "track " + std::to_string(slot) + " \"" + path + "\"";
  SF_INFO info{};
  std::string why;
  if (reader_.Open(path, buffer_bytes, why)) {
    SF_VIRTUAL_IO io = TrackReader::Io();
    // libsndfile keeps the address of reader_ for its callbacks, so this object must stay where it
    // is in memory while file_ is open.
    file_.reset(sf_open_virtual(&io, SFM_READ, &info, &reader_));
    if (!file_) why = sf_strerror(nullptr);
  }
  if (!file_) {
    error = "cannot read " + name + ": " + why;
    return false;
  }
  if (info.channels < 1 || info.channels > 2) {
    error = name + " has " + std::to_string(info.channels) +
            " channels; only mono and stereo tracks are mixed";
    return false;
  }
  channels_ = info.channels;
  frames_ = info.frames;
  const long long promised = HeaderFrames(info);
  // An unknown length is -1 and so never triggers the warning. A track that ends early is still
  // accepted.
  if (promised > info.frames && info.samplerate > 0) {
    char b[160];
    std::snprintf(b, sizeof b, "ends after %.3f s, before the %.3f s its header gives",
                  static_cast<double>(info.frames) / info.samplerate,
                  static_cast<double>(promised) / info.samplerate);
    warning = name + " " + b + " (a cut-off file?); mixed as it is, silent after its end";
  }
  FindPlainPcm(info);
  return true;
}

int TrackSource::Rate() const {
  // Asks the open file, because Open keeps only the channel and frame counts of its SF_INFO.
  SF_INFO info{};
  sf_command(file_.get(), SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  return info.samplerate;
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
  if (offset < 8 || !reader_.ReadAt(offset - 8, h, 8) || std::memcmp(h, "data", 4) != 0)
    return -1;
  const uint32_t bytes = static_cast<uint32_t>(h[4]) | static_cast<uint32_t>(h[5]) << 8 |
                         static_cast<uint32_t>(h[6]) << 16 | static_cast<uint32_t>(h[7]) << 24;
  if (bytes == 0 || bytes == 0xFFFFFFFFu) return -1;  // size left open by a streaming writer
  // Division drops an incomplete last frame: 4003 bytes of 16-bit stereo, at 4 bytes a frame, give
  // 1000 frames.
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
  // The direct route is taken only if the last frame lies inside the file: 1000 frames of 16-bit
  // stereo from byte 44 need a size of at least 4044. Otherwise libsndfile does the reading.
  if (offset > 0 && offset + info.frames * bytes * info.channels <= reader_.Size()) {
    pcm_bytes_ = bytes;
    data_offset_ = offset;
  }
}

bool TrackSource::Seek(long long start, std::string& error) {
  pos_ = start;
  if (pcm_bytes_ > 0) {
    // Frames become bytes here: frame 100 of 24-bit stereo data starting at byte 44 is at 44 + 100
    // * 3 * 2 = 644.
    reader_.SetPosition(data_offset_ + start * pcm_bytes_ * channels_);
  } else if (start < frames_ && sf_seek(file_.get(), start, SEEK_SET) < 0) {
    error = "cannot read track " + std::to_string(slot_) + " \"" + path_ +
            "\": " + sf_strerror(file_.get());
    return false;
  }
  return true;
}

int TrackSource::ReadPcm(float* const* dst, int take) {
  const int fb = pcm_bytes_ * channels_;
  int got = 0;
  // One Span ends where the buffer does, so a block may take several; got is also the offset at
  // which DecodePcm stores the next stretch.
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
    // The library delivers stereo interleaved, so it goes through raw_, a member whose storage is
    // reused between blocks, and is split into the two sides below.
    raw_.resize(static_cast<std::size_t>(take) * 2);
    got = static_cast<int>(sf_readf_float(file_.get(), raw_.data(), take));
    const float* in = raw_.data();
    for (int i = 0; i < got; ++i) {
      dst[0][i] = in[2 * i];
      dst[1][i] = in[2 * i + 1];
    }
  }
  // float and double files can hold NaN and infinity; one of them would
  // poison every filter, compressor and bus it reaches
  for (int c = 0; c < channels_; ++c) nonfinite_ += ZeroNonFinite(dst[c], got);
  return got;
}

void TrackSource::Read(float* const* dst, int n, long long limit) {
  // The track ends at limit or at its last frame, whichever is earlier. At pos_ 990 of 1000
  // frames, a block of 64 takes 10 frames and 54 zeros; once pos_ is past the end, avail is
  // negative and clamps to 0.
  const long long avail = std::min(limit, frames_) - pos_;
  const int take = static_cast<int>(std::clamp<long long>(avail, 0, n));
  int got = 0;
  if (take > 0) {
    got = pcm_bytes_ > 0 ? ReadPcm(dst, take) : ReadThroughLibrary(dst, take);
    // Only frames known to exist were asked for, so a shortfall is an error and not the normal
    // end.
    if (got < take) failed_ = true;
  }
  for (int c = 0; c < channels_; ++c) std::fill(dst[c] + got, dst[c] + n, 0.0f);
  // Advances by the full block even after silence or a failure, which keeps the track's clock in
  // step with the caller's.
  pos_ += n;
}

std::string TrackSource::FailureMessage() const {
  // libsndfile knows nothing of a read that the engine's own reader found
  // short: its text would be "No Error."
  const std::string why = reader_.Failure().empty() ? sf_strerror(file_.get()) : reader_.Failure();
  return "cannot read track " + std::to_string(slot_) + " \"" + path_ + "\": " + why;
}

}  // namespace sonbus
