// The index list commands on the tables alone (no refresh), at the first
// time index, where they move the most: all 144 slots x 511 entries.
#include <benchmark/benchmark.h>

#include "faders/faders.h"
#include "model/model.h"
#include "support/sample_projects.h"

namespace {

void BM_InsertIndexAtFirst(benchmark::State& state) {
  MakeFullProject();
  for (auto _ : state) InsertIndexAt(0);
}

void BM_RemoveIndexAtFirst(benchmark::State& state) {
  MakeFullProject();
  for (auto _ : state) RemoveIndexAt(0);
}

void BM_PropagateIndex(benchmark::State& state) {
  MakeFullProject();
  for (auto _ : state) benchmark::DoNotOptimize(PropagateIndexAt(0));
}

BENCHMARK(BM_InsertIndexAtFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveIndexAtFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropagateIndex)->Unit(benchmark::kMicrosecond);

}  // namespace
