// The control window's "Project" menu and the folder chooser behind it.
#pragma once

#include <string>

class Fl_Menu_Button;

// Shows the folder in the control window's title and the recent list in its
// menu (project_folder_ui.cpp).
void ShowProjectFolder();
// "Open Project Folder…", "New Project in Folder…" and an item of "Open
// Recent": each asks about unstored changes first (see MayLeaveProject).
void OpenProjectFolder();
void NewProjectInFolder();
void OpenRecentFolder(const std::string& folder);
// Asks for the folder to store in (the StoreFolderAsker the program sets).
bool AskStoreFolder();
// The control window's "Project" menu button.
extern Fl_Menu_Button* ProjectMenu;
Fl_Menu_Button* MakeProjectMenu(int x, int y, int w, int h);
