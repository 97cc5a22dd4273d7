// The folder chooser's path rules (chooser.h): resolving a typed path,
// listing folders, Tab completion and checking the folder chosen.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "chooser/chooser.h"
#include "model/model.h"

namespace {

// Follows symbolic links, so a link to a folder counts as one. A path that cannot be examined, for
// lack of permission for instance, reads as no folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "~" and "~/..." read as the home folder; nothing else is expanded.
std::string ExpandedTilde(const std::string& typed) {
  if (typed == "~") return ExpandHomePath("~/");
  return ExpandHomePath(typed);
}

// The absolute path with its "." and empty parts dropped and each ".."
// taking back the part before it.
std::string Normalised(const std::string& absolute) {
  // Works on the text alone, without asking the file system: "/a/./b//../c" collects a, then b,
  // drops b at the "..", and gives "/a/c". A ".." with nothing left to take back is ignored, so
  // the result never climbs above "/".
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= absolute.size()) {
    std::size_t slash = absolute.find('/', at);
    if (slash == std::string::npos) slash = absolute.size();
    const std::string part = absolute.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

// Shortens the first name to what it shares with each name in turn: "drums" and "drumkit" leave
// "drum".
std::string CommonBeginning(const std::vector<std::string>& names) {
  if (names.empty()) return std::string();
  std::string common = names.front();
  for (const std::string& name : names) {
    std::size_t n = 0;
    while (n < common.size() && n < name.size() && common[n] == name[n]) ++n;
    common.resize(n);
  }
  return common;
}

}  // namespace

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a buffer that is too small is worth another try. Any other failure gives "/", so
    // callers still get an absolute path to resolve against.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The result is absolute whatever base is, and base counts only when typed does not expand to an
// absolute path. An empty typed names base itself.
std::string ResolveTypedPath(const std::string& typed, const std::string& base) {
  const std::string expanded = ExpandedTilde(typed);
  if (!expanded.empty() && expanded[0] == '/') return Normalised(expanded);
  return Normalised(base + "/" + expanded);
}

// Together with TypedLastPart this splits the text without loss: "mus/dr" is "mus/" and "dr". A
// lone "~" is the exception, read as "~/" with an empty last part, so that the home folder's
// contents are listed.
std::string TypedFolderPart(const std::string& typed) {
  if (typed == "~") return "~/";
  const std::size_t slash = typed.rfind('/');
  return slash == std::string::npos ? std::string() : typed.substr(0, slash + 1);
}

std::string TypedLastPart(const std::string& typed) {
  if (typed == "~") return std::string();
  const std::size_t slash = typed.rfind('/');
  return slash == std::string::npos ? typed : typed.substr(slash + 1);
}

// An empty result means either no folders or a failure; only error tells them apart, and it may be
// null.
std::vector<std::string> ListFolders(const std::string& folder, bool with_hidden,
                                     std::string* error) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    if (error != nullptr) *error = std::strerror(errno);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && !with_hidden) continue;
    // The entry's type usually settles it without a stat. Links, and file systems that report no
    // type, need the look at the target.
    const bool folder_entry =
        entry->d_type == DT_DIR ||
        ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && IsFolder(folder + "/" + name));
    if (folder_entry) names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; this one is by bytes, so "Zoo" comes before "bass".
  std::sort(names.begin(), names.end());
  if (error != nullptr) error->clear();
  return names;
}

Completion CompleteTypedPath(const std::string& typed, const std::string& base) {
  Completion done{typed, {}};
  const std::string folder_part = TypedFolderPart(typed);
  const std::string last = TypedLastPart(typed);
  const std::string folder = ResolveTypedPath(folder_part, base);
  for (const std::string& name : ListFolders(folder, !last.empty() && last[0] == '.'))
    if (name.compare(0, last.size(), last) == 0) done.matches.push_back(name);
  if (done.matches.size() == 1) {
    // The closing slash makes the next Tab complete inside this folder.
    done.text = folder_part + done.matches.front() + "/";
  } else if (!done.matches.empty()) {
    const std::string common = CommonBeginning(done.matches);
    // Every match begins with last, so common is never shorter. At equal length Tab can add
    // nothing and the typed text stays.
    if (common.size() > last.size()) done.text = folder_part + common;
  }
  return done;
}

// Exactly one of the two fields is filled: the folder, or the reason for refusing it. A folder
// that is yet to be made is accepted here but not created.
ChosenFolder CheckChosenFolder(const std::string& typed, const std::string& base, bool may_create) {
  const std::string path = ResolveTypedPath(typed, base);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {path, ""};
    return {"", path + " is not a folder"};
  }
  if (errno != ENOENT) return {"", path + ": " + std::strerror(errno)};
  const std::size_t slash = path.rfind('/');
  // For "/new" the slash is at 0 and the cut would leave an empty path, hence "/".
  const std::string above = slash == 0 ? "/" : path.substr(0, slash);
  if (!may_create) return {"", "There is no folder " + path};
  if (!IsFolder(above)) return {"", "There is no folder " + above + " to make it in"};
  return {path, ""};
}
