// Waveform overviews: the summaries of known signals against a brute-force
// scan of the same samples, the pixel columns drawn from them, the cache
// (counted, never timed), and the background reading.
#include "overview/overview.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using Overviews = ProjectTest;
using overview::COARSE_BLOCK;
using overview::FINE_BLOCK;

// Writes frames (interleaved) as a file of the given format.
void WriteAudio(const std::string& path, int channels, int format, const std::vector<float>& s,
                int rate = 48000) {
  SF_INFO info = SF_INFO();
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  sf_writef_float(sf, s.data(), static_cast<sf_count_t>(s.size() / channels));
  sf_close(sf);
}

// The samples as the library reads them back (after the file's quantising).
std::vector<float> ReadBack(const std::string& path, int& channels) {
  SF_INFO info = SF_INFO();
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  channels = info.channels;
  std::vector<float> s(static_cast<std::size_t>(info.frames) * info.channels);
  if (sf) {
    sf_readf_float(sf, s.data(), info.frames);
    sf_close(sf);
  }
  return s;
}

// Min and max over frames [f0, f1) of all channels, sample by sample.
void Scan(const std::vector<float>& s, int ch, long long f0, long long f1, float& mn, float& mx) {
  mn = INFINITY;
  mx = -INFINITY;
  for (long long i = f0 * ch; i < f1 * ch; ++i) {
    if (std::isnan(s[i])) continue;
    mn = std::min(mn, s[i]);
    mx = std::max(mx, s[i]);
  }
}

void ExpectLevelMatchesScan(const overview::Level& level, int block, const std::vector<float>& s,
                            int ch, const char* what) {
  const long long frames = static_cast<long long>(s.size()) / ch;
  ASSERT_EQ(level.min.size(), static_cast<std::size_t>((frames + block - 1) / block)) << what;
  for (std::size_t b = 0; b < level.min.size(); ++b) {
    float mn, mx;
    Scan(s, ch, b * block, std::min<long long>(frames, (b + 1) * block), mn, mx);
    ASSERT_EQ(level.min[b], mn) << what << ", block " << b << " of " << block;
    ASSERT_EQ(level.max[b], mx) << what << ", block " << b << " of " << block;
  }
}

struct SignalCase {
  const char* what;
  int channels;
  int format;
  long long frames;
  float (*sample)(long long frame, int channel);
};

const SignalCase kSignals[] = {
    {"sine of amplitude 0.5, 24-bit stereo, a partial last block", 2,
     SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3 * 48000 + 77,
     [](long long f, int c) {
       return static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * f / 48000.0 + c));
     }},
    {"impulse at frame 70000, float mono", 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 140000,
     [](long long f, int) { return f == 70000 ? 0.75f : 0.0f; }},
    {"negative impulse on the right channel only", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 70000,
     [](long long f, int c) { return f == 300 && c == 1 ? -0.9f : 0.0f; }},
    {"silence, 16-bit", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100000,
     [](long long, int) { return 0.0f; }},
    {"shorter than one block", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100,
     [](long long f, int c) { return (c ? -0.01f : 0.02f) * static_cast<float>(f); }},
    {"FLAC", 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 70000,
     [](long long f, int) { return static_cast<float>(std::sin(f * 0.001)) * 0.25f; }},
    // The last two fine blocks hold nothing but NaN: min > max, nothing drawn.
    {"NaN and infinities in a float file: NaN passed over", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
     70000,
     [](long long f, int c) {
       if (f % 1000 == 7) return c ? -INFINITY : INFINITY;
       if (f % 300 == 1 || f >= 69632) return NAN;
       return 0.001f * static_cast<float>(f % 100) - 0.05f;
     }},
    {"no frames at all", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0,
     [](long long, int) { return 0.0f; }},
};

TEST_F(Overviews, SummariesOfKnownSignalsEqualABruteForceScan) {
  for (const SignalCase& k : kSignals) {
    std::vector<float> s;
    for (long long f = 0; f < k.frames; ++f)
      for (int c = 0; c < k.channels; ++c) s.push_back(k.sample(f, c));
    const std::string path = dir_ + "/signal.wav";
    std::remove(path.c_str());
    WriteAudio(path, k.channels, k.format, s);
    int ch = 0;
    const std::vector<float> back = ReadBack(path, ch);

    overview::Overview ov;
    std::string error;
    ASSERT_TRUE(overview::BuildOverview(path, ov, error)) << k.what << ": " << error;
    EXPECT_EQ(ov.frames, k.frames) << k.what;
    EXPECT_EQ(ov.channels, k.channels) << k.what;
    EXPECT_EQ(ov.rate, 48000) << k.what;
    ExpectLevelMatchesScan(ov.fine, FINE_BLOCK, back, ch, k.what);
    ExpectLevelMatchesScan(ov.coarse, COARSE_BLOCK, back, ch, k.what);
  }
}

TEST_F(Overviews, AnImpulseLandsInItsOwnBlockAndNowhereElse) {
  std::vector<float> s(140000, 0.0f);
  s[70000] = 0.75f;
  WriteAudio(dir_ + "/imp.wav", 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, s);
  overview::Overview ov;
  std::string error;
  ASSERT_TRUE(overview::BuildOverview(dir_ + "/imp.wav", ov, error)) << error;
  for (std::size_t b = 0; b < ov.fine.max.size(); ++b)
    EXPECT_EQ(ov.fine.max[b], b == 70000 / FINE_BLOCK ? 0.75f : 0.0f) << "block " << b;
  ASSERT_EQ(ov.coarse.max.size(), 3u);
  EXPECT_EQ(ov.coarse.max[0], 0.0f);
  EXPECT_EQ(ov.coarse.max[1], 0.75f);
  EXPECT_EQ(ov.coarse.max[2], 0.0f);
}

// The amplitude of a sine that sox made, against what sox itself measures.
TEST_F(Overviews, PeakOfASoxSineIsWhatSoxMeasures) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sox";
  const std::string path = dir_ + "/sox.wav";
  ASSERT_EQ(
      std::system(("sox -n -r 44100 -b 24 -c 2 " + path + " synth 2 sine 1000 vol 0.4 2>/dev/null")
                      .c_str()),
      0);
  const std::string stat = dir_ + "/stat.txt";
  ASSERT_EQ(std::system(("sox " + path + " -n stat 2>" + stat).c_str()), 0);
  const std::string text = ReadFileText(stat);
  const std::size_t at = text.find("Maximum amplitude:");
  ASSERT_NE(at, std::string::npos) << text;
  const double sox_max = std::strtod(text.c_str() + at + 18, nullptr);
  const std::size_t at_min = text.find("Minimum amplitude:");
  const double sox_min = std::strtod(text.c_str() + at_min + 18, nullptr);

  overview::Overview ov;
  std::string error;
  ASSERT_TRUE(overview::BuildOverview(path, ov, error)) << error;
  EXPECT_EQ(ov.frames, 88200);
  const float mx = *std::max_element(ov.coarse.max.begin(), ov.coarse.max.end());
  const float mn = *std::min_element(ov.coarse.min.begin(), ov.coarse.min.end());
  EXPECT_NEAR(mx, sox_max, 1e-5);
  EXPECT_NEAR(mn, sox_min, 1e-5);
  EXPECT_NEAR(mx, 0.4, 1e-3);
}

TEST_F(Overviews, FilesThatCannotBeDrawnSayWhy) {
  WriteAudio(dir_ + "/three.wav", 3, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
             std::vector<float>(3 * 1000, 0.1f));
  WriteFileText(dir_ + "/text.wav", "not audio at all\n");
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir_ + "/folder.wav").c_str(), 0700), 0);
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"three.wav", "3 channels; only mono and stereo"},
      {"missing.wav", "No such file or directory"},
      {"text.wav", ""},  // the library's own words
      {"pipe.wav", "not a regular file"},
      {"folder.wav", "not a regular file"},
  };
  for (const Case& c : cases) {
    overview::Overview ov;
    std::string error;
    // A named pipe with no writer must not block: it is never opened for
    // reading as audio.
    EXPECT_FALSE(overview::LoadOverview(dir_ + "/" + c.file, "", ov, error)) << c.file;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
    EXPECT_FALSE(error.empty()) << c.file;
    error.clear();
    EXPECT_FALSE(overview::BuildOverview(dir_ + "/" + c.file, ov, error)) << c.file;
    EXPECT_FALSE(error.empty()) << c.file;
  }
}

// ---------------------------------------------------------------------------
// Pixel columns
// ---------------------------------------------------------------------------

TEST_F(Overviews, ColumnsFromSummariesAndFromTheFileCoverTheirFrames) {
  // A ramp with a spike: every column's extremes differ.
  const long long frames = 300000;
  std::vector<float> s(frames * 2);
  for (long long f = 0; f < frames; ++f) {
    s[2 * f] = static_cast<float>(f) / frames;
    s[2 * f + 1] = -static_cast<float>(f % 1000) / 2000;
  }
  s[2 * 123457] = 0.99f;
  const std::string path = dir_ + "/ramp.wav";
  WriteAudio(path, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, s);
  overview::Overview ov;
  std::string error;
  ASSERT_TRUE(overview::BuildOverview(path, ov, error)) << error;

  struct View {
    double first, per_column;
    int n;
  };
  // Block-aligned views: a summary column is exactly its frames.
  const View summary_views[] = {{0, COARSE_BLOCK, 6},
                                {-2 * FINE_BLOCK, FINE_BLOCK * 10.0, 140},
                                {COARSE_BLOCK, FINE_BLOCK, 50}};
  for (const View& v : summary_views) {
    std::vector<float> mn, mx;
    overview::SummaryColumns(ov, v.first, v.per_column, v.n, mn, mx);
    ASSERT_EQ(mn.size(), static_cast<std::size_t>(v.n));
    for (int c = 0; c < v.n; ++c) {
      const double a = v.first + c * v.per_column, b = a + v.per_column;
      if (b <= 0 || a >= frames) {
        EXPECT_GT(mn[c], mx[c]) << "column " << c << " is outside the file";
        continue;
      }
      float smn, smx;
      Scan(s, 2, static_cast<long long>(std::max(a, 0.0)),
           std::min<long long>(frames, static_cast<long long>(b)), smn, smx);
      EXPECT_EQ(mn[c], smn) << "per " << v.per_column << ", column " << c;
      EXPECT_EQ(mx[c], smx) << "per " << v.per_column << ", column " << c;
    }
  }
  // Zoomed in past the fine level: read from the file, frame by frame.
  const View file_views[] = {{123400, 3.5, 40}, {-10, 0.25, 100}, {frames - 20, 1, 40}};
  for (const View& v : file_views) {
    std::vector<float> mn, mx;
    ASSERT_TRUE(overview::FileColumns(path, v.first, v.per_column, v.n, mn, mx, error)) << error;
    for (int c = 0; c < v.n; ++c) {
      const double a = v.first + c * v.per_column, b = a + v.per_column;
      const long long f0 = static_cast<long long>(std::floor(std::max(a, 0.0)));
      const long long f1 =
          std::min(frames, std::max(f0 + 1, static_cast<long long>(std::floor(b))));
      if (b <= 0 || f0 >= frames) {
        EXPECT_GT(mn[c], mx[c]) << "column " << c << " is outside the file";
        continue;
      }
      float smn, smx;
      Scan(s, 2, f0, f1, smn, smx);
      EXPECT_EQ(mn[c], smn) << "from " << v.first << ", column " << c;
      EXPECT_EQ(mx[c], smx) << "from " << v.first << ", column " << c;
    }
  }
}

// ---------------------------------------------------------------------------
// The cache
// ---------------------------------------------------------------------------

void Touch(const std::string& path, long seconds_later) {
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  struct timeval times[2] = {{st.st_atime, 0}, {st.st_mtime + seconds_later, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

std::vector<float> Noise(long long frames) {
  std::vector<float> s(frames * 2);
  unsigned x = 12345;
  for (float& v : s) {
    x = x * 1103515245u + 12345u;
    v = static_cast<float>((x >> 8) & 0xffff) / 65536.0f - 0.5f;
  }
  return s;
}

TEST_F(Overviews, ASecondLoadReadsTheCacheAndATouchedFileIsReadAgain) {
  const std::string track = dir_ + "/track.wav", cache = dir_ + "/cache/faderwerk";
  WriteAudio(track, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, Noise(200000));
  const long decoded = overview::counters.decoded, reads = overview::counters.cache_reads;

  overview::Overview first, second, third;
  std::string error;
  ASSERT_TRUE(overview::LoadOverview(track, cache, first, error)) << error;
  EXPECT_EQ(overview::counters.decoded, decoded + 1);
  EXPECT_EQ(overview::counters.cache_reads, reads);

  ASSERT_TRUE(overview::LoadOverview(track, cache, second, error)) << error;
  EXPECT_EQ(overview::counters.decoded, decoded + 1) << "the second load decoded the file";
  EXPECT_EQ(overview::counters.cache_reads, reads + 1);
  EXPECT_EQ(second.frames, first.frames);
  EXPECT_EQ(second.fine.min, first.fine.min);
  EXPECT_EQ(second.fine.max, first.fine.max);
  EXPECT_EQ(second.coarse.max, first.coarse.max);

  // A new modification time: read again, and the cache keeps one file for it.
  Touch(track, 5);
  ASSERT_TRUE(overview::LoadOverview(track, cache, third, error)) << error;
  EXPECT_EQ(overview::counters.decoded, decoded + 2) << "a touched file came from the cache";
  overview::FileStamp stamp;
  ASSERT_TRUE(overview::StampFile(track, stamp, error));
  EXPECT_TRUE(FileExists(overview::CacheFile(cache, stamp)));

  // Other content of the same size whose time moved by less than a second:
  // read again too.
  struct stat st;
  ASSERT_EQ(::stat(track.c_str(), &st), 0);
  WriteAudio(track, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, std::vector<float>(400000, 0.25f));
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_nsec = (st.st_mtim.tv_nsec + 1) % 1000000000;
  ASSERT_EQ(::utimensat(AT_FDCWD, track.c_str(), times, 0), 0);
  ASSERT_TRUE(overview::LoadOverview(track, cache, third, error)) << error;
  EXPECT_EQ(overview::counters.decoded, decoded + 3) << "only the nanoseconds moved";
  EXPECT_EQ(third.coarse.max, std::vector<float>(4, 0.25f));

  // New content of another size under the same name is read again too.
  WriteAudio(track, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<float>(1000, 0.5f));
  Touch(track, 10);
  ASSERT_TRUE(overview::LoadOverview(track, cache, third, error)) << error;
  EXPECT_EQ(third.frames, 1000);
  EXPECT_EQ(third.coarse.max, std::vector<float>{0.5f});
}

TEST_F(Overviews, ADamagedOrForeignCacheFileIsNeverTrusted) {
  const std::string track = dir_ + "/track.wav", cache = dir_ + "/cache";
  WriteAudio(track, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, Noise(70000));
  overview::Overview ov;
  std::string error;
  ASSERT_TRUE(overview::LoadOverview(track, cache, ov, error)) << error;
  overview::FileStamp stamp;
  ASSERT_TRUE(overview::StampFile(track, stamp, error));
  const std::string file = overview::CacheFile(cache, stamp);
  const std::string good = ReadFileText(file);
  ASSERT_FALSE(good.empty());

  const std::string damaged[] = {
      good.substr(0, good.size() - 3),   // cut short
      good + "x",                        // longer
      "",                                // empty
      std::string(good.size(), '\xff'),  // noise
  };
  for (const std::string& text : damaged) {
    WriteFileText(file, text);
    const long decoded = overview::counters.decoded;
    overview::Overview again;
    ASSERT_TRUE(overview::LoadOverview(track, cache, again, error)) << error;
    EXPECT_EQ(overview::counters.decoded, decoded + 1) << "damaged cache of " << text.size();
    EXPECT_EQ(again.fine.max, ov.fine.max);
    EXPECT_EQ(ReadFileText(file), good) << "the damaged file was not replaced";
  }
}

// Something other than a regular file by the cache file's name (a named
// pipe would block whoever opened it for reading, and with it the reading
// thread and the program's end) is passed over and replaced.
TEST_F(Overviews, ANamedPipeInTheCacheNeverBlocks) {
  const std::string track = dir_ + "/track.wav", cache = dir_ + "/cache";
  WriteAudio(track, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<float>(5000, 0.5f));
  overview::FileStamp stamp;
  std::string error;
  ASSERT_TRUE(overview::StampFile(track, stamp, error)) << error;
  ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
  const std::string file = overview::CacheFile(cache, stamp);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Read in a child that an alarm ends should the read block.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(5);
    overview::Overview ov;
    ::_exit(overview::ReadCached(cache, stamp, ov) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "the read waited for the pipe" : "a pipe was taken as the cache");

  overview::Overview ov;
  ASSERT_TRUE(overview::LoadOverview(track, cache, ov, error)) << error;
  EXPECT_EQ(ov.frames, 5000);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the overview was not cached in the pipe's place";
}

TEST_F(Overviews, ACacheThatCannotBeWrittenStillGivesTheOverview) {
  const std::string track = dir_ + "/track.wav";
  WriteAudio(track, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<float>(5000, -0.25f));
  // A regular file where the cache folder's parent should be: nothing can
  // be made below it, whoever runs the test.
  WriteFileText(dir_ + "/blocked", "");
  const long writes = overview::counters.cache_writes;
  overview::Overview ov;
  std::string error;
  ASSERT_TRUE(overview::LoadOverview(track, dir_ + "/blocked/faderwerk", ov, error)) << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(ov.fine.min.front(), -0.25f);
  EXPECT_EQ(overview::counters.cache_writes, writes);

  // A folder the user may not write to, as that user.
  ASSERT_EQ(::mkdir((dir_ + "/locked").c_str(), 0555), 0);
  GiveFolderToTestUser();
  const std::string result = RunAsTestUser([&] {
    overview::Overview o;
    std::string e;
    if (!overview::LoadOverview(track, dir_ + "/locked", o, e)) return "failed: " + e;
    return std::string(o.frames == 5000 ? "ok" : "wrong frames");
  });
  EXPECT_EQ(result, "ok");
}

TEST_F(Overviews, TheCacheFolderFollowsXdgCacheHome) {
  const char* old_xdg = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old_xdg ? old_xdg : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("XDG_CACHE_HOME", "/tmp/xdg-cache", 1);
  EXPECT_EQ(overview::CacheFolder(), "/tmp/xdg-cache/faderwerk");
  ::setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not absolute: ignored
  const std::string fallback = home.size() && home[0] == '/' ? home + "/.cache/faderwerk" : "";
  EXPECT_EQ(overview::CacheFolder(), fallback);
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(overview::CacheFolder(), fallback);
  if (old_xdg) ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

// ---------------------------------------------------------------------------
// The background reading
// ---------------------------------------------------------------------------

TEST_F(Overviews, TheStoreReadsInTheBackgroundAndFollowsChangedFiles) {
  const std::string track = dir_ + "/track.wav";
  WriteAudio(track, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Noise(100000));
  overview::Store store(dir_ + "/cache");
  const long gen = store.Generation();
  EXPECT_EQ(store.Get(track).state, overview::Store::State::Reading);
  store.WaitIdle();
  EXPECT_GT(store.Generation(), gen);
  overview::Store::Entry e = store.Get(track);
  ASSERT_EQ(e.state, overview::Store::State::Ready);
  EXPECT_EQ(e.overview->frames, 100000);

  // Changed on disk: read again.
  WriteAudio(track, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<float>(300, 0.5f));
  Touch(track, 3);
  EXPECT_EQ(store.Get(track).state, overview::Store::State::Reading);
  store.WaitIdle();
  e = store.Get(track);
  ASSERT_EQ(e.state, overview::Store::State::Ready);
  EXPECT_EQ(e.overview->frames, 300);

  // Missing: said at once, without the thread.
  e = store.Get(dir_ + "/gone.wav");
  EXPECT_EQ(e.state, overview::Store::State::Failed);
  EXPECT_NE(e.error.find("No such file"), std::string::npos) << e.error;

  // Columns from the file: queued first, then ready for exactly that view.
  overview::Store::Detail d;
  EXPECT_FALSE(store.GetDetail(track, 10, 2, 20, d));
  store.WaitIdle();
  ASSERT_TRUE(store.GetDetail(track, 10, 2, 20, d));
  EXPECT_EQ(d.max[0], 0.5f);
  EXPECT_FALSE(store.GetDetail(track, 12, 2, 20, d)) << "another view is read anew";
}

// A 16-bit stereo WAV of the given length holding silence. Only its header
// is written: the rest is a hole in the file, which takes no disk and reads
// as zeros.
void WriteSparseSilence(const std::string& path, std::uint32_t frames) {
  const std::uint32_t data = frames * 4;
  std::string header;
  auto put = [&header](std::uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) header += static_cast<char>((v >> (8 * b)) & 0xff);
  };
  header += "RIFF";
  put(36 + data, 4);
  header += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(2, 2);  // channels
  put(48000, 4);
  put(48000 * 4, 4);
  put(4, 2);  // bytes a frame
  put(16, 2);
  header += "data";
  put(data, 4);
  WriteFileText(path, header);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(header.size() + data)), 0);
}

TEST_F(Overviews, AStoreEndsWhileReadingALongFile) {
  // Two hours: its whole reading takes far longer than a stop between two
  // chunks of it.
  const std::string track = dir_ + "/long.wav", cache = dir_ + "/cache";
  ASSERT_NO_FATAL_FAILURE(WriteSparseSilence(track, 2u * 3600 * 48000));
  const long decoded = overview::counters.decoded, writes = overview::counters.cache_writes;
  {
    overview::Store store(cache);
    store.Get(track);
    while (overview::counters.decoded == decoded) std::this_thread::yield();  // it has begun
  }  // the destructor stops the reading instead of waiting for all of it
  EXPECT_EQ(overview::counters.cache_writes, writes) << "the whole file was read and cached";
}

volatile sig_atomic_t g_signals_taken = 0;
void CountSignal(int) { g_signals_taken = g_signals_taken + 1; }

TEST_F(Overviews, TheWorkerTakesNoneOfTheProgramsSignals) {
  // A signal sent to the program while its own thread blocks it waits for
  // that thread: the worker never takes it (a pair sent at once would
  // otherwise be handled by two threads together, in either order).
  struct sigaction sa = {}, old = {};
  sa.sa_handler = CountSignal;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
  g_signals_taken = 0;
  {
    overview::Store store(dir_ + "/cache");
    sigset_t one, before;
    sigemptyset(&one);
    sigaddset(&one, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &one, &before), 0);
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(g_signals_taken, 0) << "the worker thread took the signal";
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGUSR1), 1);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);  // now it is taken here
    EXPECT_EQ(g_signals_taken, 1);
  }
  ::sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
