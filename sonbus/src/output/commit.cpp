#include "output/commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>

#include "model/model.h"
#include "model/temporaries.h"

namespace sonbus {

namespace {

bool (*g_before_rename)(int) = nullptr;

// The journal's name stands for the whole set, whatever the mix is called.
constexpr const char* kJournalName = "sonbus-placement";
constexpr const char* kJournalTail = "journal";
constexpr const char* kBackupTail = "old";
constexpr const char* kJournalHead = "sonbus placement 1\n";
constexpr const char* kPlacedLine = "placed\n";

std::string BaseOfPath(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// Where the earlier file of p.target is kept while its set is placed.
std::string BackupOf(const Placement& p, const TemporaryOwner& owner) {
  return FolderOfPath(p.target) + "/" + OwnedPrefix(BaseOfPath(p.target), owner) + kBackupTail;
}

bool WriteText(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

// A string as "LENGTH:BYTES", so that no byte of a name needs quoting.
std::string Field(const std::string& s) { return std::to_string(s.size()) + ":" + s + " "; }

// A file beside the journal is named by its name alone, so that the
// journal still holds when the folder is moved or reached by another path;
// any other by its absolute path.
std::string JournalPath(const std::string& path, const std::string& folder) {
  return FolderOfPath(path) == folder ? BaseOfPath(path) : Absolute(path);
}

// A path read from the journal in folder, as this process reaches it.
std::string FromJournal(const std::string& path, const std::string& folder) {
  if (path.find('/') != std::string::npos || folder == ".") return path;
  return folder + "/" + path;
}

std::string JournalText(const std::vector<Placement>& set, const std::string& folder) {
  std::string text = kJournalHead;
  for (const Placement& p : set)
    text += Field(JournalPath(p.target, folder)) + Field(JournalPath(p.temp, folder)) +
            (p.had_old ? "1 " : "0 ") + std::to_string(static_cast<unsigned long long>(p.old_ino)) +
            " " + std::to_string(static_cast<unsigned long long>(p.new_ino)) + "\n";
  return text;
}

bool ReadField(const std::string& text, std::size_t& at, std::string& out) {
  const std::size_t colon = text.find(':', at);
  if (colon == std::string::npos || colon == at || colon - at > 9) return false;
  for (std::size_t i = at; i < colon; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  const std::size_t n = std::stoul(text.substr(at, colon - at));
  if (colon + 1 + n + 1 > text.size() || text[colon + 1 + n] != ' ') return false;
  out = text.substr(colon + 1, n);
  at = colon + 1 + n + 1;
  return true;
}

// The set a journal lists and whether it was placed whole; false when the
// text is not a journal of ours.
bool ParseJournal(const std::string& text, std::vector<Placement>& set, bool& placed) {
  const std::string head = kJournalHead;
  if (text.compare(0, head.size(), head) != 0) return false;
  std::size_t at = head.size();
  placed = false;
  while (at < text.size()) {
    if (text.compare(at, std::string::npos, kPlacedLine) == 0) return placed = true;
    Placement p;
    unsigned long long had = 0, old_ino = 0, new_ino = 0;
    int used = 0;
    if (!ReadField(text, at, p.target) || !ReadField(text, at, p.temp) ||
        std::sscanf(text.c_str() + at, "%llu %llu %llu\n%n", &had, &old_ino, &new_ino, &used) !=
            3 ||
        used == 0)
      return false;
    at += static_cast<std::size_t>(used);
    p.had_old = had != 0;
    p.old_ino = static_cast<ino_t>(old_ino);
    p.new_ino = static_cast<ino_t>(new_ino);
    set.push_back(p);
  }
  return true;
}

int SyncFolders(const std::vector<Placement>& set, const std::string& also) {
  std::set<std::string> folders;
  if (!also.empty()) folders.insert(also);
  for (const Placement& p : set) folders.insert(FolderOfPath(p.target));
  int first = 0;
  for (const std::string& f : folders) {
    const int err = SyncFolder(f);
    if (first == 0) first = err;
  }
  return first;
}

// Notes what stands at each target now: an earlier file or nothing.
void NoteEarlierFiles(std::vector<Placement>& set) {
  for (Placement& p : set) {
    struct stat st;
    p.had_old = ::lstat(p.target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    p.old_ino = p.had_old ? st.st_ino : 0;
  }
}

// Keeps the earlier file of p aside: a second name for it (its own name
// stays), or, where the file system has no hard links, the file moved.
bool KeepAside(const Placement& p, const std::string& backup, std::string& error) {
  if (!p.had_old) return true;
  if (::link(p.target.c_str(), backup.c_str()) == 0) return true;
  if (errno != EEXIST && ::rename(p.target.c_str(), backup.c_str()) == 0) return true;
  error = "cannot keep the earlier " + p.target +
          " aside while the new files are placed: " + std::strerror(errno);
  return false;
}

// What putting back one file of an interrupted set did.
enum class Undone { Nothing, PutBack, Removed, Failed };

// Puts back what stood at p.target before its set was placed: the earlier
// file, or no file when there was none. Only the files of the set are
// touched: a target that holds neither the earlier nor the new file is
// left, and says so.
Undone PutBack(const Placement& p, const std::string& backup, std::string& why) {
  struct stat t, b;
  const bool target_there = ::lstat(p.target.c_str(), &t) == 0;
  if (!p.had_old) {
    if (!target_there || t.st_ino != p.new_ino) return Undone::Nothing;
    if (::unlink(p.target.c_str()) == 0) return Undone::Removed;
    why = "cannot remove " + p.target + ": " + std::strerror(errno);
    return Undone::Failed;
  }
  const bool backup_there =
      ::lstat(backup.c_str(), &b) == 0 && S_ISREG(b.st_mode) && b.st_ino == p.old_ino;
  if (target_there && t.st_ino == p.old_ino) {
    if (backup_there) ::unlink(backup.c_str());
    return Undone::Nothing;
  }
  if (!backup_there) {
    why = "the earlier " + p.target + " is gone";
    return Undone::Failed;
  }
  if (target_there && t.st_ino != p.new_ino) {
    why = p.target + " was replaced meanwhile; the earlier file is kept as " + backup;
    return Undone::Failed;
  }
  if (::rename(backup.c_str(), p.target.c_str()) == 0) return Undone::PutBack;
  why = "cannot put back " + p.target + " (kept as " + backup + "): " + std::strerror(errno);
  return Undone::Failed;
}

// Puts the earlier set back; a description of what was done and what
// could not be, for a message (only what could not be: failures_only).
std::string PutBackAll(const std::vector<Placement>& set, const TemporaryOwner& owner,
                       bool failures_only = false) {
  std::string put_back, removed, failed;
  auto add = [](std::string& list, const std::string& item) {
    list += (list.empty() ? "" : ", ") + item;
  };
  for (const Placement& p : set) {
    std::string why;
    switch (PutBack(p, BackupOf(p, owner), why)) {
      case Undone::PutBack:
        add(put_back, p.target);
        break;
      case Undone::Removed:
        add(removed, p.target);
        break;
      case Undone::Failed:
        add(failed, why);
        break;
      case Undone::Nothing:
        break;
    }
  }
  std::string text;
  if (failures_only) return failed;
  if (!put_back.empty()) text += "put back the earlier " + put_back;
  if (!removed.empty()) text += (text.empty() ? "" : "; ") + ("removed the new " + removed);
  if (!failed.empty()) text += (text.empty() ? "" : "; ") + failed;
  return text;
}

void DropBackups(const std::vector<Placement>& set, const TemporaryOwner& owner) {
  for (const Placement& p : set) {
    struct stat b;
    const std::string backup = BackupOf(p, owner);
    if (p.had_old && ::lstat(backup.c_str(), &b) == 0 && S_ISREG(b.st_mode) &&
        b.st_ino == p.old_ino)
      ::unlink(backup.c_str());
  }
}

bool PlaceOne(Placement& p, std::string& error) {
  if (::rename(p.temp.c_str(), p.target.c_str()) != 0) {
    error = "cannot rename the finished mix to " + p.target + ": " + std::strerror(errno);
    return false;
  }
  const int err = SyncFolder(FolderOfPath(p.target));
  if (err != 0) {
    error = "the mix " + p.target + " is in place but may not be on the disk yet (" +
            std::strerror(err) + ")";
    return false;
  }
  return true;
}

// Writes the journal of set beside the mix: whole under its name or not
// there at all (a temporary, synced and renamed); its path, or "".
std::string StartJournal(const std::vector<Placement>& set, const std::string& folder,
                         std::string& error) {
  const std::string path =
      folder + "/" + OwnedPrefix(kJournalName, OwnTemporaryOwner()) + kJournalTail;
  std::string temp = folder + "/" + TemporaryTemplate(kJournalName);
  const int fd = ::mkstemp(&temp[0]);
  bool ok = fd >= 0 && ::fchmod(fd, 0644) == 0 && WriteText(fd, JournalText(set, folder));
  const int err = errno;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    error = "cannot write the list of the files to place in " + folder + ": " +
            std::strerror(err != 0 ? err : errno);
    if (fd >= 0) ::unlink(temp.c_str());
    return "";
  }
  return path;
}

// Renames the temporaries in order; false (error set) at the first that fails.
bool RenameAll(const std::vector<Placement>& set, std::string& error) {
  for (std::size_t i = 0; i < set.size(); ++i) {
    const bool go = g_before_rename == nullptr || g_before_rename(static_cast<int>(i));
    if (!go) errno = EIO;
    if (!go || ::rename(set[i].temp.c_str(), set[i].target.c_str()) != 0) {
      error = "cannot rename the finished mix to " + set[i].target + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool MarkPlaced(const std::string& journal) {
  const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = WriteText(fd, kPlacedLine);
  ::close(fd);
  return ok;
}

bool ReadSmallFile(int dirfd, const char* name, std::string& text) {
  const int fd = ::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20);
  char chunk[4096];
  ssize_t n;
  while (ok && (n = ::read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return ok;
}

// Rolls one journal of a process that is gone back (or forward) and
// removes it; a line for the user, or "".
std::string FinishJournal(int dirfd, const std::string& folder, const std::string& entry,
                          const TemporaryOwner& owner) {
  std::string text;
  std::vector<Placement> set;
  bool placed = false;
  if (!ReadSmallFile(dirfd, entry.c_str(), text) || !ParseJournal(text, set, placed)) return "";
  for (Placement& p : set) {
    p.target = FromJournal(p.target, folder);
    p.temp = FromJournal(p.temp, folder);
  }
  std::string done;
  if (placed) {
    DropBackups(set, owner);
  } else {
    done = PutBackAll(set, owner);
    for (const Placement& p : set) {
      struct stat st;
      if (::lstat(p.temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == p.new_ino)
        ::unlink(p.temp.c_str());
    }
    SyncFolders(set, "");
  }
  ::fsync(dirfd);
  ::unlinkat(dirfd, entry.c_str(), 0);
  if (done.empty()) return "";
  return "an earlier render (process " + std::to_string(owner.pid) +
         ") was ended while it placed its files: " + done;
}

}  // namespace

void SetPlacementHookForTesting(bool (*before_rename)(int index)) {
  g_before_rename = before_rename;
}

bool PlaceAll(std::vector<Placement>& set, const std::string& journal_folder, std::string& error) {
  if (set.size() == 1) return PlaceOne(set[0], error);
  NoteEarlierFiles(set);
  const std::string journal = StartJournal(set, journal_folder, error);
  if (journal.empty()) return false;
  const TemporaryOwner own = OwnTemporaryOwner();
  bool ok = true;
  for (const Placement& p : set) ok = ok && KeepAside(p, BackupOf(p, own), error);
  if (ok) {
    const int err = SyncFolders(set, journal_folder);
    if (err != 0) error = "cannot sync the folder of the mix: " + std::string(std::strerror(err));
    ok = err == 0;
  }
  ok = ok && RenameAll(set, error);
  if (!ok) {
    const std::string undone = PutBackAll(set, own, true);
    if (!undone.empty()) error += "; " + undone;
    SyncFolders(set, journal_folder);
    ::unlink(journal.c_str());
    return false;
  }
  const int err = SyncFolders(set, journal_folder);
  MarkPlaced(journal);
  if (g_before_rename != nullptr) g_before_rename(static_cast<int>(set.size()));
  DropBackups(set, own);
  ::unlink(journal.c_str());
  if (err != 0) {
    error = "the mix and its stems are in place but may not be on the disk yet (" +
            std::string(std::strerror(err)) + ")";
    return false;
  }
  return true;
}

void FinishInterruptedPlacements(const std::string& folder, std::vector<std::string>& reports) {
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return;
  DIR* dir = ::fdopendir(dirfd);
  if (dir == nullptr) {
    ::close(dirfd);
    return;
  }
  std::vector<std::pair<std::string, TemporaryOwner>> journals;
  while (const dirent* e = ::readdir(dir)) {
    TemporaryOwner owner;
    std::string tail;
    if (ParseOwnedName(e->d_name, kJournalName, owner, tail) && tail == kJournalTail &&
        !TemporaryOwnerAlive(owner))
      journals.emplace_back(e->d_name, owner);
  }
  // a journal still being written when its render was killed
  RemoveStaleTemporaries(folder, kJournalName);
  for (const auto& [entry, owner] : journals) {
    const std::string line = FinishJournal(dirfd, folder, entry, owner);
    if (!line.empty()) reports.push_back(line);
  }
  ::closedir(dir);
}

}  // namespace sonbus
