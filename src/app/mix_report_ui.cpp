// The mix report window: the rows of MixReportRows in a list of two
// columns, "Copy" (the report onto the clipboard) and "Close"; Escape and
// the window manager's close hide it too.
#include "app/mix_report_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <string>

#include "app/mix_report.h"
#include "model/model.h"
#include "widgets/widgets_ui.h"

Fl_Double_Window* MixReportWindow = nullptr;
Fl_Browser* MixReportList = nullptr;
Fl_Button* MixReportCopy = nullptr;
Fl_Button* MixReportClose = nullptr;

namespace {

MixReport g_last;  // the report shown last

// A text for one column: a tab or another control character would break
// the row into columns of its own.
std::string Column(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

void OnClose(Fl_Widget*, void*) { MixReportWindow->hide(); }

// The whole report on the clipboard, a row a line, its caption and text
// apart by a tab (as a spreadsheet takes them).
void OnCopy(Fl_Widget*, void*) {
  std::string text;
  for (const ReportRow& row : MixReportRows(g_last))
    text += Column(row.caption) + "\t" + Column(row.text) + "\n";
  Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
}

void BuildMixReportWindow() {
  auto* w = new Fl_Double_Window(620, 330, "Mix Report");
  MixReportWindow = w;
  MixReportList = new Fl_Browser(10, 10, 600, 275);
  MixReportList->textsize(12);
  // no formatting codes: a file's name starting "@" is shown as it is
  MixReportList->format_char(0);
  MixReportList->column_char('\t');
  static const int kColumns[] = {130, 0};
  MixReportList->column_widths(kColumns);
  MixReportCopy = new Fl_Button(420, 295, 90, 25, "Copy");
  MixReportCopy->labelsize(12);
  MixReportCopy->callback(OnCopy);
  MixReportClose = new Fl_Button(520, 295, 90, 25, "Close");
  MixReportClose->labelsize(12);
  MixReportClose->callback(OnClose);
  w->resizable(MixReportList);
  w->end();
  w->callback(OnClose);
}

}  // namespace

const MixReport& LastMixReport() { return g_last; }

void ShowMixReport(const MixReport& report) {
  g_last = report;
  // a list measures its rows' text, which takes a display
  if (!Fl::first_window()) return;
  if (!MixReportWindow) BuildMixReportWindow();
  MixReportWindow->color(static_cast<Fl_Color>(color));
  MixReportList->clear();
  for (const ReportRow& row : MixReportRows(report))
    MixReportList->add((Column(row.caption) + "\t" + Column(row.text)).c_str());
  if (ControlWindow && ControlWindow->shown() && !MixReportWindow->shown())
    MixReportWindow->position(ControlWindow->x(), ControlWindow->y() + ControlWindow->h() + 40);
  MixReportWindow->show();
}
