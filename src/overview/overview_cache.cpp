// The overview cache: one file per audio file in the user's cache folder,
// named after a hash of the audio file's absolute path and holding that
// path, its size and modification time, then the two summary levels. A file
// that changed gets a new overview written over its old one, so the cache
// does not grow with every edit of a track.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "overview/overview.h"

namespace overview {

namespace {

// "FWOVW" and the format's version; a newer layout takes a new version and
// old files are simply not used.
const char kMagic[8] = {'F', 'W', 'O', 'V', 'W', '0', '1', '\n'};

struct Header {
  char magic[8];
  std::uint64_t path_bytes;
  std::int64_t size, mtime_sec, mtime_nsec;
  std::int64_t frames;
  std::int32_t channels, rate;
  std::uint64_t fine_blocks, coarse_blocks;
};

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::uint64_t BlocksOf(long long frames, long long block) { return (frames + block - 1) / block; }

// Makes folder and its parents (private to the user), as mkdir -p does.
bool MakeFolders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(std::FILE* f, const void* data, std::size_t bytes) {
  return bytes == 0 || std::fwrite(data, 1, bytes, f) == bytes;
}

bool ReadAll(std::FILE* f, void* data, std::size_t bytes) {
  return bytes == 0 || std::fread(data, 1, bytes, f) == bytes;
}

bool WriteLevel(std::FILE* f, const Level& level) {
  return WriteAll(f, level.min.data(), level.min.size() * sizeof(float)) &&
         WriteAll(f, level.max.data(), level.max.size() * sizeof(float));
}

bool ReadLevel(std::FILE* f, std::uint64_t blocks, Level& level) {
  level.min.resize(blocks);
  level.max.resize(blocks);
  return ReadAll(f, level.min.data(), blocks * sizeof(float)) &&
         ReadAll(f, level.max.data(), blocks * sizeof(float));
}

}  // namespace

std::string CacheFolder() {
  const std::string base = UserBaseFolder("XDG_CACHE_HOME", ".cache");
  return base.empty() ? std::string() : base + "/faderwerk";
}

std::string CacheFile(const std::string& folder, const FileStamp& stamp) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.peaks",
                static_cast<unsigned long long>(Fnv1a(stamp.path)));
  return folder + "/" + name;
}

namespace {

// Opens a cache file for reading: a regular file only, opened without
// blocking, so that a named pipe by its name cannot hold the reading thread
// (and the program's end, which waits for it).
std::FILE* OpenCacheFile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

}  // namespace

bool ReadCached(const std::string& folder, const FileStamp& stamp, Overview& ov) {
  if (folder.empty()) return false;
  const std::string file = CacheFile(folder, stamp);
  std::FILE* f = OpenCacheFile(file);
  if (!f) return false;
  Header h;
  std::string path;
  bool ok = ReadAll(f, &h, sizeof h) && std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 &&
            h.path_bytes == stamp.path.size();
  if (ok) {
    path.resize(h.path_bytes);
    ok = ReadAll(f, &path[0], path.size());
  }
  // Exactly this file as it is now, and block counts that follow from the
  // frame count: a damaged or foreign cache file is never trusted.
  ok = ok && path == stamp.path && h.size == stamp.size && h.mtime_sec == stamp.mtime_sec &&
       h.mtime_nsec == stamp.mtime_nsec && h.frames >= 0 && (h.channels == 1 || h.channels == 2) &&
       h.rate > 0 && h.fine_blocks == BlocksOf(h.frames, FINE_BLOCK) &&
       h.coarse_blocks == BlocksOf(h.frames, COARSE_BLOCK);
  // The summaries of a file are far smaller than the file.
  ok = ok && (h.fine_blocks + h.coarse_blocks) * 2 * sizeof(float) <=
                 static_cast<std::uint64_t>(stamp.size) + 1024;
  Overview read;
  if (ok) {
    read.frames = h.frames;
    read.channels = h.channels;
    read.rate = h.rate;
    ok = ReadLevel(f, h.fine_blocks, read.fine) && ReadLevel(f, h.coarse_blocks, read.coarse) &&
         std::fgetc(f) == EOF;
  }
  std::fclose(f);
  if (!ok) return false;
  ov = std::move(read);
  ++counters.cache_reads;
  return true;
}

// Writes a cache file whole or not at all: into a temporary beside it,
// renamed over it once every byte is written and the file closed.
template <typename Write>
bool WriteCacheFile(const std::string& file, Write write) {
  std::string tmp = file + ".XXXXXX";
  const int fd = ::mkstemp(&tmp[0]);
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  bool ok = write(f);
  ok = (std::fclose(f) == 0) && ok;
  ok = ok && std::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool WriteCached(const std::string& folder, const FileStamp& stamp, const Overview& ov) {
  if (folder.empty() || !MakeFolders(folder)) return false;
  Header h;
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.path_bytes = stamp.path.size();
  h.size = stamp.size;
  h.mtime_sec = stamp.mtime_sec;
  h.mtime_nsec = stamp.mtime_nsec;
  h.frames = ov.frames;
  h.channels = ov.channels;
  h.rate = ov.rate;
  h.fine_blocks = ov.fine.min.size();
  h.coarse_blocks = ov.coarse.min.size();
  const bool ok = WriteCacheFile(CacheFile(folder, stamp), [&](std::FILE* f) {
    return WriteAll(f, &h, sizeof h) && WriteAll(f, stamp.path.data(), stamp.path.size()) &&
           WriteLevel(f, ov.fine) && WriteLevel(f, ov.coarse);
  });
  if (ok) ++counters.cache_writes;
  return ok;
}

namespace {

// "FWLUF" and the format's version.
const char kProfileMagic[8] = {'F', 'W', 'L', 'U', 'F', '0', '1', '\n'};
// A profile of ten values a second for a week of audio is still small;
// anything longer is damage.
constexpr std::uint64_t kMaxProfileValues = 10ull * 3600 * 24 * 7;
// Seconds between values: the engine steps by a tenth of a second or more.
constexpr double kMinProfileStep = 0.01, kMaxProfileStep = 3600;

struct ProfileHeader {
  char magic[8];
  std::uint64_t path_bytes;
  std::int64_t size, mtime_sec, mtime_nsec;
  double step;
  std::uint64_t values;
};

}  // namespace

std::string ProfileFile(const std::string& folder, const FileStamp& stamp) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.lufs",
                static_cast<unsigned long long>(Fnv1a(stamp.path)));
  return folder + "/" + name;
}

bool WriteProfile(const std::string& folder, const FileStamp& stamp, const LoudnessProfile& p) {
  if (folder.empty() || !(p.step >= kMinProfileStep && p.step <= kMaxProfileStep) ||
      p.lufs.size() > kMaxProfileValues || !MakeFolders(folder))
    return false;
  ProfileHeader h;
  std::memcpy(h.magic, kProfileMagic, sizeof kProfileMagic);
  h.path_bytes = stamp.path.size();
  h.size = stamp.size;
  h.mtime_sec = stamp.mtime_sec;
  h.mtime_nsec = stamp.mtime_nsec;
  h.step = p.step;
  h.values = p.lufs.size();
  return WriteCacheFile(ProfileFile(folder, stamp), [&](std::FILE* f) {
    return WriteAll(f, &h, sizeof h) && WriteAll(f, stamp.path.data(), stamp.path.size()) &&
           WriteAll(f, p.lufs.data(), p.lufs.size() * sizeof(float));
  });
}

bool ReadProfile(const std::string& folder, const FileStamp& stamp, LoudnessProfile& p) {
  if (folder.empty()) return false;
  std::FILE* f = OpenCacheFile(ProfileFile(folder, stamp));
  if (!f) return false;
  ProfileHeader h;
  std::string path;
  bool ok = ReadAll(f, &h, sizeof h) &&
            std::memcmp(h.magic, kProfileMagic, sizeof kProfileMagic) == 0 &&
            h.path_bytes == stamp.path.size();
  if (ok) {
    path.resize(h.path_bytes);
    ok = ReadAll(f, &path[0], path.size());
  }
  ok = ok && path == stamp.path && h.size == stamp.size && h.mtime_sec == stamp.mtime_sec &&
       h.mtime_nsec == stamp.mtime_nsec && h.step >= kMinProfileStep && h.step <= kMaxProfileStep &&
       h.values <= kMaxProfileValues;
  LoudnessProfile read;
  if (ok) {
    read.step = h.step;
    read.lufs.resize(h.values);
    ok = ReadAll(f, read.lufs.data(), read.lufs.size() * sizeof(float)) && std::fgetc(f) == EOF;
  }
  std::fclose(f);
  if (!ok) return false;
  p = std::move(read);
  return true;
}

bool LoadOverview(const std::string& path, const std::string& folder, Overview& ov,
                  std::string& error, const std::atomic<bool>* stop) {
  FileStamp stamp;
  if (!StampFile(path, stamp, error)) return false;
  if (ReadCached(folder, stamp, ov)) return true;
  if (!BuildOverview(path, ov, error, stop)) return false;
  // A file changed while it was read is not cached under its old stamp.
  FileStamp after;
  std::string ignored;
  if (StampFile(path, after, ignored) && after == stamp) WriteCached(folder, stamp, ov);
  return true;
}

}  // namespace overview
