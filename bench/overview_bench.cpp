// Building a waveform overview of a 24-bit stereo track (60 s at 48 kHz,
// in the page cache as a second opening finds it), as a multiple of real
// time: seconds of audio summarised per second. The target is 1000. Beside
// it, libsndfile's decoding of the same file alone, the floor any builder
// with it stands on, and a load that finds the overview in the cache.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "overview/overview.h"

namespace {

constexpr int kRate = 48000;
constexpr long long kFrames = 60LL * kRate;

std::string g_folder;
void RemoveFolder() {
  const int status = std::system(("rm -rf " + g_folder).c_str());
  static_cast<void>(status);  // nothing to do about a folder left in /tmp
}

// The track, written once per run into a folder of its own, removed at exit.
const std::string& Track() {
  static std::string path;
  if (!path.empty()) return path;
  char folder[] = "/tmp/faderwerk-overview-bench-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  g_folder = folder;
  std::atexit(RemoveFolder);
  path = g_folder + "/track.wav";
  SF_INFO info = SF_INFO();
  info.channels = 2;
  info.samplerate = kRate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!sf) std::abort();
  std::vector<float> block(2 * 4096);
  unsigned x = 1;
  for (long long f = 0; f < kFrames; f += 4096) {
    for (float& v : block) {
      x = x * 1103515245u + 12345u;
      v = static_cast<float>((x >> 9) & 0xffff) / 65536.0f - 0.5f;
    }
    sf_writef_float(sf, block.data(), 4096);
  }
  sf_close(sf);
  return path;
}

void SetRealTime(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

void BM_OverviewBuild24BitStereo(benchmark::State& state) {
  const std::string& path = Track();
  for (auto _ : state) {
    overview::Overview ov;
    std::string error;
    if (!overview::BuildOverview(path, ov, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(ov.fine.max.data());
  }
  SetRealTime(state);
}

void BM_DecodeOnly24BitStereo(benchmark::State& state) {
  const std::string& path = Track();
  std::vector<float> buffer(2 * 16384);
  for (auto _ : state) {
    SF_INFO info = SF_INFO();
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    while (sf_readf_float(sf, buffer.data(), 16384) > 0) benchmark::DoNotOptimize(buffer.data());
    sf_close(sf);
  }
  SetRealTime(state);
}

void BM_OverviewFromCache(benchmark::State& state) {
  const std::string& path = Track();
  const std::string cache = path.substr(0, path.rfind('/')) + "/cache";
  overview::Overview ov;
  std::string error;
  overview::LoadOverview(path, cache, ov, error);  // writes the cache
  for (auto _ : state) {
    if (!overview::LoadOverview(path, cache, ov, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(ov.fine.max.data());
  }
  SetRealTime(state);
}

BENCHMARK(BM_OverviewBuild24BitStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOnly24BitStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewFromCache)->Unit(benchmark::kMillisecond);

}  // namespace
