#include "render.h"

#include <ebur128.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "automation.h"
#include "chain.h"
#include "core/core.h"
#include "dsp.h"
#include "reverb.h"
#include "truepeak.h"
#include "workers.h"

namespace sonbus {

namespace {

std::atomic<bool> g_cancel{false};

// The hidden temporary file of the render under way, for a signal handler
// to remove (see RemoveUnfinishedOutput). Only the main thread changes it,
// with the signals blocked, and only the main thread takes signals (the
// worker threads block them).
enum OutputState : int { NO_OUTPUT, TEMPORARY_OUTPUT, OUTPUT_IN_PLACE };
volatile sig_atomic_t g_output_state = NO_OUTPUT;
const char* volatile g_temp_path = nullptr;

// Runs f with the termination signals blocked on this thread.
template <typename F>
auto WithSignalsBlocked(F f) {
  sigset_t set, old;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  auto result = f();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return result;
}

constexpr uint64_t DITHER_SEED = 0x5eedf00dcafe1234ull;
constexpr float MONO_SUM_GAIN = 0.70710678f;  // -3 dB per side
constexpr int SUM_CHUNKS = 8;                 // frame chunks of the summing step

bool AnySolo() {
  for (int c = 1; c <= NUM_CHANNELS; ++c)
    if (SoloArray[c] == 1) return true;
  for (int k = 1; k <= NUM_GROUPS; ++k)
    if (SoloArray[SubmixSlot(k)] == 1) return true;
  return false;
}

bool Feeds(int c, int k) { return SubAsn[c - 1][k - 1] == 1; }

long long Frames(double seconds, double fs) {
  if (!(seconds > 0)) return 0;
  // held far below the range of long long, so that sums of ranges never
  // overflow (a billion hours is no mix anyway)
  return std::llround(std::min(seconds * fs, 1e15));
}

double ClockSeconds(const float* t) { return t[0] * 60.0 + t[1] + t[2] / 1000.0; }

// A stereo block buffer.
struct Stereo {
  std::vector<float> l, r;
  void Allocate(int n) {
    l.assign(n, 0.0f);
    r.assign(n, 0.0f);
  }
  void Zero(int a, int b) {
    std::fill(l.begin() + a, l.begin() + b, 0.0f);
    std::fill(r.begin() + a, r.begin() + b, 0.0f);
  }
  float* const* Ptrs() {
    ptrs[0] = l.data();
    ptrs[1] = r.data();
    return ptrs;
  }
  float* ptrs[2] = {nullptr, nullptr};
};

void AddScaled(Stereo& dst, const Stereo& src, float g, int a, int b) {
  if (g == 1.0f) {
    for (int i = a; i < b; ++i) {
      dst.l[i] += src.l[i];
      dst.r[i] += src.r[i];
    }
  } else {
    for (int i = a; i < b; ++i) {
      dst.l[i] += src.l[i] * g;
      dst.r[i] += src.r[i] * g;
    }
  }
}

struct SndCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndPtr = std::unique_ptr<SNDFILE, SndCloser>;

float SendGain(const float (&row)[EFFECT_ROW]) {
  return row[0] == 1.0f ? static_cast<float>(DbToGain(row[1])) : 0.0f;
}

// A track file read through a large buffer of our own: libsndfile's own
// reads are a few kilobytes each, and with dozens of tracks the system calls
// would cost more than the decoding.
class TrackReader {
 public:
  ~TrackReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(const std::string& path, std::size_t buffer_bytes, std::string& why) {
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
  static SF_VIRTUAL_IO Io() {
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

  // n bytes at pos, outside the read buffer; false when they are not there.
  bool ReadAt(sf_count_t pos, unsigned char* dst, int n) const {
    if (pos < 0) return false;
    ssize_t got;
    do got = ::pread(fd_, dst, n, pos);
    while (got < 0 && errno == EINTR);
    return got == n;
  }
  // Shows `bytes` in place of the file's own bytes at pos to every later
  // read (a header field mended in memory; the file stays as it is).
  void Patch(sf_count_t pos, const unsigned char (&bytes)[4]) {
    patch_pos_ = pos;
    std::memcpy(patch_, bytes, 4);
  }
  sf_count_t Position() const { return pos_; }
  void SetPosition(sf_count_t pos) { pos_ = std::clamp<sf_count_t>(pos, 0, size_); }
  sf_count_t Size() const { return size_; }
  // Why a read gave fewer bytes than the file had when it was opened;
  // empty when none did.
  const std::string& Failure() const { return failure_; }
  // Whole frames of `frame_bytes` at the position, straight from the buffer
  // (no copy): up to `want` bytes; sets `got` (0 at the end or on error).
  const unsigned char* Span(sf_count_t want, int frame_bytes, sf_count_t& got) {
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
      ssize_t n;
      do n = ::pread(fd_, buf_.data(), buf_.size(), pos_);
      while (n < 0 && errno == EINTR);
      if (n <= 0) {
        NoteShortRead(n);
        break;
      }
      buf_pos_ = pos_;
      buf_len_ = n;
    }
    got = 0;
    return nullptr;
  }

 private:
  sf_count_t Read(char* dst, sf_count_t count) {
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
      const ssize_t got = ::pread(fd_, buf_.data(), buf_.size(), pos_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        NoteShortRead(got);
        break;
      }
      buf_pos_ = pos_;
      buf_len_ = got;
    }
    return done;
  }
  // n: what pread gave, 0 or less, before the size found at opening.
  void NoteShortRead(ssize_t n) {
    if (!failure_.empty()) return;
    failure_ = n < 0 ? std::string(std::strerror(errno))
                     : "the file became shorter while it was being mixed";
  }
  int fd_ = -1;
  sf_count_t size_ = 0, pos_ = 0, buf_pos_ = 0, buf_len_ = 0;
  sf_count_t patch_pos_ = -1;
  unsigned char patch_[4] = {};
  std::vector<char> buf_;
  std::string failure_;
};

// One regular channel that is heard and has audio.
struct Channel {
  int slot = 0;
  std::string path;
  TrackReader reader;
  SndPtr file;
  int file_ch = 1;
  long long file_frames = 0;
  // 16- or 24-bit little-endian PCM is decoded here, from the read buffer;
  // every other format goes through libsndfile's own conversion.
  int pcm_bytes = 0;  // bytes per sample on the fast path, else 0
  sf_count_t data_offset = 0;
  long long src_pos = 0;  // time (frame) of the next source frame
  EffectChain chain;
  FaderGain fader;
  float gl = 1, gr = 1;
  std::vector<int> subs;  // submixes fed (0-based), empty: the master
  float rev = 0, trev = 0;
  std::vector<float> raw;  // interleaved file frames
  Stereo buf;              // source after the chain, then panned output
  std::vector<float> gains;
  bool read_failed = false;
  long long nonfinite = 0;  // samples replaced by 0: NaN or infinity
};

struct Submix {
  int k = 0;  // 0-based
  EffectChain chain;
  FaderGain fader;
  float gl = 1, gr = 1, rev = 0, trev = 0;
  DelayLine align;  // brings its output in line with the slowest submix
  std::vector<float> gains;
};

// Replaces every NaN and infinity in x[0..n) by 0; returns how many there
// were. The test over the block is cheap and vectorises: x * 0 is 0 for
// every finite x and NaN otherwise, so the sum of them is NaN exactly when
// one is not finite.
long long ZeroNonFinite(float* x, int n) {
  constexpr int kLanes = 8;
  float acc[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= n; i += kLanes)
    for (int k = 0; k < kLanes; ++k) acc[k] += x[i + k] * 0.0f;
  float sum = 0.0f;
  for (; i < n; ++i) sum += x[i] * 0.0f;
  for (float a : acc) sum += a;
  if (sum == 0.0f) return 0;
  long long count = 0;
  for (i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) {
      x[i] = 0.0f;
      ++count;
    }
  return count;
}

// Reads n frames of the channel's source from its current position into
// its buffer: file audio while time < limit, silence after.
void ReadSource(Channel& ch, int n, long long limit) {
  const int outch = ch.file_ch;
  float* dst[2] = {ch.buf.l.data(), ch.buf.r.data()};
  long long avail = std::min(limit, ch.file_frames) - ch.src_pos;
  int take = static_cast<int>(std::clamp<long long>(avail, 0, n));
  int got = 0;
  if (take > 0 && ch.pcm_bytes > 0) {
    const int fb = ch.pcm_bytes * outch;
    while (got < take) {
      sf_count_t bytes = 0;
      const unsigned char* p = ch.reader.Span(static_cast<sf_count_t>(take - got) * fb, fb, bytes);
      if (!p) break;
      const int frames = static_cast<int>(bytes / fb);
      for (int c = 0; c < outch; ++c) {
        float* d = dst[c] + got;
        const unsigned char* q = p + c * ch.pcm_bytes;
        if (ch.pcm_bytes == 3) {
          for (int i = 0; i < frames; ++i, q += fb) {
            const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(q[0]) << 8) |
                                                   (static_cast<uint32_t>(q[1]) << 16) |
                                                   (static_cast<uint32_t>(q[2]) << 24));
            d[i] = static_cast<float>(v) * (1.0f / 2147483648.0f);
          }
        } else {
          for (int i = 0; i < frames; ++i, q += fb) {
            const int16_t v = static_cast<int16_t>(q[0] | (q[1] << 8));
            d[i] = static_cast<float>(v) * (1.0f / 32768.0f);
          }
        }
      }
      got += frames;
    }
    if (got < take) ch.read_failed = true;
  } else if (take > 0) {
    if (outch == 1) {
      got = static_cast<int>(sf_readf_float(ch.file.get(), dst[0], take));
    } else {
      got = static_cast<int>(sf_readf_float(ch.file.get(), ch.raw.data(), take));
      const float* in = ch.raw.data();
      for (int i = 0; i < got; ++i) {
        dst[0][i] = in[2 * i];
        dst[1][i] = in[2 * i + 1];
      }
    }
    if (got < take) ch.read_failed = true;
    // float and double files can hold NaN and infinity; one of them would
    // poison every filter, compressor and bus it reaches
    for (int c = 0; c < outch; ++c) ch.nonfinite += ZeroNonFinite(dst[c], got);
  }
  for (int c = 0; c < outch; ++c) std::fill(dst[c] + got, dst[c] + n, 0.0f);
  ch.src_pos += n;
}

// Applies a fader's gains for frames [frame, frame + n) and a pan or balance.
void FaderAndPan(const FaderGain& fader, std::vector<float>& gains, long long frame, float* l,
                 float* r, bool mono_source, float gl, float gr, int n) {
  float g;
  if (fader.Gains(frame, n, gains.data(), g)) {
    const float a = g * gl, b = g * gr;
    if (mono_source) {
      for (int i = 0; i < n; ++i) {
        r[i] = l[i] * b;
        l[i] *= a;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        l[i] *= a;
        r[i] *= b;
      }
    }
  } else {
    const float* gs = gains.data();
    if (mono_source) {
      for (int i = 0; i < n; ++i) {
        r[i] = l[i] * gs[i] * gr;
        l[i] *= gs[i] * gl;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        l[i] *= gs[i] * gl;
        r[i] *= gs[i] * gr;
      }
    }
  }
}

// "512 bytes", "61.4 kB", "3.2 MB", "41.0 GB": a size for a message.
std::string SizeText(std::uint64_t bytes) {
  char b[48];
  if (bytes < 1000)
    std::snprintf(b, sizeof b, "%llu bytes", static_cast<unsigned long long>(bytes));
  else if (bytes < 1000000ull)
    std::snprintf(b, sizeof b, "%.1f kB", bytes / 1e3);
  else if (bytes < 1000000000ull)
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1e6);
  else
    std::snprintf(b, sizeof b, "%.1f GB", bytes / 1e9);
  return b;
}

// The output file under construction: a temporary name beside the final
// one, renamed only when everything is written.
class OutputFile {
 public:
  // force: replace a file that its owner made read-only
  explicit OutputFile(bool force = false) : force_(force) {}
  ~OutputFile() { Abandon(); }
  // path: the file itself (symbolic links already followed); container:
  // SF_FORMAT_WAV or SF_FORMAT_RF64; frames: the length to come, whose
  // room on the disk is checked first (none when 0).
  bool Open(const std::string& path, int container, int channels, int rate, int bits,
            std::string& error, long long frames = 0) {
    final_ = path;
    if (!ReplaceAllowed(path, force_, error)) return false;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      error = "mix directory " + dir + " does not exist";
      return false;
    }
    std::string tmpl = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // created and registered for the signal handler in one step
    const int fd = WithSignalsBlocked([&] {
      const int d = ::mkstemp(name.data());
      if (d >= 0) {
        temp_.assign(name.data());
        g_temp_path = temp_.c_str();
        g_output_state = TEMPORARY_OUTPUT;
      }
      return d;
    });
    if (fd < 0) {
      error = "cannot create a file in " + dir + ": " + std::strerror(errno);
      return false;
    }
    KeepModeAndOwner(fd, path);
    if (frames > 0 && !RoomFor(fd, dir, MixFileBytes(frames, channels, bits, container), error)) {
      ::close(fd);
      Abandon();
      return false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = container | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
      ::close(fd);
      error = std::string("cannot write ") + path + ": " + sf_strerror(nullptr);
      Abandon();
      return false;
    }
    return true;
  }
  bool Write(const int* frames, int n, std::string& error) {
    if (sf_writef_int(file_, frames, n) != n) {
      error = std::string("cannot write ") + final_ + ": " + sf_strerror(file_);
      return false;
    }
    return true;
  }
  bool Commit(std::string& error) {
    const int err = sf_error(file_);
    sf_close(file_);
    file_ = nullptr;
    if (err != SF_ERR_NO_ERROR) {
      error = std::string("cannot write ") + final_ + ": " + sf_error_number(err);
      Abandon();
      return false;
    }
    // what stands at the target may have changed while the mix was rendered
    std::string why;
    if (!OutputTargetUsable(final_, why) || !ReplaceAllowed(final_, force_, why)) {
      error = why;
      Abandon();
      return false;
    }
    const bool renamed = WithSignalsBlocked([&] {
      if (::rename(temp_.c_str(), final_.c_str()) != 0) return false;
      g_output_state = OUTPUT_IN_PLACE;
      g_temp_path = nullptr;
      temp_.clear();
      return true;
    });
    if (!renamed) {
      error = "cannot rename the finished mix to " + final_ + ": " + std::strerror(errno);
      Abandon();
      return false;
    }
    return true;
  }
  void Abandon() {
    if (file_) sf_close(file_);
    file_ = nullptr;
    WithSignalsBlocked([&] {
      if (!temp_.empty()) ::unlink(temp_.c_str());
      if (g_output_state == TEMPORARY_OUTPUT) g_output_state = NO_OUTPUT;
      g_temp_path = nullptr;
      temp_.clear();
      return 0;
    });
  }
  // Whether the mix may replace what is at path: nothing, or a regular file.
  static bool OutputTargetUsable(const std::string& path, std::string& why) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return true;
    if (S_ISREG(st.st_mode)) return true;
    const char* what = S_ISDIR(st.st_mode)    ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a named pipe"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISLNK(st.st_mode)  ? "a symbolic link"
                                              : "not a regular file";
    why = "the output " + path + " is " + what + "; a mix is only written to a regular file";
    return false;
  }
  // Whether a mix may replace the file at path: not when its owner made it
  // read-only, unless forced (renaming over it would succeed all the same).
  static bool ReplaceAllowed(const std::string& path, bool force, std::string& why) {
    struct stat st;
    if (force || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if (st.st_mode & S_IWUSR) return true;
    why = "the output " + path + " is read-only; give --force to replace it";
    return false;
  }

 private:
  // The new file gets the permission bits (not set-id bits) and, where
  // allowed, the owner and group of the file it replaces; a new mix gets
  // the usual bits under the umask.
  static void KeepModeAndOwner(int fd, const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd, 0666 & ~mask);
      return;
    }
    // the owner first: changing it may clear the mode's set-id bits
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      const int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
      (void)ignored;  // another group of ours only; else the new file is ours
    }
    ::fchmod(fd, st.st_mode & 0777);
  }
  // Bytes of a mix file: the samples and a header with generous room.
  static std::uint64_t MixFileBytes(long long frames, int channels, int bits, int container) {
    const std::uint64_t header = container == SF_FORMAT_RF64 ? 1024 : 256;
    return static_cast<std::uint64_t>(frames) * channels * (bits / 8) + header;
  }
  static bool RoomFor(int fd, const std::string& dir, std::uint64_t bytes, std::string& error) {
    struct statvfs vfs;
    if (::fstatvfs(fd, &vfs) != 0) return true;  // not known: the writes will tell
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (bytes <= free_bytes) return true;
    error = "not enough free space in " + dir + " for the mix: it needs " + SizeText(bytes) +
            ", " + SizeText(free_bytes) + " are free";
    return false;
  }

  bool force_ = false;
  SNDFILE* file_ = nullptr;
  std::string final_, temp_;
};

// Word length, dither, clipping count, peak, loudness, and the file. Takes
// the master's two sides, or one for a mono mix.
class OutputStage {
 public:
  OutputStage(int channels, int rate, int bits, int dither_bits, int block)
      : channels_(channels), bits_(bits), rate_(rate), random_(DITHER_SEED), true_peak_(channels) {
    scale_ = std::ldexp(1.0, bits - 1);
    dither_ = std::clamp(dither_bits, 0, 16);
    ints_.resize(static_cast<std::size_t>(block) * channels);
    floats_.resize(static_cast<std::size_t>(block) * channels);
    // integrated loudness only: the true peak comes from our own meter,
    // which is many times cheaper on a whole mix. The K-weighting filter
    // shelves at 1.7 kHz: below MIN_LOUDNESS_RATE it cannot be built (it
    // turns unstable and reports absurd figures), so there is no figure.
    if (rate >= MIN_LOUDNESS_RATE) loud_ = ebur128_init(channels, rate, EBUR128_MODE_I);
    // a mono mix plays on both loudspeakers
    if (loud_ && channels == 1) ebur128_set_channel(loud_, 0, EBUR128_DUAL_MONO);
  }
  ~OutputStage() {
    if (loud_) ebur128_destroy(&loud_);
  }
  // l and r: n frames of the two sides; r is null for a mono mix.
  bool Write(OutputFile& out, const float* l, const float* r, int n, std::string& error) {
    float* f = floats_.data();
    if (channels_ == 1) {
      std::copy(l, l + n, f);
    } else {
      for (int i = 0; i < n; ++i) {
        f[2 * i] = l[i];
        f[2 * i + 1] = r[i];
      }
    }
    const int count = n * channels_;
    // the channel strips let no NaN through; this catches what an overflow
    // of the sums could still make
    nonfinite_ += ZeroNonFinite(f, count);
    const double hi = scale_ - 1, lo = -scale_;
    const int shift = 32 - bits_;
    for (int i = 0; i < count; ++i) {
      const double x = f[i];
      peak_ = std::max(peak_, std::fabs(x));
      double v = x * scale_;
      if (dither_ > 0) v += (random_.Next() - random_.Next()) * dither_;  // TPDF, +-dither LSB
      double q = std::floor(v + 0.5);
      // Full scale itself (+1.0) has no code of its own at the top: it is
      // written as the highest code, one step below, like any rounding.
      // Only what lies beyond full scale is clipped.
      if (q > hi) {
        if (q > scale_) ++clipped_;
        q = hi;
      } else if (q < lo) {
        q = lo;
        ++clipped_;
      }
      ints_[i] = static_cast<int>(q) * (1 << shift);
    }
    if (loud_) ebur128_add_frames_float(loud_, f, n);
    true_peak_.Add(f, n);
    frames_ += n;
    return out.Write(ints_.data(), n, error);
  }
  void Finish(RenderSummary& s) {
    true_peak_.Flush();
    s.frames = frames_;
    s.clipped = clipped_;
    s.nonfinite += nonfinite_;
    s.peak_db = peak_ > 0 ? GainToDb(peak_) : -INFINITY;
    // -inf: silence, or nothing above the gates; NaN: not measured (also
    // when the mix is shorter than one gating block)
    double lufs = NAN, v = 0;
    const bool measurable = frames_ >= std::llround(MIN_LOUDNESS_SECONDS * rate_);
    if (loud_ && measurable && ebur128_loudness_global(loud_, &v) == EBUR128_SUCCESS)
      lufs = v > -HUGE_VAL ? v : -INFINITY;
    const double tp = true_peak_.Peak();
    s.lufs = lufs;
    s.true_peak_db = tp > 0 ? GainToDb(tp) : -INFINITY;
  }
  static constexpr int MIN_LOUDNESS_RATE = 4000;

 private:
  int channels_, bits_, rate_, dither_;
  double scale_;
  Random random_;
  TruePeakMeter true_peak_;
  std::vector<int> ints_;
  std::vector<float> floats_;
  ebur128_state* loud_ = nullptr;
  double peak_ = 0;
  long long clipped_ = 0, frames_ = 0, nonfinite_ = 0;
};

}  // namespace

void RequestCancel() { g_cancel.store(true); }

bool RemoveUnfinishedOutput() {
  if (g_output_state == OUTPUT_IN_PLACE) return false;
  const char* temp = g_temp_path;
  if (g_output_state == TEMPORARY_OUTPUT && temp) ::unlink(temp);
  return true;
}

int ContainerFor(long long frames, int channels, int bits, std::uint64_t limit) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(0LL, frames)) *
                              static_cast<std::uint64_t>(channels) *
                              static_cast<std::uint64_t>(bits / 8);
  return bytes > limit ? SF_FORMAT_RF64 : SF_FORMAT_WAV;
}

bool FollowLinks(const std::string& path, std::string& target, std::string& error) {
  std::string p = path;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = p;  // the file itself, or nothing yet (checked when writing)
      return true;
    }
    std::vector<char> buf(static_cast<std::size_t>(std::max<off_t>(st.st_size, 255)) + 1);
    ssize_t n;
    while ((n = ::readlink(p.c_str(), buf.data(), buf.size())) == static_cast<ssize_t>(buf.size()))
      buf.resize(buf.size() * 2);
    if (n < 0) {
      error = "cannot follow the symbolic link " + p + ": " + std::strerror(errno);
      return false;
    }
    std::string next(buf.data(), static_cast<std::size_t>(n));
    // a relative link is relative to the directory it stands in
    if (!next.empty() && next[0] != '/') {
      const std::size_t slash = p.rfind('/');
      if (slash != std::string::npos) next = p.substr(0, slash + 1) + next;
    }
    p = next;
  }
  error = "cannot write " + path + ": too many levels of symbolic links";
  return false;
}

bool ChannelHeard(int c) {
  const bool muted = MuteArray[c] == 1, solo = SoloArray[c] == 1;
  if (!AnySolo()) return !muted;
  if (solo) return true;  // a channel's own solo overrides its own mute
  if (muted) return false;
  for (int k = 1; k <= NUM_GROUPS; ++k)
    if (Feeds(c, k) && SoloArray[SubmixSlot(k)] == 1) return true;
  return false;
}

bool SubmixHeard(int k) {
  const int slot = SubmixSlot(k);
  if (MuteArray[slot] == 1) return false;
  if (!AnySolo() || SoloArray[slot] == 1) return true;
  for (int c = 1; c <= NUM_CHANNELS; ++c)
    if (Feeds(c, k) && SoloArray[c] == 1) return true;
  return false;
}

std::string SafeFileName(const std::string& name) {
  std::string s;
  for (unsigned char ch : name) {
    if (ch < 0x20 || ch == 0x7f || std::strchr("/\\:*?\"<>|", ch))
      s += '_';
    else
      s += static_cast<char>(ch);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t first = s.find_first_not_of(' ');
  s = first == std::string::npos ? std::string() : s.substr(first);
  if (!s.empty() && (s[0] == '.' || s[0] == '-')) s[0] = '_';
  if (s.size() > 200) s.resize(200);
  return s.empty() ? "mix" : s;
}

std::string TrackPath(int c) {
  const std::string name = NameBuffer[c];
  if (name.empty() || name == "----") return std::string();
  if (name[0] == '/' || WavDirName[0] == '\0') return name;
  std::string dir = WavDirName;
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

std::string DefaultOutputPath() {
  std::string dir = MixDirName;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + SafeFileName(MixName) + ".wav";
}

std::string ClockText(double seconds) {
  const long long ms = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000) : 0;
  char b[48];
  std::snprintf(b, sizeof b, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
  return b;
}

std::string SummaryLine(const RenderSummary& s) {
  const double seconds = s.rate > 0 ? static_cast<double>(s.frames) / s.rate : 0;
  const double speed = s.wall_seconds > 0 ? seconds / s.wall_seconds : 0;
  auto db = [](double v, const char* unit) {
    char b[48];
    if (std::isfinite(v))
      std::snprintf(b, sizeof b, "%.1f %s", v, unit);
    else
      std::snprintf(b, sizeof b, "-inf %s", unit);
    return std::string(b);
  };
  char head[96];
  std::snprintf(head, sizeof head, " (%d Hz, %d-bit %s%s)", s.rate, s.bits,
                s.channels == 1 ? "mono" : "stereo", s.rf64 ? ", RF64" : "");
  char tail[160];
  std::snprintf(tail, sizeof tail, "%lld clipped samples, ", s.clipped);
  // -inf LUFS means silence; a mix shorter than one gating block has no
  // figure at all
  const bool too_short = s.rate > 0 && seconds < MIN_LOUDNESS_SECONDS;
  const std::string loudness = too_short         ? std::string("loudness too short to measure")
                               : std::isnan(s.lufs) ? std::string("n/a LUFS")
                                                    : db(s.lufs, "LUFS");
  std::string line = "Mixed " + s.path + ": " + ClockText(seconds) + head + ", peak " +
                     db(s.peak_db, "dBFS") + ", " + loudness + ", true peak " +
                     db(s.true_peak_db, "dBTP") + ", " + tail;
  if (s.nonfinite > 0) line += std::to_string(s.nonfinite) + " non-finite samples replaced by 0, ";
  std::snprintf(tail, sizeof tail, "%.1fx real time", speed);
  return line + tail;
}

namespace {

// Refuses an output that is one of the project's own files: a track of any
// channel (heard or not) or one of the three project files. Compared as
// files (device and inode), so that no other name, link or hard link of an
// input slips through.
bool OutputIsNoInput(const std::string& target, std::string& error) {
  struct stat out;
  if (::stat(target.c_str(), &out) != 0) return true;  // not there yet: no input
  auto same = [&](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
  };
  for (int c = 1; c <= NUM_CHANNELS; ++c) {
    const std::string path = TrackPath(c);
    if (!path.empty() && same(path)) {
      error = "the output " + target + " is the track of channel " + std::to_string(c) + " (\"" +
              path + "\"); choose another mix name or mix directory";
      return false;
    }
  }
  for (const char* project_file : {"faders.txt", "prefs.txt", "tracks.txt"})
    if (same(project_file)) {
      error = "the output " + target + " is the project file " + project_file;
      return false;
    }
  return true;
}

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

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Frames that a WAV track's header promises (its data chunk's size), or -1
// when that is not known. libsndfile reads a file whose data ends early as
// the shorter file it is, without a word.
long long HeaderFrames(Channel& ch, const SF_INFO& info) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int width = PlainSampleBytes(info.format & SF_FORMAT_SUBMASK);
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || width == 0) return -1;
  if (sf_seek(ch.file.get(), 0, SEEK_SET) != 0) return -1;
  // libsndfile has just moved our reader to the first sample, right after
  // the "data" chunk's header
  const sf_count_t offset = ch.reader.Position();
  unsigned char h[8];
  if (offset < 8 || !ch.reader.ReadAt(offset - 8, h, 8) || std::memcmp(h, "data", 4) != 0)
    return -1;
  const uint32_t bytes = Le32(h + 4);
  if (bytes == 0 || bytes == 0xFFFFFFFFu) return -1;  // size left open by a streaming writer
  return bytes / (static_cast<long long>(width) * info.channels);
}

uint32_t Be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// Frames that an AIFF track's header promises (numSampleFrames of its COMM
// chunk), or -1 when that is not known. libsndfile, as for WAV, reads a
// file whose sound data ends early as the shorter file it is.
long long AiffHeaderFrames(const TrackReader& reader) {
  unsigned char h[12];
  if (!reader.ReadAt(0, h, 12) || std::memcmp(h, "FORM", 4) != 0 ||
      (std::memcmp(h + 8, "AIFF", 4) != 0 && std::memcmp(h + 8, "AIFC", 4) != 0))
    return -1;
  for (sf_count_t pos = 12; pos + 8 <= reader.Size();) {
    unsigned char c[14];
    if (!reader.ReadAt(pos, c, 8)) return -1;
    const sf_count_t size = Be32(c + 4);
    if (std::memcmp(c, "COMM", 4) == 0)
      return size >= 6 && reader.ReadAt(pos + 8, c + 8, 6) ? Be32(c + 10) : -1;
    pos += 8 + size + (size & 1);  // chunks are padded to an even length
  }
  return -1;
}

std::string SecondsText(long long frames, int rate) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f s", static_cast<double>(frames) / rate);
  return b;
}

// Opens the track file of ch for reading through libsndfile.
bool OpenSound(Channel& ch, SF_INFO& info, std::string& why) {
  info = SF_INFO{};
  ch.reader.SetPosition(0);
  SF_VIRTUAL_IO io = TrackReader::Io();
  ch.file.reset(sf_open_virtual(&io, SFM_READ, &info, &ch.reader));
  if (!ch.file) why = sf_strerror(nullptr);
  return ch.file != nullptr;
}

// A WAV data chunk whose size a writer left open: 0 (never filled in) or
// 0xFFFFFFFF (streaming). libsndfile takes 0 at its word, a silent track;
// the sound is read to the end of the file instead, through a header
// mended in memory. Adds a warning naming the track.
bool ReadOpenWavToTheEnd(Channel& ch, SF_INFO& info, const std::string& name,
                         std::vector<std::string>& warnings, std::string& why) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int width = PlainSampleBytes(info.format & SF_FORMAT_SUBMASK);
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || width == 0) return true;
  if (sf_seek(ch.file.get(), 0, SEEK_SET) != 0) return true;
  // libsndfile has just moved our reader to the first sample, right after
  // the "data" chunk's header
  const sf_count_t offset = ch.reader.Position();
  unsigned char h[8];
  if (offset < 8 || !ch.reader.ReadAt(offset - 8, h, 8) || std::memcmp(h, "data", 4) != 0)
    return true;
  const uint32_t bytes = Le32(h + 4);
  if (bytes != 0 && bytes != 0xFFFFFFFFu) return true;
  const long long frame_bytes = static_cast<long long>(width) * info.channels;
  if (bytes == 0) {
    const long long frames =
        std::min<long long>(ch.reader.Size() - offset, 0xFFFFFFFFll) / frame_bytes;
    if (frames <= 0) return true;  // no sound at all: an empty track
    const uint32_t real = static_cast<uint32_t>(frames * frame_bytes);
    const unsigned char mended[4] = {static_cast<unsigned char>(real),
                                     static_cast<unsigned char>(real >> 8),
                                     static_cast<unsigned char>(real >> 16),
                                     static_cast<unsigned char>(real >> 24)};
    ch.reader.Patch(offset - 4, mended);
    if (!OpenSound(ch, info, why)) return false;
  }
  if (info.samplerate > 0)
    warnings.push_back(name + "'s header gives no length (its data size is " +
                       (bytes == 0 ? std::string("0") : std::string("0xFFFFFFFF")) +
                       ", as a recording left open leaves it); mixed to the end of the file, " +
                       SecondsText(info.frames, info.samplerate));
  return true;
}

// Opens ch's track (ch.slot and ch.path set) and checks what it holds:
// mono or stereo, as long as its header says (else a warning). On failure
// false with the message.
bool OpenTrack(Channel& ch, std::size_t reader_bytes, SF_INFO& info,
               std::vector<std::string>& warnings, std::string& error) {
  const std::string name = "track " + std::to_string(ch.slot) + " \"" + ch.path + "\"";
  std::string why;
  if (!ch.reader.Open(ch.path, reader_bytes, why) || !OpenSound(ch, info, why) ||
      !ReadOpenWavToTheEnd(ch, info, name, warnings, why)) {
    error = "cannot read " + name + ": " + why;
    return false;
  }
  if (info.channels < 1 || info.channels > 2) {
    error = name + " has " + std::to_string(info.channels) +
            " channels; only mono and stereo tracks are mixed";
    return false;
  }
  ch.file_ch = info.channels;
  ch.file_frames = info.frames;
  long long promised = HeaderFrames(ch, info);
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if (major == SF_FORMAT_AIFF) promised = AiffHeaderFrames(ch.reader);
  if (promised > info.frames && info.samplerate > 0)
    warnings.push_back(name + " ends after " + SecondsText(info.frames, info.samplerate) +
                       ", before the " + SecondsText(promised, info.samplerate) +
                       " its header gives (a cut-off file?); mixed as it is, silent after its end");
  const int sub = info.format & SF_FORMAT_SUBMASK, endian = info.format & SF_FORMAT_ENDMASK;
  const int bytes = sub == SF_FORMAT_PCM_16 ? 2 : sub == SF_FORMAT_PCM_24 ? 3 : 0;
  if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && bytes > 0 &&
      (endian == SF_ENDIAN_FILE || endian == SF_ENDIAN_LITTLE) &&
      sf_seek(ch.file.get(), 0, SEEK_SET) == 0) {
    // libsndfile has just moved our reader to the first sample
    const sf_count_t offset = ch.reader.Position();
    if (offset > 0 && offset + info.frames * bytes * info.channels <= ch.reader.Size()) {
      ch.pcm_bytes = bytes;
      ch.data_offset = offset;
    }
  }
  return true;
}

// Why reading ch's track failed, in words a user understands: the engine's
// own reader knows a file that shrank (libsndfile's text would be "No
// Error."); a FLAC file whose frames stop early gives libsndfile's "flac
// decoder lost sync" or "Internal psf_fseek() failed.".
std::string TrackFailure(Channel& ch) {
  if (!ch.reader.Failure().empty()) return ch.reader.Failure();
  SF_INFO info{};
  sf_command(ch.file.get(), SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && info.samplerate > 0) {
    const sf_count_t at = sf_seek(ch.file.get(), 0, SEEK_CUR);
    std::string text = "the FLAC file is damaged or cut off";
    if (at >= 0 && at < info.frames) text += ": its sound stops after " + SecondsText(at, info.samplerate);
    return text + " (its header gives " + SecondsText(info.frames, info.samplerate) +
           "); mend or export the file again";
  }
  return sf_strerror(ch.file.get());
}

}  // namespace

bool RenderMix(const RenderOptions& options, RenderSummary& summary, std::string& error) {
  const auto t_start = std::chrono::steady_clock::now();
  // A cancel stops the render under way or, when it came before (while the
  // project was read), this one; either way it is used up here.
  struct CancelUsedUp {
    ~CancelUsedUp() { g_cancel.store(false); }
  } cancel_used_up;
  WithSignalsBlocked([] {
    g_output_state = NO_OUTPUT;
    return 0;
  });
  summary = RenderSummary();
  DisableDenormals();
  const int block = std::max(64, options.block);
  if (g_cancel.load()) {
    error = "cancelled";
    return false;
  }

  if (OutbitsStore != 16 && OutbitsStore != 24) {
    error = "output word length must be 16 or 24 bits, not " + std::to_string(OutbitsStore);
    return false;
  }

  // The output: written through symbolic links to the file they name, never
  // over anything but a regular file or over one of the inputs.
  const std::string path = options.output.empty() ? DefaultOutputPath() : options.output;
  std::string target;
  if (!FollowLinks(path, target, error)) return false;
  if (!OutputFile::OutputTargetUsable(target, error) || !OutputIsNoInput(target, error))
    return false;

  // Channels that are heard and have audio: open every file first, so that a
  // missing one fails the render before anything is written.
  std::vector<std::unique_ptr<Channel>> channels;
  int audible = 0;
  for (int c = 1; c <= NUM_CHANNELS; ++c) audible += !TrackPath(c).empty() && ChannelHeard(c);
  // read buffers: 128 KiB each, less when there are many tracks (4 MiB in all)
  const std::size_t reader_bytes =
      std::clamp<std::size_t>((4u << 20) / std::max(1, audible), 16u << 10, 128u << 10);
  for (int c = 1; c <= NUM_CHANNELS; ++c) {
    const std::string path = TrackPath(c);
    if (path.empty() || !ChannelHeard(c)) continue;
    auto ch = std::make_unique<Channel>();
    ch->slot = c;
    ch->path = path;
    SF_INFO info{};
    std::string why;
    if (ch->reader.Open(path, reader_bytes, why)) {
      SF_VIRTUAL_IO io = TrackReader::Io();
      ch->file.reset(sf_open_virtual(&io, SFM_READ, &info, &ch->reader));
      if (!ch->file) why = sf_strerror(nullptr);
    }
    if (!ch->file) {
      error = "cannot read track " + std::to_string(c) + " \"" + path + "\": " + why;
      return false;
    }
    if (info.channels < 1 || info.channels > 2) {
      error = "track " + std::to_string(c) + " \"" + path + "\" has " +
              std::to_string(info.channels) + " channels; only mono and stereo tracks are mixed";
      return false;
    }
    ch->file_ch = info.channels;
    ch->file_frames = info.frames;
    const long long promised = HeaderFrames(*ch, info);
    if (promised > info.frames && info.samplerate > 0) {
      char b[160];
      std::snprintf(b, sizeof b, "ends after %.3f s, before the %.3f s its header gives",
                    static_cast<double>(info.frames) / info.samplerate,
                    static_cast<double>(promised) / info.samplerate);
      summary.warnings.push_back("track " + std::to_string(c) + " \"" + path + "\" " + b +
                                 " (a cut-off file?); mixed as it is, silent after its end");
    }
    {
      const int major = info.format & SF_FORMAT_TYPEMASK, sub = info.format & SF_FORMAT_SUBMASK;
      const int endian = info.format & SF_FORMAT_ENDMASK;
      const int bytes = sub == SF_FORMAT_PCM_16 ? 2 : sub == SF_FORMAT_PCM_24 ? 3 : 0;
      if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && bytes > 0 &&
          (endian == SF_ENDIAN_FILE || endian == SF_ENDIAN_LITTLE) &&
          sf_seek(ch->file.get(), 0, SEEK_SET) == 0) {
        // libsndfile has just moved our reader to the first sample
        const sf_count_t offset = ch->reader.Position();
        if (offset > 0 && offset + info.frames * bytes * info.channels <= ch->reader.Size()) {
          ch->pcm_bytes = bytes;
          ch->data_offset = offset;
        }
      }
    }
    summary.rate = summary.rate ? summary.rate : info.samplerate;
    channels.push_back(std::move(ch));
  }
  if (channels.empty()) {
    error = "nothing to mix: no channel that is heard has an audio file (tracks.txt)";
    return false;
  }
  {
    std::string differ;
    for (const auto& ch : channels) {
      SF_INFO info{};
      sf_command(ch->file.get(), SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
      if (info.samplerate != summary.rate)
        differ += ", \"" + ch->path + "\" " + std::to_string(info.samplerate) + " Hz";
    }
    if (!differ.empty()) {
      error = "all tracks must share one sample rate: \"" + channels.front()->path + "\" " +
              std::to_string(summary.rate) + " Hz" + differ;
      return false;
    }
  }
  const int rate = summary.rate;
  const double fs = rate;

  // The range to render, in frames of project time.
  long long longest = 0;
  for (const auto& ch : channels) longest = std::max(longest, ch->file_frames);
  long long start = 0, end = longest;
  if (PreviewOn == 1) {
    start = Frames(ClockSeconds(PreviewArray), fs);
    const long long len = Frames(PreviewArray[3], fs);
    if (len <= 0) {
      error = "preview mode is on but the preview length is 0 s";
      return false;
    }
    end = start + len;
  }
  if (XinArray[0] != 0 || XinArray[1] != 0 || XinArray[2] != 0)
    start = std::max(start, Frames(ClockSeconds(XinArray), fs));
  if (XoutArray[0] != 0 || XoutArray[1] != 0 || XoutArray[2] != 0)
    end = std::min(end, Frames(ClockSeconds(XoutArray), fs));
  if (start >= longest) {
    char b[200];
    std::snprintf(b, sizeof b,
                  "nothing to render: the range starts at %.3f s, after every track has ended "
                  "(the longest ends at %.3f s)",
                  start / fs, longest / fs);
    error = b;
    return false;
  }
  if (end <= start) {
    char b[160];
    std::snprintf(b, sizeof b, "nothing to render: the range %.3f s .. %.3f s is empty", start / fs,
                  end / fs);
    error = b;
    return false;
  }
  const long long head = Frames(HeadTailArray[0], fs);
  const long long tail = Frames(HeadTailArray[1], fs);
  const double law = PanlawStore;

  // Channels: chain, fader (with its VCAs), pan, routing, sends.
  bool rev_used = false, trev_used = false;
  bool sub_used[NUM_GROUPS] = {};
  bool sub_heard[NUM_GROUPS];
  for (int k = 0; k < NUM_GROUPS; ++k) sub_heard[k] = SubmixHeard(k + 1);
  for (auto& ch : channels) {
    const int c = ch->slot;
    ch->chain.Setup(c, fs, ch->file_ch);
    ch->fader.Setup(fs, automation::FaderEnvelopes(c, true));
    if (ch->file_ch == 1)
      PanGains(Pan[c], law, ch->gl, ch->gr);
    else
      BalanceGains(Pan[c], law, ch->gl, ch->gr);
    for (int k = 0; k < NUM_GROUPS; ++k)
      if (Feeds(c, k + 1)) {
        // a channel that feeds submixes reaches the master only through them
        ch->subs.push_back(k);
      }
    ch->subs.erase(
        std::remove_if(ch->subs.begin(), ch->subs.end(), [&](int k) { return !sub_heard[k]; }),
        ch->subs.end());
    bool feeds_any = false;
    for (int k = 1; k <= NUM_GROUPS; ++k) feeds_any = feeds_any || Feeds(c, k);
    if (feeds_any && ch->subs.empty())
      ch->subs.push_back(-1);  // only silent submixes: goes nowhere
    for (int k : ch->subs)
      if (k >= 0) sub_used[k] = true;
    ch->rev = SendGain(Prev[c]);
    ch->trev = SendGain(Ptrev[c]);
    rev_used = rev_used || ch->rev > 0;
    trev_used = trev_used || ch->trev > 0;
    ch->raw.resize(static_cast<std::size_t>(block) * ch->file_ch);
    ch->buf.Allocate(block);
    ch->gains.resize(block);
    // start the file at the range start and fill the chain's look-ahead
    ch->src_pos = start;
    if (ch->pcm_bytes > 0) {
      ch->reader.SetPosition(ch->data_offset + start * ch->pcm_bytes * ch->file_ch);
    } else if (start < ch->file_frames && sf_seek(ch->file.get(), start, SEEK_SET) < 0) {
      error = "cannot read track " + std::to_string(c) + " \"" + ch->path +
              "\": " + sf_strerror(ch->file.get());
      return false;
    }
    for (int left = ch->chain.Latency(); left > 0;) {
      const int n = std::min(left, block);
      ReadSource(*ch, n, end);
      float* p[2] = {ch->buf.l.data(), ch->buf.r.data()};
      ch->chain.Process(p, n);
      left -= n;
    }
  }

  std::vector<std::unique_ptr<Submix>> subs;
  int align = 0;  // D: latency of the slowest submix
  for (int k = 0; k < NUM_GROUPS; ++k) {
    if (!sub_used[k]) continue;
    auto s = std::make_unique<Submix>();
    const int slot = SubmixSlot(k + 1);
    s->k = k;
    s->chain.Setup(slot, fs, 2);
    s->fader.Setup(fs, automation::FaderEnvelopes(slot, false));
    BalanceGains(Pan[slot], law, s->gl, s->gr);
    s->rev = SendGain(Prev[slot]);
    s->trev = SendGain(Ptrev[slot]);
    rev_used = rev_used || s->rev > 0;
    trev_used = trev_used || s->trev > 0;
    s->gains.resize(block);
    align = std::max(align, s->chain.Latency());
    subs.push_back(std::move(s));
  }
  int sub_index[NUM_GROUPS];
  std::fill(sub_index, sub_index + NUM_GROUPS, -1);
  for (std::size_t i = 0; i < subs.size(); ++i) {
    sub_index[subs[i]->k] = static_cast<int>(i);
    subs[i]->align.Setup(2, align - subs[i]->chain.Latency());
  }

  // Reverbs: the master's own sends are not taken, they would feed the
  // reverbs' returns back into themselves.
  RoomReverb reverb;
  TapReverb tap_reverb;
  if (rev_used) {
    ReverbSettings rs;
    rs.room_ft = Prtn[1];
    rs.width = Prev_width;
    for (int a = 0; a < 3; ++a) rs.position[a] = Prev_position[a];
    rs.hp_on = Prhp[0] == 1.0f;
    rs.hp_hz = Prhp[1];
    rs.lp_on = Prlp[0] == 1.0f;
    rs.lp_hz = Prlp[1];
    rs.return_db = Prtn[0];
    reverb.Setup(fs, rs);
  }
  if (trev_used) tap_reverb.Setup(fs, Ptrtn[1], static_cast<int>(Ptrtn[2]), Ptrtn[0]);

  // A mono mix is folded down before the master chain, so that the master
  // limiter's ceiling holds for what is written.
  const bool mono = monoOn == 1;
  const int out_channels = mono ? 1 : 2;
  EffectChain master_chain;
  master_chain.Setup(MASTER_SLOT, fs, out_channels);
  FaderGain master_fader;
  master_fader.Setup(fs, automation::FaderEnvelopes(MASTER_SLOT, false));
  float mgl, mgr;
  BalanceGains(Pan[MASTER_SLOT], law, mgl, mgr);
  const long long discard_total = align + master_chain.Latency();

  // The reverb returns and the master; the channels' direct, reverb and
  // tap-reverb sums are delayed by D to meet the submixes.
  Stereo rev_out, trev_out, master;
  for (Stereo* s : {&rev_out, &trev_out, &master}) s->Allocate(block);
  DelayLine align_direct, align_rev, align_trev;
  align_direct.Setup(2, align);
  align_rev.Setup(2, align);
  align_trev.Setup(2, align);
  std::vector<float> master_gains(block);

  const long long body = (end - start) + tail;
  const long long total_out = head + body;
  // the length is known before the first sample: past 4 GiB of data, RF64
  const int container = ContainerFor(total_out, out_channels, OutbitsStore, options.wav_data_limit);
  if (g_cancel.load()) {
    error = "cancelled";
    return false;
  }
  OutputFile file;
  if (!file.Open(target, container, out_channels, rate, OutbitsStore, error)) return false;
  OutputStage stage(out_channels, rate, OutbitsStore, DitherBits, block);
  summary.path = path;
  summary.channels = out_channels;
  summary.bits = OutbitsStore;
  summary.rf64 = container == SF_FORMAT_RF64;

  WorkerPool pool(options.threads);
  long long written = 0;
  int last_percent = -1;
  bool write_ok = true;
  // A progress line that cannot be written (the reader has gone: a broken
  // pipe) fails the render like any other write.
  auto progress = [&] {
    if (!options.progress || total_out <= 0 || !write_ok) return;
    const int percent = static_cast<int>(written * 100 / total_out);
    if (percent != last_percent) {
      last_percent = percent;
      errno = 0;
      std::fprintf(options.progress, "progress: %d%%\n", percent);
      if (std::fflush(options.progress) != 0 || std::ferror(options.progress)) {
        error = std::string("cannot write the progress report: ") +
                (errno ? std::strerror(errno) : "write error");
        write_ok = false;
      }
    }
  };
  progress();
  if (!write_ok) return false;

  // Head: silence before the mix.
  std::fill(master.l.begin(), master.l.end(), 0.0f);
  std::fill(master.r.begin(), master.r.end(), 0.0f);
  for (long long left = head; left > 0;) {
    const int n = static_cast<int>(std::min<long long>(left, block));
    if (!stage.Write(file, master.l.data(), master.r.data(), n, error)) return false;
    left -= n;
    written += n;
    progress();
    if (!write_ok) return false;
    if (g_cancel.load()) {
      error = "cancelled";
      return false;
    }
  }

  // Two stages, overlapped: while the channels of block k are processed,
  // block k - 1 goes through the submixes, reverbs, master and output. The
  // bus sums of consecutive blocks live in two sets of buffers.
  struct Buses {
    Stereo direct, rev_in, trev_in;
    std::vector<Stereo> sub_in;
    int n = 0;
    long long clock = 0;
  } buses[2];
  for (Buses& bs : buses) {
    for (Stereo* st : {&bs.direct, &bs.rev_in, &bs.trev_in}) st->Allocate(block);
    bs.sub_in.resize(subs.size());
    for (Stereo& st : bs.sub_in) st.Allocate(block);
  }
  long long discard = discard_total;
  auto mix_stage = [&](Buses& bs) {
    const int n = bs.n;
    const long long clock = bs.clock;
    bs.n = 0;
    align_direct.Process(bs.direct.Ptrs(), n);
    align_rev.Process(bs.rev_in.Ptrs(), n);
    align_trev.Process(bs.trev_in.Ptrs(), n);
    // submixes: their output meets the channels' after D
    for (std::size_t i = 0; i < subs.size(); ++i) {
      Submix& sm = *subs[i];
      Stereo& in = bs.sub_in[i];
      float* const* p = in.Ptrs();
      sm.chain.Process(p, n);
      FaderAndPan(sm.fader, sm.gains, clock - sm.chain.Latency(), p[0], p[1], false, sm.gl, sm.gr,
                  n);
      summary.nonfinite += ZeroNonFinite(p[0], n) + ZeroNonFinite(p[1], n);
      sm.align.Process(p, n);
      AddScaled(bs.direct, in, 1.0f, 0, n);
      if (sm.rev > 0) AddScaled(bs.rev_in, in, sm.rev, 0, n);
      if (sm.trev > 0) AddScaled(bs.trev_in, in, sm.trev, 0, n);
    }
    if (rev_used)
      reverb.Process(bs.rev_in.l.data(), bs.rev_in.r.data(), rev_out.l.data(), rev_out.r.data(), n);
    if (trev_used)
      tap_reverb.Process(bs.trev_in.l.data(), bs.trev_in.r.data(), trev_out.l.data(),
                         trev_out.r.data(), n);
    // master: sum, chain, fader, balance
    std::copy(bs.direct.l.begin(), bs.direct.l.begin() + n, master.l.begin());
    std::copy(bs.direct.r.begin(), bs.direct.r.begin() + n, master.r.begin());
    if (rev_used) AddScaled(master, rev_out, 1.0f, 0, n);
    if (trev_used) AddScaled(master, trev_out, 1.0f, 0, n);
    float* const* mp = master.Ptrs();
    if (mono) {
      // the balance still picks the side heard, then one channel at -3 dB
      // per side runs through the chain and the fader
      for (int i = 0; i < n; ++i) mp[0][i] = (mp[0][i] * mgl + mp[1][i] * mgr) * MONO_SUM_GAIN;
      master_chain.Process(mp, n);
      FaderAndPan(master_fader, master_gains, clock - discard_total, mp[0], mp[1], false, 1.0f,
                  0.0f, n);
    } else {
      master_chain.Process(mp, n);
      FaderAndPan(master_fader, master_gains, clock - discard_total, mp[0], mp[1], false, mgl, mgr,
                  n);
    }
    // output, after the look-ahead of the submixes and the master
    const int skip = static_cast<int>(std::min<long long>(discard, n));
    discard -= skip;
    if (skip < n && write_ok) {
      if (!stage.Write(file, mp[0] + skip, mono ? nullptr : mp[1] + skip, n - skip, error))
        write_ok = false;
      written += n - skip;
      progress();
    }
  };

  const long long clock_end = start + body + discard_total;
  int turn = 0;
  for (long long clock = start; clock < clock_end; clock += block, turn ^= 1) {
    if (g_cancel.load()) {
      error = "cancelled";
      return false;
    }
    const int n = static_cast<int>(std::min<long long>(block, clock_end - clock));
    Buses& cur = buses[turn];
    Buses& prev = buses[turn ^ 1];

    // 1. Channels, side by side: source, chain, fader, pan; and as one more
    // task, the second stage of the previous block.
    pool.ParallelFor(static_cast<int>(channels.size()) + 1, [&](int task) {
      if (task == 0) {
        if (prev.n > 0) mix_stage(prev);
        return;
      }
      Channel& ch = *channels[task - 1];
      ReadSource(ch, n, end);
      float* p[2] = {ch.buf.l.data(), ch.buf.r.data()};
      ch.chain.Process(p, n);
      FaderAndPan(ch.fader, ch.gains, clock, p[0], p[1], ch.file_ch == 1, ch.gl, ch.gr, n);
      // no NaN leaves a channel strip, whatever overflowed inside it
      ch.nonfinite += ZeroNonFinite(p[0], n) + ZeroNonFinite(p[1], n);
    });
    if (!write_ok) return false;
    for (const auto& ch : channels)
      if (ch->read_failed) {
        // libsndfile knows nothing of a read that the engine's own reader
        // found short: its text would be "No Error."
        const std::string why =
            ch->reader.Failure().empty() ? sf_strerror(ch->file.get()) : ch->reader.Failure();
        error = "cannot read track " + std::to_string(ch->slot) + " \"" + ch->path + "\": " + why;
        return false;
      }

    // 2. Bus sums, in channel order (so the result never depends on the
    // threads), split into frame chunks that run side by side.
    const int chunk = (n + SUM_CHUNKS - 1) / SUM_CHUNKS;
    pool.ParallelFor(SUM_CHUNKS, [&](int part) {
      const int a = std::min(n, part * chunk), b = std::min(n, a + chunk);
      if (a >= b) return;
      cur.direct.Zero(a, b);
      cur.rev_in.Zero(a, b);
      cur.trev_in.Zero(a, b);
      for (Stereo& st : cur.sub_in) st.Zero(a, b);
      for (const auto& ch : channels) {
        if (ch->subs.empty()) AddScaled(cur.direct, ch->buf, 1.0f, a, b);
        for (int k : ch->subs)
          if (k >= 0) AddScaled(cur.sub_in[sub_index[k]], ch->buf, 1.0f, a, b);
        if (ch->rev > 0) AddScaled(cur.rev_in, ch->buf, ch->rev, a, b);
        if (ch->trev > 0) AddScaled(cur.trev_in, ch->buf, ch->trev, a, b);
      }
    });
    cur.n = n;
    cur.clock = clock;
  }
  for (Buses* bs : {&buses[turn ^ 1], &buses[turn]})
    if (bs->n > 0) mix_stage(*bs);
  if (!write_ok) return false;
  stage.Finish(summary);
  // so far the count holds what the submixes and the master replaced
  if (summary.nonfinite > 0)
    summary.warnings.push_back(std::to_string(summary.nonfinite) +
                               " samples of the submixes or the master overflowed to infinity "
                               "or NaN and were replaced by 0");
  for (const auto& ch : channels) {
    if (ch->nonfinite == 0) continue;
    summary.nonfinite += ch->nonfinite;
    summary.warnings.push_back(
        "track " + std::to_string(ch->slot) + " \"" + ch->path +
        "\": " + std::to_string(ch->nonfinite) +
        " samples that are not numbers (NaN) or infinite were replaced by 0");
  }
  if (g_cancel.load()) {
    error = "cancelled";
    return false;
  }
  if (!file.Commit(error)) return false;
  summary.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t_start).count();
  return true;
}

}  // namespace sonbus
