// The control window's "Project" menu: "Open Project Folder…" (Ctrl+O),
// "Open Recent" and "New Project in Folder…", the folder chooser they and
// the first store in an unchosen folder use, and the window title.
#include "app/project_folder_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Button.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/mix_ui.h"
#include "app/playback_ui.h"
#include "app/project_folder.h"
#include "app/questions_ui.h"
#include "chooser/chooser_ui.h"
#include "model/model.h"
#include "widgets/widgets_ui.h"

Fl_Menu_Button* ProjectMenu = nullptr;

namespace {

// How often the project folder on disk is looked at.
constexpr double kWatchSeconds = 0.5;

// The folders of "Open Recent" and their labels, as the menu shows them.
std::vector<std::string> g_recent;
std::string g_recent_labels[RECENT_FOLDERS_MAX];

void OpenRecentItem(Fl_Widget*, void* data) {
  const auto k = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(data));
  // The item's folder is copied: opening it rebuilds the list.
  if (k < g_recent.size()) OpenRecentFolder(std::string(g_recent[k]));
}

// Open Project Folder…, Open Recent (its folders, or "(none)"), New Project
// in Folder…; the table is filled in place, so a callback running from one
// of its items never sees it move.
Fl_Menu_Item g_project_items[RECENT_FOLDERS_MAX + 6];

void FillProjectMenu() {
  int i = 0;
  g_project_items[i++] = {"Open Project Folder\u2026",
                          FL_CTRL + 'o',
                          Call<OpenProjectFolder>,
                          nullptr,
                          0,
                          FL_NORMAL_LABEL,
                          0,
                          14,
                          0};
  g_project_items[i++] = {"Open Recent",   0, nullptr, nullptr, FL_SUBMENU,
                          FL_NORMAL_LABEL, 0, 14,      0};
  for (std::size_t k = 0; k < g_recent.size(); ++k) {
    g_project_items[i++] = {g_recent_labels[k].c_str(),
                            0,
                            OpenRecentItem,
                            reinterpret_cast<void*>(static_cast<std::uintptr_t>(k)),
                            0,
                            FL_NORMAL_LABEL,
                            0,
                            14,
                            0};
  }
  if (g_recent.empty()) {
    g_project_items[i++] = {"(none)",        0, nullptr, nullptr, FL_MENU_INACTIVE,
                            FL_NORMAL_LABEL, 0, 14,      0};
  }
  g_project_items[i++] = {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0};
  g_project_items[i++] = {"New Project in Folder\u2026",
                          0,
                          Call<NewProjectInFolder>,
                          nullptr,
                          0,
                          FL_NORMAL_LABEL,
                          0,
                          14,
                          0};
  g_project_items[i++] = {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0};
}

// A folder as a menu label: the home folder as "~", control characters as
// blanks, and "&" and "@" doubled (a single "&" would mark a shortcut
// letter, a single "@" start a drawn symbol in place of the name's rest).
std::string RecentLabel(const std::string& folder) {
  std::string shown = folder;
  const std::string home = ExpandHomePath("~");
  if (home.size() > 1 && shown.compare(0, home.size(), home) == 0 &&
      (shown.size() == home.size() || shown[home.size()] == '/')) {
    shown = "~" + shown.substr(home.size());
  }
  BlankControlCharacters(&shown[0], shown.size());
  std::string label;
  for (char c : CutWithEllipsis(shown, 120)) {
    label += c;
    if (c == '&' || c == '@') label += c;
  }
  return label;
}

// Where a folder chooser starts: the working folder; once the project
// folder is gone, the folder that held it (or the home folder).
std::string ChooserStart() {
  if (!ProjectFolderGone()) return WorkingFolder();
  std::string above = ProjectFolderPath();
  const std::size_t slash = above.rfind('/');
  above = slash == std::string::npos || slash == 0 ? "/" : above.substr(0, slash);
  struct stat st;
  if (::stat(above.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return above;
  return ExpandHomePath("~");
}

// Keeps the control window in step with the project folder on disk: the
// title follows a rename, and the status line says once when the folder or
// a project file is deleted.
void WatchProjectFolder(void*) {
  static std::string reported;
  static std::string title;
  const std::string trouble = ProjectFolderTrouble(true);
  if (trouble != reported) {
    reported = trouble;
    if (!trouble.empty()) ReportStatus("%s", CutWithEllipsis(trouble, STATUS_CELL - 1).c_str());
  }
  const std::string now = ControlWindowTitle();
  if (now != title && ControlWindow && !ProjectFolderGone()) {
    title = now;
    ControlWindow->copy_label(title.c_str());
  }
  Fl::repeat_timeout(kWatchSeconds, WatchProjectFolder);
}

// Asks for a folder with the folder chooser, which starts in the working
// folder, where a typed relative path is read from. Returns the folder
// picked (absolute, without a final "/"), or "" when it was cancelled.
std::string AskForFolder(const char* title, bool may_create) {
  return ChooseFolder(title, ChooserStart(), may_create);
}

// Another folder's project may replace this one: not while a mix runs in
// this folder, and only once the user has answered for the unstored changes.
bool MayChangeFolder() {
  if (MixRunning()) {
    ReportStatus("A mix is running: the project folder stays until it ends");
    return false;
  }
  if (!MayLeaveProject()) return false;
  PlaybackStop();
  return true;
}

}  // namespace

void ShowProjectFolder() {
  if (ControlWindow) ControlWindow->copy_label(ControlWindowTitle().c_str());
  g_recent = RecentFolders();
  for (std::size_t k = 0; k < g_recent.size(); ++k) g_recent_labels[k] = RecentLabel(g_recent[k]);
  FillProjectMenu();
  if (ProjectMenu) ProjectMenu->menu(g_project_items);
  if (!Fl::has_timeout(WatchProjectFolder)) Fl::add_timeout(kWatchSeconds, WatchProjectFolder);
}

Fl_Menu_Button* MakeProjectMenu(int x, int y, int w, int h) {
  ProjectMenu = new Fl_Menu_Button(x, y, w, h, "Project");
  FillProjectMenu();
  ProjectMenu->menu(g_project_items);
  return ProjectMenu;
}

void OpenProjectFolder() {
  if (!MayChangeFolder()) return;
  const std::string folder = AskForFolder("Open Project Folder", false);
  if (folder.empty()) return;
  OpenProjectFolderAt(folder);
  ShowProjectFolder();
}

void OpenRecentFolder(const std::string& folder) {
  if (!MayChangeFolder()) return;
  OpenProjectFolderAt(folder);
  ShowProjectFolder();
}

void NewProjectInFolder() {
  if (!MayChangeFolder()) return;
  const std::string folder = AskForFolder("New Project in Folder", true);
  if (folder.empty()) return;
  NewProjectInFolderAt(folder);
  ShowProjectFolder();
}

bool AskStoreFolder() {
  const std::string folder = AskForFolder("Store Project in Folder", true);
  if (folder.empty()) {
    ReportStatus("Nothing stored: no project folder was chosen");
    return false;
  }
  if (!StoreInFolderAt(folder)) return false;
  ShowProjectFolder();
  return true;
}
