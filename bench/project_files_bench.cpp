// Store and recall of the mix document at three project sizes, the refreshes,
// and two baselines any implementation needs at least: reading the document
// and splitting it into fields once; formatting the same numbers into one
// buffer and writing it once. Prints the ratios against the baselines.
//
//   faderwerk_bench [benchmark flags]
//   faderwerk_bench --write-full-project DIR   (writes DIR/faders.txt)
#include <FL/Fl_Spinner.H>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/control_ui.h"
#include "document/document.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "support/sample_projects.h"

namespace {

using Maker = void (*)();
const Maker kMakers[] = {MakeDefaultProject, MakeTypicalProject, MakeFullProject};
const char* const kSizeNames[] = {"default", "typical", "full"};

// Each benchmark works in a scratch folder of its own.
struct ScratchFolder {
  ScratchFolder() {
    char tmpl[] = "/tmp/faderwerk-bench-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
    path = tmpl;
  }
  ~ScratchFolder() {
    std::string cmd = "rm -rf '" + path + "'";
    if (chdir("/") != 0 || std::system(cmd.c_str()) != 0) {
    }
  }
  std::string path;
};

// The document of a sample project, as the store writes it.
std::string DocumentOf(int size) {
  kMakers[size]();
  return ComposeMixDocument(std::string());
}

void BM_Store(benchmark::State& state) {
  ScratchFolder folder;
  const int size = static_cast<int>(state.range(0));
  std::string error;
  WriteFileAtomically("faders.txt", DocumentOf(size), error);
  kMakers[size]();
  for (auto _ : state) {
    StageWriteToFile();
  }
  state.SetLabel(kSizeNames[size]);
}

// The full project's first store after a recall: the old file's foreign
// lines are not known yet and are searched for (later stores of a file that
// still holds what the last one wrote take them back).
void BM_FirstStore(benchmark::State& state) {
  ScratchFolder folder;
  std::string error;
  WriteFileAtomically("faders.txt", DocumentOf(2), error);
  kMakers[2]();
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();  // the file as a recall notes it, with nothing kept
    ReadWholeFile("faders.txt", text, error);
    ForgetSeenFiles();
    NoteFileAsSeen("faders.txt", text);
    state.ResumeTiming();
    StageWriteToFile();
  }
  state.SetLabel(kSizeNames[2]);
}

void BM_Recall(benchmark::State& state) {
  ScratchFolder folder;
  const int size = static_cast<int>(state.range(0));
  const std::string doc = DocumentOf(size);
  std::string error;
  WriteFileAtomically("faders.txt", doc, error);
  state.SetBytesProcessed(0);
  for (auto _ : state) {
    std::string text;
    ReadWholeFile("faders.txt", text, error);
    ApplyMixDocument(text);
    benchmark::DoNotOptimize(Volume[1]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel(kSizeNames[size]);
}

// Baseline: read the full document and split it into its fields once.
void BM_BaselineReadAndSplit(benchmark::State& state) {
  ScratchFolder folder;
  const std::string doc = DocumentOf(2);
  std::string error;
  WriteFileAtomically("faders.txt", doc, error);
  std::vector<std::string_view> fields;
  for (auto _ : state) {
    std::string text;
    ReadWholeFile("faders.txt", text, error);
    fields.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\t' || text[i] == '\n') {
        if (i > start) fields.emplace_back(text.data() + start, i - start);
        start = i + 1;
      }
    }
    // Numbers converted with from_chars, as the recall converts them
    // (strtod would make this floor several times slower than it must be).
    for (const auto& f : fields) {
      double v = 0;
      std::from_chars(f.data(), f.data() + f.size(), v);
      benchmark::DoNotOptimize(v);
    }
    benchmark::DoNotOptimize(fields.data());
  }
}

// Baseline: format the full project's numbers into one buffer and write it
// once, with no document structure around them, through the same durable
// replace that any safe store needs. The numbers go through the store's own
// formatting (AppendFixed, AppendInt): printf would make this floor slower
// than the store itself.
void BM_BaselineFormatAndWrite(benchmark::State& state) {
  ScratchFolder folder;
  MakeFullProject();
  std::string buffer;
  for (auto _ : state) {
    buffer.clear();
    for (int k = 0; k < NUM_INDICES; ++k) {
      AppendFixed(buffer, IndexMin[k], 0);
      buffer += '\t';
      AppendFixed(buffer, IndexSec[k], 3);
      buffer += '\t';
      AppendFixed(buffer, IndexMsec[k], 0);
      buffer += '\n';
      for (int s = 0; s < NUM_SLOTS; ++s) {
        const int c = TimelineCell(s, k);
        AppendInt(buffer, s);
        buffer += '\t';
        AppendFixed(buffer, Volume[c], 2);
        buffer += '\n';
        AppendFixed(buffer, Offset[c], 3);
        buffer += '\n';
        AppendFixed(buffer, Ramp[c], 3);
        buffer += '\n';
        AppendFixed(buffer, Shape[c], 3);
        buffer += '\n';
      }
    }
    for (int s = 0; s < NUM_SLOTS; ++s)
      for (int e = 1; e < 5; ++e) {
        AppendFixed(buffer, Pcomp[s][e], 1);
        buffer += '\t';
      }
    // Written the way every project file is: whole, durable, atomic.
    std::string error;
    WriteFileAtomically("plain.txt", buffer, error);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

// The refreshes load fields that already show the value cheaply (FLTK
// leaves a field alone when its value is the same), so a refresh of an
// unchanged project would measure little. Each iteration shows other values,
// as in use: the Faders refresh runs when the time index moves, so the
// iterations go back and forth between two time indices; the whole refresh
// runs when anything may have changed (a recall, an undo), so they go back
// and forth between two banks, two time indices and two Effects channels.
void BM_FadersRefresh(benchmark::State& state) {
  MakeFullProject();
  int index = 1;
  for (auto _ : state) {
    index = 3 - index;
    TimeIndex->value(index);
    StageVolWerkUpdate();
  }
  TimeIndex->value(1);
}

void BM_WholeRefresh(benchmark::State& state) {
  MakeFullProject();
  int other = 1;
  for (auto _ : state) {
    other = 3 - other;
    TimeIndex->value(other);
    Bank->value(other);
    CNL = other;
    UpdateGUI();
  }
  TimeIndex->value(1);
  Bank->value(1);
  CNL = 1;
}

BENCHMARK(BM_Store)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recall)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineReadAndSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineFormatAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadersRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRefresh)->Unit(benchmark::kMicrosecond);

// Keeps every run's time so main can print the ratios. With
// --benchmark_repetitions the median of the repetitions counts, not the
// last of them.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians[name] = r.GetAdjustedRealTime();
      } else {
        times[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    auto m = medians.find(name);
    if (m != medians.end()) return m->second;
    auto t = times.find(name);
    return t == times.end() ? 0.0 : t->second;
  }
  std::map<std::string, double> times, medians;  // in each benchmark's own unit
};

void PrintRatios(const RatioReporter& rep) {
  auto get = [&](const char* name) { return rep.Time(name); };
  const double recall = get("BM_Recall/2"), store = get("BM_Store/2");
  const double split = get("BM_BaselineReadAndSplit"), format = get("BM_BaselineFormatAndWrite");
  if (split > 0 && recall > 0)
    std::printf("ratio recall(full) / read-and-split: %.2f (target <= 4)\n", recall / split);
  if (format > 0 && store > 0)
    std::printf("ratio store(full) / format-and-write: %.2f (target <= 2)\n", store / format);
  const double first = get("BM_FirstStore");
  if (format > 0 && first > 0)
    std::printf("ratio first store after a recall(full) / format-and-write: %.2f\n",
                first / format);
  const double faders = get("BM_FadersRefresh"), whole = get("BM_WholeRefresh");
  if (faders > 0) std::printf("Faders refresh: %.1f us (target well under 1000 us)\n", faders);
  if (whole > 0) std::printf("whole refresh: %.1f us (target well under 1000 us)\n", whole);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-full-project") == 0) {
    if (chdir(argv[2]) != 0) {
      std::perror(argv[2]);
      return 1;
    }
    MakeFullProject();
    std::string error;
    if (!WriteFileAtomically("faders.txt", ComposeMixDocument(std::string()), error)) {
      std::fprintf(stderr, "faders.txt: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  // The refreshes load real (never shown) windows.
  BuildAllWindows(false);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
