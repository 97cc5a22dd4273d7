// The slots of the recovery copies of one project folder: which one an
// editor takes, held by a lock on a file beside the copy.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recovery/recovery.h"

namespace {

// Makes folder and the folders above it that are missing, private to the
// user; true when folder is a folder now (a link to one counts).
bool MakeStateFolder(const std::string& folder, std::string& error) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  return true;
}

void AddNote(std::string& notes, const std::string& note) {
  if (!notes.empty()) notes += "; ";
  notes += note;
}

// The process id in the name of a temporary that WriteRecoveryCopy made for
// a copy named base (".<base>.<pid>.XXXXXX"); 0 when name is none.
long TemporaryOwner(const std::string& name, const std::string& base) {
  const std::string prefix = "." + base + ".";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const char* digits = name.c_str() + prefix.size();
  char* end = nullptr;
  const long pid = std::strtol(digits, &end, 10);
  if (end == digits || pid <= 0 || *end != '.' || std::strlen(end + 1) != 6) return 0;
  return pid;
}

// Deletes the temporaries of this folder's copies whose writer has ended
// (killed while it wrote); any other file is left alone.
void RemoveStaleTemporaries(const std::string& dir, const std::string& folder) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const struct dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    for (int slot = 0; slot < kRecoverySlots; ++slot) {
      const long pid = TemporaryOwner(name, RecoveryFileName(folder, slot));
      if (pid == 0) continue;
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        ::unlink((dir + "/" + name).c_str());
      break;
    }
  }
  ::closedir(d);
}

}  // namespace

bool RecoveryKeeper::Lock(int slot, std::string& notes) {
  const std::string path = dir_ + "/" + RecoveryFileName(folder_, slot);
  const std::string lock = path + ".lock";
  const int fd =
      ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    AddNote(notes, "cannot use " + lock + ": " + std::strerror(errno));
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    AddNote(notes, lock + " is not a regular file");
    return false;
  }
  // Held by an editor that runs now: its slot, not ours.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lock_fd_ = fd;
  path_ = path;
  return true;
}

bool RecoveryKeeper::TakeSlot(Want want, RecoveryCopy* offer, std::string& notes) {
  for (int slot = 0; slot < kRecoverySlots; ++slot) {
    // Only the slot that is taken gets a lock file.
    struct stat st;
    const bool exists = ::lstat((dir_ + "/" + RecoveryFileName(folder_, slot)).c_str(), &st) == 0;
    if (exists != (want == Want::CopyOfFolder)) continue;
    if (!Lock(slot, notes)) continue;
    RecoveryCopy copy;
    std::string why;
    bool missing = false;
    const bool read = ReadRecoveryCopy(path_, copy, why, &missing);
    if (want == Want::NoFile && missing) return true;
    if (want == Want::CopyOfFolder && read && copy.folder == folder_) {
      if (offer != nullptr) *offer = std::move(copy);
      return true;
    }
    // A file this slot cannot use is reported once, by the search for a
    // copy; a copy of another folder whose name is the same is no fault.
    if (want == Want::CopyOfFolder && !read && !missing)
      AddNote(notes, "the recovery copy " + path_ + " cannot be used: " + why);
    Release();
  }
  return false;
}

bool RecoveryKeeper::Take(const std::string& state_dir, const std::string& folder,
                          RecoveryCopy* offer, bool* offered, std::string& notes,
                          std::string& error) {
  Release();
  notes.clear();
  if (offered != nullptr) *offered = false;
  if (state_dir.empty() || folder.empty()) {
    error = "no folder for it is known";
    return false;
  }
  if (!MakeStateFolder(state_dir, error)) return false;
  dir_ = state_dir;
  folder_ = folder;
  RemoveStaleTemporaries(dir_, folder_);
  if (TakeSlot(Want::CopyOfFolder, offer, notes)) {
    if (offered != nullptr) *offered = true;
    return true;
  }
  return TakeEmpty(error);
}

bool RecoveryKeeper::TakeEmpty(std::string& error) {
  Release();
  std::string notes;
  if (TakeSlot(Want::NoFile, nullptr, notes)) return true;
  error = "every place for a copy of this folder in " + dir_ + " is taken";
  if (!notes.empty()) error += " (" + notes + ")";
  return false;
}

bool RecoveryKeeper::Write(const RecoveryCopy& copy, std::string& error) {
  if (!Holding()) {
    error = "no place for the copy is held";
    return false;
  }
  return WriteRecoveryCopy(path_, copy, error);
}

void RecoveryKeeper::Remove() {
  if (Holding()) ::unlink(path_.c_str());
}

void RecoveryKeeper::Release() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  path_.clear();
}
