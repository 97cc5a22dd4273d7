// "Mix": writes the three project files and runs the engine while its
// progress window is shown.
#include "app/mix_ui.h"

#include <FL/Fl_Double_Window.H>

#include <string>

#include "app/commands.h"
#include "app/engine_run.h"
#include "app/project_folder.h"
#include "model/model.h"

namespace {

const char* const kEngineName = "sonbus";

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
  std::string error;
  if (!run.Start(program, kEngineName, error)) {
    ReportStatus("Mix failed: could not start %s: %s", program.c_str(), error.c_str());
    return;
  }
  WaitForEngine(run);
  ReportStatus("%s",
               DescribeEngineEnd(run, kEngineName, written ? std::string() : failure).c_str());
}
