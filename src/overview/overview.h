// Waveform overviews: min/max summaries of an audio file, built with
// libsndfile, kept on disk in the user's cache folder, and made in a
// background thread so that a window never waits for them.
//
// Plain logic without FLTK and without the project's tables: it knows files,
// not channels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace overview {

// Frames per block of the two summary levels: the fine one draws a view
// down to one block per pixel column, the coarse one a whole song in a few
// thousand values.
constexpr int FINE_BLOCK = 256;
constexpr int COARSE_BLOCK = 65536;

// Smallest and largest sample of each block, the channels folded together
// (a stereo file draws as one waveform).
struct Level {
  std::vector<float> min, max;
};

struct Overview {
  long long frames = 0;  // frames actually read from the file
  int channels = 0;      // 1 or 2
  int rate = 0;          // frames per second
  Level fine;            // per FINE_BLOCK frames, the last block partial
  Level coarse;          // per COARSE_BLOCK frames
};

// What identifies the content of a file for the cache: its absolute path,
// size and modification time.
struct FileStamp {
  std::string path;
  long long size = 0;
  long long mtime_sec = 0, mtime_nsec = 0;
  bool operator==(const FileStamp& o) const {
    return path == o.path && size == o.size && mtime_sec == o.mtime_sec &&
           mtime_nsec == o.mtime_nsec;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The stamp of the file at path (links followed, the path made absolute).
// False with the reason when it is missing or not a regular file (a named
// pipe would block whoever opened it).
bool StampFile(const std::string& path, FileStamp& stamp, std::string& error);

// Reads the file whole and summarises it. Mono and stereo files only, as
// the engine mixes them; anything else fails with the reason. Stops early
// (false, empty error) when *stop becomes true.
bool BuildOverview(const std::string& path, Overview& ov, std::string& error,
                   const std::atomic<bool>* stop = nullptr);

// The cache folder: $XDG_CACHE_HOME/faderwerk when that is an absolute path,
// else ~/.cache/faderwerk; empty when neither is known (a home folder that
// does not exist is never created).
std::string CacheFolder();
// The cache file of a stamp inside folder.
std::string CacheFile(const std::string& folder, const FileStamp& stamp);
// Reads the overview of stamp from the cache folder. False when there is
// none or it does not belong to exactly this stamp or is damaged.
bool ReadCached(const std::string& folder, const FileStamp& stamp, Overview& ov);
// Writes it there (the folder made when missing), through a temporary file
// renamed into place. False when the folder cannot be written; nothing else
// comes of that.
bool WriteCached(const std::string& folder, const FileStamp& stamp, const Overview& ov);

// The short-term loudness (3 s windows) of a mix as it was written, which
// the engine keeps in the cache folder beside the overviews: one value
// (LUFS, -inf for silence) every `step` seconds, the first for the window
// that ends `step` seconds after the file's first frame.
struct LoudnessProfile {
  double step = 0;
  std::vector<float> lufs;
};
// The cache file of a stamp's profile inside folder.
std::string ProfileFile(const std::string& folder, const FileStamp& stamp);
// Writes it there as WriteCached writes an overview (the folder made when
// missing, a temporary file renamed into place); false when it cannot be.
bool WriteProfile(const std::string& folder, const FileStamp& stamp, const LoudnessProfile& p);
// Reads the profile of exactly this stamp; false when there is none, it
// belongs to another file or version of it, or is damaged.
bool ReadProfile(const std::string& folder, const FileStamp& stamp, LoudnessProfile& p);

// The overview of a file: from the cache when it holds this very file
// (same path, size and modification time), else read from the file and
// cached. An empty folder means no cache.
bool LoadOverview(const std::string& path, const std::string& folder, Overview& ov,
                  std::string& error, const std::atomic<bool>* stop = nullptr);

// How often files were decoded, overviews taken from the cache and written
// to it since the program started: what the tests count.
struct Counters {
  std::atomic<long> decoded{0}, cache_reads{0}, cache_writes{0};
};
extern Counters counters;

// Min/max of n pixel columns from a summary: column c covers the frames
// [first + c * per_column, first + (c + 1) * per_column). A column outside
// the file gets min > max (nothing to draw). Draws from the coarse level
// when a column spans a coarse block, else from the fine one.
void SummaryColumns(const Overview& ov, double first, double per_column, int n,
                    std::vector<float>& min, std::vector<float>& max);
// The same read from the audio itself, for views zoomed in past the fine
// level; false with the reason when the file cannot be read.
bool FileColumns(const std::string& path, double first, double per_column, int n,
                 std::vector<float>& min, std::vector<float>& max, std::string& error);

// The overviews of the files a window shows, made by one background thread.
// The window asks on every redraw; what is not ready yet is queued, and
// Generation() changes each time something becomes ready.
class Store {
 public:
  enum class State { Reading, Ready, Failed };
  struct Entry {
    State state = State::Reading;
    std::shared_ptr<const Overview> overview;
    std::string error;  // why it failed
  };
  // Columns read from the file for a view zoomed in past the fine level.
  struct Detail {
    std::string path;
    double first = 0, per_column = 0;
    int n = 0;
    std::vector<float> min, max;
  };

  explicit Store(std::string cache_folder);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The overview of path as it is now; a file changed since it was read is
  // read again.
  Entry Get(const std::string& path);
  // Columns from the file itself when read already for exactly this view
  // (true), else queued (false).
  bool GetDetail(const std::string& path, double first, double per_column, int n, Detail& out);
  long Generation() const { return generation_.load(); }
  // True while something is queued or being read.
  bool Busy() const;
  // Waits until nothing is queued or being read (tests and benchmarks).
  void WaitIdle();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<long> generation_{0};
};

}  // namespace overview
