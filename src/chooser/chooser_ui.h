// The folder chooser: a path field that takes a typed path (absolute,
// relative to the folder it starts in, "~"), completes it with Tab, and a
// list of the folders where the path points, to click through. Every place
// that asks for a folder uses it.
#pragma once

#include <string>
#include <vector>

class Fl_Box;
class Fl_Browser;
class Fl_Double_Window;
class Fl_Input;

// The dialog itself, built unshown; ChooseFolder runs one.
class FolderChooser {
 public:
  // title: the window's title; start: the absolute folder it starts in;
  // may_create: a path that does not exist yet may be chosen (in an
  // existing folder), for the caller to make.
  FolderChooser(const char* title, const std::string& start, bool may_create);
  ~FolderChooser();
  FolderChooser(const FolderChooser&) = delete;
  FolderChooser& operator=(const FolderChooser&) = delete;

  Fl_Double_Window* window() const { return window_; }
  Fl_Input* path_field() const { return field_; }
  Fl_Browser* folder_list() const { return list_; }
  // The folder the list shows now, and the line under it (what the path
  // names, or why it cannot be taken).
  const std::string& listed() const { return listed_; }
  std::string message() const;

  // What the widgets do: the path's text changed; Tab in the path field;
  // row (1-based) of the list picked, twice for a double click; the choose
  // button (true when the dialog closed with a folder) and Cancel.
  void PathChanged();
  void Complete();
  void PickRow(int row, bool twice);
  bool Choose();
  void Cancel();
  // The folder chosen (absolute, no final "/"); empty until chosen.
  const std::string& chosen() const { return chosen_; }

 private:
  void ShowMessage(const std::string& text, bool trouble);

  std::string start_;
  bool may_create_;
  std::string listed_;
  std::vector<std::string> names_;  // the folders of the list, after ".."
  std::string chosen_;
  Fl_Double_Window* window_ = nullptr;
  Fl_Input* field_ = nullptr;
  Fl_Browser* list_ = nullptr;
  Fl_Box* where_ = nullptr;
  Fl_Box* message_ = nullptr;
};

// Runs a folder chooser until it is closed, holding the other windows
// back. Returns the absolute folder chosen (no final "/"), "" when it was
// cancelled. A second chooser is not opened while one runs ("").
std::string ChooseFolder(const char* title, const std::string& start, bool may_create);
