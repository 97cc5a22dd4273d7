// "Mix": writes the three project files and runs the engine while its
// progress window is shown.
#include "app/mix_ui.h"

#include <FL/Fl_Double_Window.H>
#include <sys/wait.h>

#include <string>

#include "app/commands.h"
#include "app/engine_run.h"
#include "app/meter_facts.h"
#include "app/mix_report.h"
#include "app/mix_report_ui.h"
#include "app/playback_ui.h"
#include "app/project_folder.h"
#include "model/model.h"
#include "widgets/meter_ui.h"

namespace {

const char* const kEngineName = "sonbus";

// The end of a mix: the status line (what the engine found, from its
// facts, when the mix was written; else how it ended), the report of what
// it found, and with play mode 1 the written mix played.
void FinishMix(const EngineRun& run, const MixReport& report, const std::string& writer_failure) {
  const int status = run.WaitStatus();
  const bool ok = run.LostError().empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const std::string end = DescribeEngineEnd(run, kEngineName, writer_failure);
  if (!ok && run.CancelRequested()) {
    ReportStatus("%s", end.c_str());
    return;
  }
  const bool mixed = ok && report.Mixed();
  ReportStatus("%s", mixed && writer_failure.empty() ? MixDigest(report).c_str() : end.c_str());
  if (!report.Empty()) ShowMixReport(report);
  // the clip lights show which strips clipped in this mix
  if (mixed) {
    TakeMixMeters(report);
    MetersChanged();
  }
  // played as any playback is, once the mix run is over: the playhead
  // follows it, Space and Stop end it
  if (mixed && PlayMode == 1) PlaybackStartMixFile();
}

}  // namespace

void Mix() {
  // One engine at a time: a Mix from a shortcut while the progress window
  // is up only brings that window to the front.
  if (MixRunning()) {
    if (MixProgressWindow && MixProgressWindow->shown()) MixProgressWindow->show();
    return;
  }
  // The files and the mix go into the project folder: one is chosen first.
  if (!ProjectFolderReadyForStore()) return;
  ReportStatus("Mixing");
  std::string failure;
  bool held_back = false;
  const bool written = WriteAllFiles(failure, &held_back);
  if (held_back) {
    // The status line says what was held back and why.
    ReportStatus("%s; Mix not started", failure.c_str());
    return;
  }
  ReportStatus("Mixing");
  // The engine runs whatever the writers reported, as it always has; a file
  // that could not be written is then named instead of a plain success.
  // Path wins when set; else the engine installed beside this program, else
  // the search path.
  const std::string program = EngineProgram(kEngineName);
  EngineRun run;
  // what the engine found comes on a pipe of its own; play mode 1 is the
  // editor's playback after the run, not the engine's inside it
  MixReport report;
  run.SetArguments({"--facts", std::to_string(EngineRun::FACTS_FD), "--no-play"});
  run.SetFactsLineCallback([&report](const std::string& line) { report.Take(line); });
  std::string error;
  if (!run.Start(program, kEngineName, error)) {
    ReportStatus("Mix failed: could not start %s: %s", program.c_str(), error.c_str());
    return;
  }
  WaitForEngine(run);
  FinishMix(run, report, written ? std::string() : failure);
}
