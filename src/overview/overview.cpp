// Building overviews: the file read whole with libsndfile in large chunks,
// each fine block's min and max over all its samples (the channels folded
// together), the coarse level made from the fine one.
#include "overview/overview.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace overview {

Counters counters;

namespace {

// Frames per read: a whole number of fine blocks, so that blocks never
// straddle two reads.
constexpr int CHUNK_FRAMES = 64 * FINE_BLOCK;

std::string Reason(int err) { return std::strerror(err); }

// Min and max of n samples; NaN samples are passed over (a block of
// nothing but NaN keeps min > max and draws nothing). Eight running pairs
// side by side, so that the compiler keeps them in vector registers: one
// pair would be a chain of dependent steps.
void MinMax(const float* s, long n, float& mn, float& mx) {
  constexpr int W = 8;
  float lo[W], hi[W];
  for (int j = 0; j < W; ++j) {
    lo[j] = mn;
    hi[j] = mx;
  }
  long i = 0;
  for (; i + W <= n; i += W)
    for (int j = 0; j < W; ++j) {
      const float v = s[i + j];
      lo[j] = v < lo[j] ? v : lo[j];
      hi[j] = v > hi[j] ? v : hi[j];
    }
  for (; i < n; ++i) {
    const float v = s[i];
    lo[0] = v < lo[0] ? v : lo[0];
    hi[0] = v > hi[0] ? v : hi[0];
  }
  for (int j = 0; j < W; ++j) {
    mn = lo[j] < mn ? lo[j] : mn;
    mx = hi[j] > mx ? hi[j] : mx;
  }
}

void FoldLevel(const Level& fine, Level& coarse) {
  constexpr std::size_t per = COARSE_BLOCK / FINE_BLOCK;
  const std::size_t n = (fine.min.size() + per - 1) / per;
  coarse.min.assign(n, INFINITY);
  coarse.max.assign(n, -INFINITY);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t b0 = k * per, b1 = std::min(fine.min.size(), b0 + per);
    for (std::size_t b = b0; b < b1; ++b) {
      coarse.min[k] = std::min(coarse.min[k], fine.min[b]);
      coarse.max[k] = std::max(coarse.max[k], fine.max[b]);
    }
  }
}

// Opens path for reading with libsndfile, refusing anything but a regular
// file before a read could block on it. Mono and stereo only.
SNDFILE* OpenAudio(const std::string& path, SF_INFO& info, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = Reason(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  info = SF_INFO();
  SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!sf) {
    error = sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels < 1 || info.channels > 2) {
    error = std::to_string(info.channels) + " channels; only mono and stereo tracks are drawn";
    sf_close(sf);
    return nullptr;
  }
  if (info.samplerate < 1) {
    error = "no sample rate";
    sf_close(sf);
    return nullptr;
  }
  return sf;
}

}  // namespace

bool StampFile(const std::string& path, FileStamp& stamp, std::string& error) {
  if (path.empty()) {
    error = "no file";
    return false;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = Reason(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  char* real = ::realpath(path.c_str(), nullptr);
  stamp.path = real ? real : path;
  std::free(real);
  stamp.size = st.st_size;
  stamp.mtime_sec = st.st_mtim.tv_sec;
  stamp.mtime_nsec = st.st_mtim.tv_nsec;
  return true;
}

bool BuildOverview(const std::string& path, Overview& ov, std::string& error,
                   const std::atomic<bool>* stop) {
  SF_INFO info;
  SNDFILE* sf = OpenAudio(path, info, error);
  if (!sf) return false;
  ++counters.decoded;
  ov = Overview();
  ov.channels = info.channels;
  ov.rate = info.samplerate;
  std::vector<float> buffer(static_cast<std::size_t>(CHUNK_FRAMES) * info.channels);
  // The frame count in the header is not trusted: the summary grows with
  // what is really read.
  for (;;) {
    if (stop && stop->load()) {
      sf_close(sf);
      error.clear();
      return false;
    }
    const sf_count_t got = sf_readf_float(sf, buffer.data(), CHUNK_FRAMES);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; f += FINE_BLOCK) {
      const long frames = static_cast<long>(std::min<sf_count_t>(FINE_BLOCK, got - f));
      float mn = INFINITY, mx = -INFINITY;
      MinMax(buffer.data() + f * info.channels, frames * info.channels, mn, mx);
      ov.fine.min.push_back(mn);
      ov.fine.max.push_back(mx);
    }
    ov.frames += got;
    if (got < CHUNK_FRAMES) break;
  }
  const int err = sf_error(sf);
  if (err != SF_ERR_NO_ERROR) {
    error = sf_error_number(err);
    sf_close(sf);
    return false;
  }
  sf_close(sf);
  FoldLevel(ov.fine, ov.coarse);
  return true;
}

void SummaryColumns(const Overview& ov, double first, double per_column, int n,
                    std::vector<float>& min, std::vector<float>& max) {
  const bool coarse = per_column >= COARSE_BLOCK;
  const Level& level = coarse ? ov.coarse : ov.fine;
  const double block = coarse ? COARSE_BLOCK : FINE_BLOCK;
  const long long blocks = static_cast<long long>(level.min.size());
  min.assign(std::max(n, 0), 1.0f);
  max.assign(std::max(n, 0), -1.0f);
  for (int c = 0; c < n; ++c) {
    const double f0 = std::max(first + c * per_column, 0.0);
    const double f1 = std::min(first + (c + 1) * per_column, static_cast<double>(ov.frames));
    if (!(f1 > f0)) continue;  // outside the file (also NaN)
    const long long b0 = static_cast<long long>(f0 / block);
    long long b1 = static_cast<long long>(std::ceil(f1 / block));
    b1 = std::min(std::max(b1, b0 + 1), blocks);
    float mn = INFINITY, mx = -INFINITY;
    for (long long b = b0; b < b1; ++b) {
      mn = std::min(mn, level.min[b]);
      mx = std::max(mx, level.max[b]);
    }
    if (mn <= mx) {
      min[c] = mn;
      max[c] = mx;
    }
  }
}

bool FileColumns(const std::string& path, double first, double per_column, int n,
                 std::vector<float>& min, std::vector<float>& max, std::string& error) {
  min.assign(std::max(n, 0), 1.0f);
  max.assign(std::max(n, 0), -1.0f);
  if (n <= 0 || !(per_column > 0) || !std::isfinite(first)) return true;
  if (per_column >= FINE_BLOCK) {
    error = "a view this wide draws from the summary";
    return false;
  }
  SF_INFO info;
  SNDFILE* sf = OpenAudio(path, info, error);
  if (!sf) return false;
  const double end = first + n * per_column;
  const long long start = static_cast<long long>(std::max(std::floor(first), 0.0));
  const long long stop = static_cast<long long>(std::max(std::ceil(end), 0.0));
  if (stop <= start || (start > 0 && sf_seek(sf, start, SEEK_SET) < 0)) {
    sf_close(sf);
    return true;  // nothing of the file in view
  }
  std::vector<float> frames(static_cast<std::size_t>(stop - start) * info.channels);
  const sf_count_t got = sf_readf_float(sf, frames.data(), stop - start);
  sf_close(sf);
  for (int c = 0; c < n; ++c) {
    const double a = first + c * per_column, b = a + per_column;
    if (b <= 0) continue;  // before the file
    const long long f0 = static_cast<long long>(std::floor(std::max(a, 0.0))) - start;
    long long f1 = static_cast<long long>(std::floor(b)) - start;
    f1 = std::min(std::max(f1, f0 + 1), static_cast<long long>(got));
    if (f1 <= f0) continue;
    float mn = INFINITY, mx = -INFINITY;
    MinMax(frames.data() + f0 * info.channels, static_cast<long>((f1 - f0) * info.channels), mn,
           mx);
    if (mn <= mx) {
      min[c] = mn;
      max[c] = mx;
    }
  }
  return true;
}

}  // namespace overview
