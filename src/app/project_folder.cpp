// The project folder: which folder the project lives in, changing to
// another one (open, new), the question before the first store when no
// folder was chosen, and the list of recently used folders.
#include "app/project_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "history/history.h"
#include "model/catalogue.h"
#include "model/model.h"

namespace {

// More than a list of folders ever needs; the rest of a larger file is not
// read, and only its first lines are looked at.
constexpr std::size_t kRecentFileReadLimit = 64 * 1024;
constexpr std::size_t kRecentLinesLooked = 64;

bool g_folder_chosen = true;
StoreFolderAsker g_store_folder_asker = nullptr;
// The recent folders of this session, while no home folder keeps the list.
std::vector<std::string> g_session_recent;

// The project folder, held open: it is known by what it is, so that a
// rename or a move while open is followed, and its removal seen (a removed
// folder has no links left).
int g_folder_fd = -1;
// Where the folder was last seen, for the messages once it is gone.
std::string g_folder_path;

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder the list can hold: an absolute path, and one line of plain text.
bool ListableFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  return std::none_of(path.begin(), path.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// What a regular file holds, up to limit bytes; empty for anything else.
// Opened without blocking, so a named pipe by that name is passed over.
std::string ReadStart(const std::string& file, std::size_t limit) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::string();
  std::string text;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::vector<char> chunk(8192);
    while (text.size() < limit) {
      const ssize_t n = ::read(fd, chunk.data(), std::min(chunk.size(), limit - text.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

// Creates a folder and the folders above it that are missing (private to
// the user, as configuration folders are).
bool MakeFolders(const std::string& folder, std::string& error) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create " + part + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

// The defaults of a fresh start, shown in every window: the window colour
// too, which ClearInternalArrays keeps.
void StartFromDefaults() {
  ClearInternalArrays();
  color = kDefaultColor;
}

// The last part of a folder's path ("/" for the root).
std::string FolderName(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.size() == 1) return path;
  return path.substr(slash + 1);
}

// A folder as the status line names it, its control characters blanked.
std::string ShownFolderName(const std::string& folder) {
  std::string name = FolderName(folder);
  BlankControlCharacters(&name[0], name.size());
  return CutWithEllipsis(name, 80);
}

bool EnterFolder(const std::string& folder) {
  if (::chdir(folder.c_str()) == 0) return true;
  ReportStatus("Cannot open the project folder %s: %s", CutWithEllipsis(folder, 160).c_str(),
               std::strerror(errno));
  return false;
}

// What every change of folder ends with: the project counts as stored and
// has nothing to undo (a step back would cross into the other folder), the
// folder is the chosen one and heads the recent list.
void SettleInFolder() {
  RefreshWindows();
  HistoryReset();
  g_folder_chosen = true;
  HoldProjectFolder();
  RememberRecentFolder(WorkingFolder());
}

}  // namespace

// ---------------------------------------------------------------------------
// Recent folders
// ---------------------------------------------------------------------------

std::string RecentFoldersFile() {
  const std::string base = UserBaseFolder("XDG_CONFIG_HOME", ".config");
  if (base.empty()) return std::string();
  return base + "/faderwerk/recent";
}

std::vector<std::string> ReadRecentFolders(const std::string& file) {
  std::vector<std::string> folders;
  if (file.empty()) return folders;
  const std::string text = ReadStart(file, kRecentFileReadLimit);
  std::size_t looked = 0;
  for (std::size_t at = 0; at < text.size() && looked < kRecentLinesLooked; ++looked) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!ListableFolder(line) || line.find('\0') != std::string::npos) continue;
    if (std::find(folders.begin(), folders.end(), line) != folders.end()) continue;
    if (!IsFolder(line)) continue;
    folders.push_back(line);
    if (folders.size() == RECENT_FOLDERS_MAX) break;
  }
  return folders;
}

std::vector<std::string> WithRecentFolder(std::vector<std::string> folders,
                                          const std::string& folder) {
  if (!ListableFolder(folder)) return folders;
  folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
  folders.insert(folders.begin(), folder);
  if (folders.size() > RECENT_FOLDERS_MAX) folders.resize(RECENT_FOLDERS_MAX);
  return folders;
}

bool WriteRecentFolders(const std::string& file, const std::vector<std::string>& folders,
                        std::string& error) {
  if (file.empty()) {
    error = "no configuration folder is known";
    return false;
  }
  std::string text;
  for (const std::string& folder : folders) {
    if (ListableFolder(folder)) text += folder + "\n";
  }
  const std::size_t slash = file.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(file.substr(0, slash), error)) {
    return false;
  }
  return WriteFileAtomically(file.c_str(), text, error);
}

std::vector<std::string> RememberRecentFolder(const std::string& folder) {
  const std::string file = RecentFoldersFile();
  // Without a place for the list (no home folder), it lives for the session.
  if (file.empty()) {
    g_session_recent = WithRecentFolder(g_session_recent, folder);
    return g_session_recent;
  }
  std::vector<std::string> folders = WithRecentFolder(ReadRecentFolders(file), folder);
  // The list is a convenience: when it cannot be written, the folders are
  // still those of this session's menu.
  std::string error;
  WriteRecentFolders(file, folders, error);
  return folders;
}

std::vector<std::string> RecentFolders() {
  const std::string file = RecentFoldersFile();
  if (!file.empty()) return ReadRecentFolders(file);
  std::vector<std::string> folders;
  for (const std::string& folder : g_session_recent)
    if (IsFolder(folder)) folders.push_back(folder);
  return folders;
}

// ---------------------------------------------------------------------------
// The working folder
// ---------------------------------------------------------------------------

std::string WorkingFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool HoldsProjectFiles(const std::string& folder) {
  for (const char* name : PROJECT_FILE_NAMES) {
    struct stat st;
    if (::lstat((folder + "/" + name).c_str(), &st) == 0) return true;
  }
  return false;
}

void NoteStartFolder(bool folder_given) {
  HoldProjectFolder();
  if (folder_given) {
    g_folder_chosen = true;
    return;
  }
  const std::string here = WorkingFolder();
  const std::string home = ExpandHomePath("~");
  g_folder_chosen = here.empty() || HoldsProjectFiles(here) || !SameFolder(here, home);
}

bool ProjectFolderChosen() { return g_folder_chosen; }

std::string ControlWindowTitle() {
  if (!g_folder_chosen) return "Faderwerk";
  const std::string here = WorkingFolder();
  if (here.empty()) return "Faderwerk";
  return ShownFolderName(here) + " - Faderwerk";
}

void SetStoreFolderAsker(StoreFolderAsker ask) { g_store_folder_asker = ask; }

bool ProjectFolderReadyForStore() {
  if (ProjectFolderGone()) {
    // The project is stored in another folder, or nowhere.
    if (g_store_folder_asker != nullptr) return g_store_folder_asker() && !ProjectFolderGone();
    ReportStatus("Nothing stored: %s", ProjectFolderTrouble().c_str());
    return false;
  }
  if (g_folder_chosen) return true;
  // The asker reports why nothing is stored when no folder comes of it.
  if (g_store_folder_asker != nullptr) return g_store_folder_asker() && g_folder_chosen;
  ReportStatus("Nothing stored: no project folder was chosen");
  return false;
}

bool OpenProjectFolderAt(const std::string& folder) {
  if (!EnterFolder(folder)) return false;
  const std::string here = WorkingFolder();
  const bool has_project = HoldsProjectFiles(here);
  StartFromDefaults();
  // As at start: what the folder holds is recalled; a folder without a
  // project starts from the defaults.
  if (!StartupRecall() && !has_project) {
    ReportStatus("No project in %s: starting from the defaults", ShownFolderName(here).c_str());
  }
  SettleInFolder();
  return true;
}

bool NewProjectInFolderAt(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    ReportStatus("Cannot create the project folder %s: %s", CutWithEllipsis(folder, 160).c_str(),
                 std::strerror(errno));
    return false;
  }
  // A new project never starts over the files of another.
  if (HoldsProjectFiles(folder)) {
    ReportStatus("%s already holds a project: open it with Open Project Folder",
                 ShownFolderName(folder).c_str());
    return false;
  }
  if (!EnterFolder(folder)) return false;
  StartFromDefaults();
  ReportStatus("New project in %s", ShownFolderName(WorkingFolder()).c_str());
  SettleInFolder();
  return true;
}

bool StoreInFolderAt(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    ReportStatus("Cannot create the project folder %s: %s", CutWithEllipsis(folder, 160).c_str(),
                 std::strerror(errno));
    return false;
  }
  // Another project's folder is not stored over: its files were never
  // recalled, and recalling one of them first would mix two projects.
  if (HoldsProjectFiles(folder)) {
    ReportStatus("Nothing stored: %s holds another project; choose an empty folder",
                 ShownFolderName(folder).c_str());
    return false;
  }
  if (!EnterFolder(folder)) return false;
  // The project goes along as it is, with its history: only where it is
  // stored changes.
  g_folder_chosen = true;
  HoldProjectFolder();
  RememberRecentFolder(WorkingFolder());
  return true;
}

// ---------------------------------------------------------------------------
// The folder held open
// ---------------------------------------------------------------------------

void HoldProjectFolder() {
  // From now on the program knows the project folder by the one held.
  SetProjectFolderSource(ProjectFolderPath);
  if (g_folder_fd >= 0) ::close(g_folder_fd);
  g_folder_fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  g_folder_path = WorkingFolder();
}

bool ProjectFolderGone() {
  struct stat st;
  if (g_folder_fd < 0) return false;
  return ::fstat(g_folder_fd, &st) != 0 || st.st_nlink == 0;
}

std::string ProjectFolderPath() {
  if (!ProjectFolderGone()) {
    const std::string here = WorkingFolder();
    if (!here.empty()) g_folder_path = here;
  }
  return g_folder_path;
}

std::vector<std::string> DeletedProjectFiles() {
  std::vector<std::string> gone;
  for (const char* name : PROJECT_FILE_NAMES) {
    struct stat st;
    if (::lstat(name, &st) != 0 && errno == ENOENT && FileWasSeen(name)) gone.push_back(name);
  }
  return gone;
}

std::string ProjectFolderTrouble(bool starts_sentence) {
  if (ProjectFolderGone()) {
    return std::string(starts_sentence ? "The" : "the") + " project folder " +
           ShownFolderName(ProjectFolderPath()) + " was deleted";
  }
  const std::vector<std::string> gone = DeletedProjectFiles();
  if (gone.empty()) return std::string();
  std::string text;
  for (std::size_t i = 0; i < gone.size(); ++i) {
    if (i > 0) text += i + 1 == gone.size() ? " and " : ", ";
    text += gone[i];
  }
  return text + (gone.size() == 1 ? " was" : " were") + " deleted from the project folder";
}
