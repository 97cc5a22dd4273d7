// Shared fixture of the engine's render tests: each test works in a fresh
// temporary folder on a project at its defaults (balance pan law, no
// dither, 24-bit output, mix name "out"), every render stamped with one
// time (SOURCE_DATE_EPOCH), so that two renders of a project are the same
// bytes.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "render/render.h"

namespace sonbus {

inline constexpr int kRate = 8000;
// The time every render of the tests is stamped with (2026-12-31 12:00 UTC).
inline constexpr const char* kRenderTime = "1798718400";

// A WAV file's bytes without its broadcast chunk (which carries the time
// of the render), the RIFF size mended: the file as it was written before
// it had one.
inline std::string WithoutBroadcastChunk(std::string b) {
  for (std::size_t pos = 12; pos + 8 <= b.size();) {
    const std::uint32_t size =
        static_cast<unsigned char>(b[pos + 4]) | static_cast<unsigned char>(b[pos + 5]) << 8 |
        static_cast<unsigned char>(b[pos + 6]) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + 7])) << 24;
    const std::size_t whole = 8 + static_cast<std::size_t>(size) + (size & 1);
    if (b.compare(pos, 4, "bext") != 0) {
      pos += whole;
      continue;
    }
    b.erase(pos, whole);
    const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(riff >> (8 * i) & 0xff);
    break;
  }
  return b;
}

struct Wav {
  SF_INFO info{};
  std::vector<float> data;  // interleaved
  float At(long long frame, int ch = 0) const { return data[frame * info.channels + ch]; }
};

inline Wav ReadWav(const std::string& path) {
  Wav w;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
  if (!f) return w;
  w.data.resize(w.info.frames * w.info.channels);
  sf_readf_float(f, w.data.data(), w.info.frames);
  sf_close(f);
  return w;
}

inline void WriteWav(const std::string& path, int channels, const std::vector<float>& data,
                     int rate = kRate, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_float(f, data.data(), data.size() / channels);
  sf_close(f);
}

inline std::vector<float> Constant(float v, int frames) { return std::vector<float>(frames, v); }

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sonbus-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // The loudness profiles a render keeps go to a cache of the test's
    // own, beside its folder (its listing stays the render's).
    cache_ = dir_ + ".cache";
    const char* old_cache = std::getenv("XDG_CACHE_HOME");
    had_cache_ = old_cache != nullptr;
    if (old_cache) old_cache_ = old_cache;
    setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
    ::setenv("SOURCE_DATE_EPOCH", kRenderTime, 1);
    ClearInternalArrays();
    // exact sums: balance pan law, no dither, 24-bit output
    PanlawStore = 0;
    DitherBits = 0;
    CopyToCell(MixName, "out");
  }
  void TearDown() override {
    if (had_cache_)
      setenv("XDG_CACHE_HOME", old_cache_.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    ::unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::remove_all(cache_, ec);
  }
  void Track(int c, const std::string& file) { CopyToCell(NameBuffer[c], file.c_str()); }
  // An automation point of slot at stored index i at the given time.
  void Point(int slot, int i, double seconds, float level, float ramp = 0, float shape = 1,
             float offset = 0) {
    IndexActiveArray[i] = 1;
    IndexMin[i] = 0;
    IndexSec[i] = static_cast<float>(seconds);
    IndexMsec[i] = 0;
    const int cell = TimelineCell(slot, i);
    ChanActive[cell] = 1;
    Volume[cell] = level;
    Ramp[cell] = ramp;
    Shape[cell] = shape;
    Offset[cell] = offset;
  }
  bool Render(std::string* error_out = nullptr) {
    RenderOptions o;
    o.block = 1000;  // several blocks even for short tests
    std::string error;
    const bool ok = RenderMix(o, summary_, error);
    if (error_out)
      *error_out = error;
    else
      EXPECT_TRUE(ok) << error;
    return ok;
  }
  Wav Out() { return ReadWav("out.wav"); }

  std::string dir_, old_cwd_, cache_;
  RenderSummary summary_;

 private:
  std::string old_cache_;
  bool had_cache_ = false;
};

inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The program itself, run in the working directory with a shell command
// line; its standard output and error are returned together.
inline int RunEngine(const std::string& args, std::string& output) {
  const std::string cmd = std::string(SONBUS_BINARY) + " " + args + " >run.out 2>&1";
  const int status = std::system(cmd.c_str());
  output = FileBytes("run.out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sonbus
