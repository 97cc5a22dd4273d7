// The folder chooser's dialog (chooser_ui.h): the path field, the list of
// folders where it points, the line that says what the path names, and
// the buttons. The path rules are chooser.h's.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>

#include <string>

#include "chooser/chooser.h"
#include "chooser/chooser_ui.h"
#include "model/model.h"
#include "widgets/widgets_ui.h"

namespace {

// The path field: Tab completes the path instead of moving on.
class PathField : public Fl_Input {
 public:
  PathField(int x, int y, int w, int h, const char* label, FolderChooser* chooser)
      : Fl_Input(x, y, w, h, label), chooser_(chooser) {}
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Tab &&
        (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0) {
      chooser_->Complete();
      return 1;
    }
    return Fl_Input::handle(event);
  }

 private:
  FolderChooser* chooser_;
};

// A path as a line of the dialog shows it: control characters as blanks,
// the home folder as "~".
std::string Shown(const std::string& path) {
  std::string shown = path;
  const std::string home = ExpandHomePath("~");
  if (home.size() > 1 && home[0] == '/' && shown.compare(0, home.size(), home) == 0 &&
      (shown.size() == home.size() || shown[home.size()] == '/'))
    shown = "~" + shown.substr(home.size());
  BlankControlCharacters(&shown[0], shown.size());
  return shown;
}

// Labels draw "@" as the start of a symbol: doubled, it is the character.
std::string AsLabel(const std::string& text) {
  std::string label;
  for (char c : text) {
    label += c;
    if (c == '@') label += c;
  }
  return label;
}

void PathChangedCallback(Fl_Widget*, void* data) {
  static_cast<FolderChooser*>(data)->PathChanged();
}

// A row picked by a click or the arrow keys, as it is selected.
void ListCallback(Fl_Widget* w, void* data) {
  static_cast<FolderChooser*>(data)->PickRow(static_cast<Fl_Browser*>(w)->value(), false);
}

// The folder list: a double click picks its row twice.
class FolderList : public Fl_Hold_Browser {
 public:
  FolderList(int x, int y, int w, int h, FolderChooser* chooser)
      : Fl_Hold_Browser(x, y, w, h), chooser_(chooser) {}
  int handle(int event) override {
    const int used = Fl_Hold_Browser::handle(event);
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && Fl::event_clicks() > 0 &&
        value() > 0) {
      Fl::event_clicks(0);  // a third click is a single one again
      chooser_->PickRow(value(), true);
    }
    return used;
  }

 private:
  FolderChooser* chooser_;
};

void ChooseCallback(Fl_Widget*, void* data) { static_cast<FolderChooser*>(data)->Choose(); }
void CancelCallback(Fl_Widget*, void* data) { static_cast<FolderChooser*>(data)->Cancel(); }

}  // namespace

FolderChooser::FolderChooser(const char* title, const std::string& start, bool may_create)
    : start_(ResolveTypedPath(start, CurrentFolder())), may_create_(may_create) {
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  window_ = new Fl_Double_Window(480, 390);
  window_->copy_label(title);
  window_->callback(CancelCallback, this);  // Escape and the window's close
  field_ =
      new PathField(10, 28, 460, 24, "Folder (a path, ~ for the home folder; Tab completes)", this);
  field_->align(FL_ALIGN_TOP_LEFT);
  field_->labelsize(12);
  field_->textsize(13);
  field_->when(FL_WHEN_CHANGED);
  field_->callback(PathChangedCallback, this);
  where_ = new Fl_Box(10, 56, 460, 20);
  where_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  where_->labelsize(12);
  list_ = new FolderList(10, 78, 460, 236, this);
  list_->format_char(0);  // names are shown as they are
  list_->textsize(13);
  list_->when(FL_WHEN_CHANGED);
  list_->callback(ListCallback, this);
  message_ = new Fl_Box(10, 318, 460, 20);
  message_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  message_->labelsize(12);
  auto* cancel = new Fl_Button(280, 350, 90, 28, "Cancel");
  cancel->callback(CancelCallback, this);
  auto* choose = new Fl_Return_Button(380, 350, 90, 28, "Choose");
  choose->callback(ChooseCallback, this);
  window_->end();
  window_->resizable(list_);
  window_->size_range(360, 260);
  Fl_Group::current(building);
  PathChanged();
}

FolderChooser::~FolderChooser() { delete window_; }

std::string FolderChooser::message() const {
  return message_->label() != nullptr ? message_->label() : "";
}

void FolderChooser::ShowMessage(const std::string& text, bool trouble) {
  message_->copy_label(AsLabel(text).c_str());
  message_->labelcolor(trouble ? FL_RED : FL_FOREGROUND_COLOR);
  message_->redraw();
}

void FolderChooser::PathChanged() {
  const std::string typed = field_->value();
  const std::string last = TypedLastPart(typed);
  listed_ = ResolveTypedPath(TypedFolderPart(typed), start_);
  std::string error;
  names_ = ListFolders(listed_, !last.empty() && last[0] == '.', &error);
  list_->clear();
  if (listed_ != "/") list_->add("..");
  for (const std::string& name : names_) {
    std::string row = name + "/";
    BlankControlCharacters(&row[0], row.size());
    list_->add(row.c_str());
    if (name == last) list_->select(list_->size());
  }
  where_->copy_label(AsLabel("Folders in " + Shown(listed_)).c_str());
  where_->redraw();
  if (!error.empty()) {
    ShowMessage("Cannot read " + Shown(listed_) + ": " + error, true);
    return;
  }
  const ChosenFolder chosen = CheckChosenFolder(typed, start_, may_create_);
  if (!chosen.refusal.empty()) {
    ShowMessage(chosen.refusal, false);
    return;
  }
  ShowMessage("Choose takes " + Shown(chosen.folder), false);
}

void FolderChooser::Complete() {
  const std::string typed = field_->value();
  const Completion done = CompleteTypedPath(typed, start_);
  if (done.text != typed) {
    field_->value(done.text.c_str());
    field_->position(field_->size());
    PathChanged();
  }
  if (done.matches.empty()) {
    ShowMessage("No folder begins with \"" + TypedLastPart(typed) + "\"", true);
  } else if (done.matches.size() > 1) {
    std::string names;
    for (const std::string& name : done.matches) names += (names.empty() ? "" : ", ") + name;
    ShowMessage(std::to_string(done.matches.size()) + " folders: " + names, false);
  }
}

void FolderChooser::PickRow(int row, bool twice) {
  if (row < 1 || row > list_->size()) return;
  const std::string typed = field_->value();
  std::string text;
  const bool up = listed_ != "/" && row == 1;
  if (up) {
    // Up one folder: the path as the absolute one it now names.
    if (!twice) return;
    const std::string above = ResolveTypedPath("..", listed_);
    text = above == "/" ? "/" : above + "/";
  } else {
    const std::size_t at = static_cast<std::size_t>(row - (listed_ != "/" ? 2 : 1));
    if (at >= names_.size()) return;
    // A click names the folder; a double click goes into it.
    text = TypedFolderPart(typed) + names_[at] + (twice ? "/" : "");
  }
  field_->value(text.c_str());
  field_->position(field_->size());
  PathChanged();
}

bool FolderChooser::Choose() {
  const ChosenFolder chosen = CheckChosenFolder(field_->value(), start_, may_create_);
  if (chosen.folder.empty()) {
    ShowMessage(chosen.refusal, true);
    return false;
  }
  chosen_ = chosen.folder;
  window_->hide();
  return true;
}

void FolderChooser::Cancel() {
  chosen_.clear();
  window_->hide();
}

std::string ChooseFolder(const char* title, const std::string& start, bool may_create) {
  static bool choosing = false;
  if (choosing) return std::string();
  choosing = true;
  FolderChooser chooser(title, start, may_create);
  chooser.window()->set_modal();
  chooser.window()->show();
  chooser.path_field()->take_focus();
  while (chooser.window()->shown()) Fl::wait();
  choosing = false;
  return chooser.chosen();
}
