// The mix report: a window of its own that shows what the engine found in
// the last Mix, every fact and warning of it.
#pragma once

class Fl_Browser;
class Fl_Button;
class Fl_Double_Window;
struct MixReport;

// Built on the first report; hidden until a Mix ends.
extern Fl_Double_Window* MixReportWindow;
extern Fl_Browser* MixReportList;  // one row per fact: caption, then what it says
extern Fl_Button* MixReportCopy;   // "Copy": the whole report onto the clipboard
extern Fl_Button* MixReportClose;  // "Close" (Escape too)

// Fills the report window from the facts of a mix and shows it (only when
// the program has a window on screen: headless callers only keep it).
void ShowMixReport(const MixReport& report);
// The report shown last (empty before the first).
const MixReport& LastMixReport();
