// The project folder and the recent folders (plain logic; the menu and the
// chooser are in project_folder_ui.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Most folders the recent list keeps.
constexpr std::size_t RECENT_FOLDERS_MAX = 8;
// Where the recent list is kept: $XDG_CONFIG_HOME/faderwerk/recent (an
// absolute XDG_CONFIG_HOME only), else ~/.config/faderwerk/recent; empty
// when no home folder exists (the list then lives for the session).
std::string RecentFoldersFile();
// The folders listed in file, newest first: each line an absolute path of a
// folder that exists now, each once, at most RECENT_FOLDERS_MAX. A file that
// is missing, unreadable, not a regular file (never waited for) or garbage
// gives the folders it can, or none; of a large file only the start is read.
std::vector<std::string> ReadRecentFolders(const std::string& file);
// folders with folder first (once), cut to RECENT_FOLDERS_MAX; a folder
// that is not an absolute path of one plain line is not listed.
std::vector<std::string> WithRecentFolder(std::vector<std::string> folders,
                                          const std::string& folder);
// Writes the list one folder a line, creating the folders above the file
// that are missing, and replacing the file atomically. False with the
// reason on failure.
bool WriteRecentFolders(const std::string& file, const std::vector<std::string>& folders,
                        std::string& error);
// Puts folder first in the list at RecentFoldersFile and returns the list;
// a list that cannot be written is no failure. Without a home folder the
// list is kept for the session only.
std::vector<std::string> RememberRecentFolder(const std::string& folder);
// The list the "Open Recent" menu shows: the file's, or the session's.
std::vector<std::string> RecentFolders();

// The working folder as an absolute path; empty when unknown.
std::string WorkingFolder();
// True when both name the same existing folder.
bool SameFolder(const std::string& a, const std::string& b);
// True when any of the three project files' names is taken in folder.
bool HoldsProjectFiles(const std::string& folder);
// At start: a working folder that is the home folder and holds no project
// file counts as not chosen (a start from the desktop menu) unless it was
// given on the command line; any other is.
void NoteStartFolder(bool folder_given);
// False until a folder is chosen when the start folder did not count.
bool ProjectFolderChosen();
// The control window's title: "<folder name> - Faderwerk", or
// "Faderwerk" while no folder is chosen.
std::string ControlWindowTitle();
// Asks the user where to store (the chooser); true once the working folder
// is the one chosen (see StoreInFolderAt).
using StoreFolderAsker = bool (*)();
void SetStoreFolderAsker(StoreFolderAsker ask);
// Before a store or Mix writes the project files: true when a project
// folder is chosen and still there, else asks for one (the folder chooser
// "Store Project in Folder"); false (reported) when none is.
bool ProjectFolderReadyForStore();
// Makes folder the working folder and opens the project in it as a start
// there does (the defaults, then the recall of the files it holds), then
// the project counts as stored and the history is empty. False, reported,
// when the folder cannot be entered (nothing changes then).
bool OpenProjectFolderAt(const std::string& folder);
// Makes folder (created when missing) the working folder with a project at
// its defaults, stored, with an empty history. Refused (reported) for a
// folder that already holds project files.
bool NewProjectInFolderAt(const std::string& folder);
// Makes folder (created when missing) the working folder for the project as
// it is, so that the store that asked writes there. Refused (reported) for
// a folder that holds another project's files.
bool StoreInFolderAt(const std::string& folder);

// The project folder is held open from the start and from every change of
// folder on (NoteStartFolder, opening, a new project, storing elsewhere), so
// that it is known by what it is: renamed or moved while open it is still
// the project folder; deleted, it is gone even when another folder takes
// its name. HoldProjectFolder holds the working folder (the callers above
// do).
void HoldProjectFolder();
// True when the folder held open has been deleted.
bool ProjectFolderGone();
// The project folder's path now (after a rename, the new one); once it is
// gone, where it was last seen.
std::string ProjectFolderPath();
// The project files that this program read or wrote and that are gone
// from the folder now.
std::vector<std::string> DeletedProjectFiles();
// What is gone of the project on disk: "the project folder NAME was
// deleted", "faders.txt was deleted from the project folder" (several
// files: "faders.txt and prefs.txt were ..."); empty when nothing is.
// starts_sentence: "The project folder ...".
std::string ProjectFolderTrouble(bool starts_sentence = false);
