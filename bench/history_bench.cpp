// What the undo history adds to every user action on the full project: the
// checkpoint after an event that changed nothing (mouse moves, window
// switches), after a strip edit (one level: the step it records), and the
// undo and redo of that edit. The full project is the worst case: every
// table holds values, and the checkpoint compares all of them.
#include <benchmark/benchmark.h>

#include "history/history.h"
#include "model/model.h"
#include "support/sample_projects.h"

namespace {

void BM_CheckpointNoChange(benchmark::State& state) {
  MakeFullProject();
  HistoryReset();
  for (auto _ : state) HistoryCheckpoint();
}

void BM_RecordStripEdit(benchmark::State& state) {
  MakeFullProject();
  HistoryReset();
  const int cell = TimelineCell(13, 4);
  float level = -6;
  for (auto _ : state) {
    Volume[cell] = level;
    level = level < -100 ? -6 : level - 0.1f;
    HistoryCheckpoint();
  }
  state.counters["steps"] = static_cast<double>(HistoryUndoCount());
  state.counters["step_bytes"] = static_cast<double>(HistoryLastStepBytes());
}

void BM_UndoRedoStripEdit(benchmark::State& state) {
  MakeFullProject();
  HistoryReset();
  Volume[TimelineCell(13, 4)] = -6;
  HistoryCheckpoint();
  for (auto _ : state) {
    benchmark::DoNotOptimize(HistoryUndo());
    benchmark::DoNotOptimize(HistoryRedo());
  }
}

BENCHMARK(BM_CheckpointNoChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordStripEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoRedoStripEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
