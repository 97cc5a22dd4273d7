// Whole-file reading and atomic replacement of the project files.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/temporaries.h"

namespace {

FileFault g_fault = FileFault::NoFault;
std::vector<std::string>* g_record = nullptr;

// Notes one system call of a store for the tests that check their order.
void Record(const std::string& call) {
  if (g_record != nullptr) g_record->push_back(call);
}

std::string Reason(int err) { return std::strerror(err); }

std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The folder as the user knows it: absolute where it can be resolved.
std::string ShownFolder(const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return folder;
  std::string shown = resolved;
  std::free(resolved);
  return shown;
}

// Follows a chain of symbolic links to the file they finally name, which
// need not exist yet. Gives false (errno set) for a loop or an unreadable
// link.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) >= target.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (next.empty()) {
      errno = ENOENT;
      return false;
    }
    // A relative link is relative to the folder that holds the link.
    if (next[0] != '/' && path.find('/') != std::string::npos)
      next = FolderOfPath(path) + "/" + next;
    path = next;
  }
  errno = ELOOP;
  return false;
}

bool WriteAll(int fd, const char* data, std::size_t size, int& err) {
  std::size_t done = 0;
  if (g_fault == FileFault::WriteFailsHalfway) size /= 2;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  Record("write");
  if (g_fault == FileFault::WriteFailsHalfway) {
    err = ENOSPC;
    return false;
  }
  return true;
}

int SyncFile(int fd, const char* what) {
  if (g_fault == FileFault::SyncFails) return EIO;
  if (::fsync(fd) != 0) return errno;
  Record(what);
  return 0;
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (::fsync(fd) != 0 && errno != EINVAL) err = errno;
  ::close(fd);
  if (err == 0) Record("fsync folder " + folder);
  return err;
}

void SetFileFaultForTesting(FileFault fault) { g_fault = fault; }

void RecordFileCallsForTesting(std::vector<std::string>* record) { g_record = record; }

bool ProjectFileRefused(const char* path, std::string& message) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;  // missing: each command has its answer
  const std::string name = BaseOf(path);
  if (!S_ISREG(st.st_mode)) {
    message = name + " is not a regular file";
    return true;
  }
  if (st.st_size > kLargestProjectFile) {
    message = name + " is larger than 64 MiB";
    return true;
  }
  return false;
}

bool ReadWholeFile(const char* path, std::string& text, std::string& error) {
  // Non-blocking, so that a named pipe cannot stall the program in open;
  // only a regular file of a sane size is read.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  if (g_fault == FileFault::ReadFails) {
    ::close(fd);
    error = Reason(EIO);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = Reason(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "it is not a regular file";
    return false;
  }
  if (st.st_size > kLargestProjectFile) {
    ::close(fd);
    error = "it is larger than 64 MiB";
    return false;
  }
  std::string result;
  result.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Reason(errno);
      ::close(fd);
      return false;
    }
    result.append(chunk, static_cast<std::size_t>(n));
    if (result.size() > static_cast<std::size_t>(kLargestProjectFile)) {
      // It grew while being read.
      ::close(fd);
      error = "it is larger than 64 MiB";
      return false;
    }
  }
  ::close(fd);
  text.swap(result);
  return true;
}

namespace {

// Gives the temporary file fd the old file's owner, group and permissions
// (exists) or the usual ones of a new file; false with err set when the
// permissions cannot be set.
bool KeepOwnerAndMode(int fd, bool exists, const struct stat& old_st, int& err) {
  // The old file's owner and group where this process may give them (root
  // may give both, an owner its own file's group); a new file is ours.
  if (exists) {
    if (::fchown(fd, old_st.st_uid, old_st.st_gid) != 0) {
      if (::fchown(fd, static_cast<uid_t>(-1), old_st.st_gid) != 0) {
        // Neither may be set: the file becomes ours, as any new file would.
      }
    }
  }
  mode_t mode = 0;
  if (exists) {
    mode = old_st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    err = errno;
    return false;
  }
  return true;
}

// Writes text to the open temporary fd, with the old file's owner and mode,
// syncs and closes it; false with err set on any failure (fd is closed
// either way).
bool FillTemporary(int fd, const std::string& text, bool exists, const struct stat& old_st,
                   int& err) {
  bool ok = WriteAll(fd, text.data(), text.size(), err);
  if (ok) ok = KeepOwnerAndMode(fd, exists, old_st, err);
  // The text is on the disk before the name points at it: a power cut
  // after the rename cannot leave an empty or cut file.
  if (ok) {
    err = SyncFile(fd, "fsync file");
    ok = err == 0;
  }
  if (::close(fd) != 0 && ok) {
    err = errno;
    ok = false;
  }
  return ok;
}

// Puts the filled temporary tmp in target's place; false with err set.
bool RenameIntoPlace(const std::string& tmp, const std::string& target, int& err) {
  if (g_fault == FileFault::RenameFails) {
    err = EXDEV;
    return false;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    return false;
  }
  Record("rename");
  return true;
}

}  // namespace

bool WriteFileAtomically(const char* path, const std::string& text, std::string& error) {
  // A project file that is a symbolic link is replaced where the link
  // points, so the link itself survives the store; a dangling link gets its
  // target created.
  std::string target = path;
  if (!FollowLinks(target)) {
    error = Reason(errno);
    return false;
  }
  struct stat old_st;
  const bool exists = ::stat(target.c_str(), &old_st) == 0;
  if (exists && !S_ISREG(old_st.st_mode)) {
    error = "it is not a regular file";
    return false;
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    error = Reason(errno);
    return false;
  }

  const std::string folder = FolderOfPath(target);
  // What a killed store of this file left behind goes first; the new
  // temporary is named after this process, so that it can be told too.
  RemoveStaleTemporaries(folder, BaseOf(target));
  std::string tmp = folder + "/" + TemporaryTemplate(BaseOf(target));
  int fd = -1;
  if (g_fault == FileFault::OpenFails) {
    errno = EACCES;
  } else {
    fd = ::mkstemp(&tmp[0]);
  }
  if (fd < 0) {
    const int err = errno;
    error = "the folder " + ShownFolder(folder) + " does not allow new files (" + Reason(err) + ")";
    return false;
  }

  int err = 0;
  if (!FillTemporary(fd, text, exists, old_st, err) || !RenameIntoPlace(tmp, target, err)) {
    ::unlink(tmp.c_str());
    error = Reason(err);
    return false;
  }
  // The file holds what this program wrote, whatever the sync says.
  NoteFileAsSeen(target.c_str(), text);
  err = SyncFolder(folder);
  if (err != 0) {
    error = "the new file may not be on the disk yet (" + Reason(err) + ")";
    return false;
  }
  return true;
}

std::string ExpandHomePath(const std::string& path) {
  if (path != "~" && path.compare(0, 2, "~/") != 0) return path;
  std::string home;
  if (const char* env = std::getenv("HOME")) home = env;
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid())) {
      if (pw->pw_dir != nullptr) home = pw->pw_dir;
    }
  }
  if (home.empty()) return path;
  return home + path.substr(1);
}

std::string RecallWarning;

void BadNumbers::Add(const std::string& where, std::size_t at, const std::string& kept) {
  if (count == 0 || at < first_at) {
    first = where;
    first_at = at;
    first_kept = kept;
  }
  if (!kept.empty()) any_kept = true;
  ++count;
}

std::string DescribeBadNumbers(const char* file, const BadNumbers& bad) {
  if (bad.count == 0) return std::string();
  std::string out = file;
  // "read as 0" is said of them all only when it is true of them all
  const char* all_zero = bad.any_kept ? "" : " and read as 0";
  if (bad.count == 1) {
    out += std::string(": 1 value was not a number") + all_zero + ": ";
  } else {
    out += ": " + std::to_string(bad.count) + " values were not numbers" + all_zero + "; first: ";
  }
  out += bad.first;
  if (bad.any_kept) out += bad.first_kept.empty() ? "; read as 0" : "; kept " + bad.first_kept;
  return out;
}

bool RoundsToFloat(double v, float& out) {
  // Half a unit in the last place above the largest float: anything below
  // rounds to it, anything from here on to infinity.
  static const double kBeyondFloat = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (!(std::fabs(v) < kBeyondFloat)) return false;  // NaN fails too
  if (v > FLT_MAX) {
    out = FLT_MAX;
  } else if (v < -FLT_MAX) {
    out = -FLT_MAX;
  } else {
    out = static_cast<float>(v);
  }
  return true;
}

bool StartsWithWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool StartsWithNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool HasWindowsLineEndings(std::string_view text) {
  // The last of a run of carriage returns stands before the line feed.
  for (std::size_t at = text.find('\r'); at != std::string_view::npos;
       at = text.find('\r', at + 1)) {
    if (at + 1 == text.size() || text[at + 1] == '\n') return true;
  }
  return false;
}

std::string WithUnixLineEndings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find('\r'); at != std::string_view::npos;) {
    // A run of them ("\r\r\n" from a file converted twice) goes whole, so
    // that the text has none left before a line feed.
    std::size_t run_end = at;
    while (run_end < text.size() && text[run_end] == '\r') ++run_end;
    if (run_end == text.size() || text[run_end] == '\n') {
      out.append(text, from, at - from);
      from = run_end;
    }
    at = text.find('\r', run_end);
  }
  out.append(text, from, std::string_view::npos);
  return out;
}

const std::string& ReadableText(const std::string& text, std::string& scratch) {
  if (!HasWindowsLineEndings(text)) return text;
  scratch = WithUnixLineEndings(text);
  return scratch;
}

std::string DescribeWindowsLineEndings(const char* file) {
  return std::string(file) + " had Windows line endings (CR LF); the next store writes LF";
}

std::string JoinWarnings(const std::vector<std::string>& warnings) {
  std::string out;
  for (const std::string& w : warnings) {
    if (w.empty()) continue;
    if (!out.empty()) out += "; ";
    out += w;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Files seen: the guard before replacing a file someone else wrote
// ---------------------------------------------------------------------------

namespace {

struct SeenFile {
  FileStamp stamp;
  std::uint64_t hash = 0;
  bool has_kept = false;  // KeepWithSeenFile
  std::string kept;
};

// A file the user chose to overwrite, as it was when asked.
struct Approval {
  FileStamp stamp;
  std::uint64_t hash = 0;
};

std::map<std::string, SeenFile> g_seen;
std::map<std::string, Approval> g_approved;
OverwriteQuestion g_overwrite_question = nullptr;
bool g_store_abandoned = false;

// Mixes a 64-bit word into a lane: every bit of the word reaches every bit
// of the lane.
inline std::uint64_t MixWord(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * 0x9e3779b97f4a7c15ull;
  return h ^ (h >> 29);
}

// A 64-bit hash of the bytes (never stored: it only tells this session's
// copies apart). Four lanes of eight bytes take 32 bytes a step, side by
// side, so a project file of megabytes hashes in a fraction of a
// millisecond; the bytes left over and the length close it.
std::uint64_t BytesHash(const std::string& bytes) {
  std::uint64_t lane[4] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull,
                           0x082efa98ec4e6c89ull};
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + i + 8 * k, 8);
      lane[k] = MixWord(lane[k], w);
    }
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the rest
  for (; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= 1099511628211ull;
  }
  for (std::uint64_t l : lane) h = MixWord(h, l);
  return MixWord(h, n);
}

// The key of a file: the folder that holds it, known by its device and
// inode rather than by its name, and the file's name in it. A folder
// renamed (or moved) while open keeps its files' records; another folder
// by the old name is another folder. Links are followed to the file
// itself, so that a project file that is a link and the target the store
// writes are one file.
std::string SeenKey(const char* path) {
  std::string target = path;
  if (!FollowLinks(target)) target = path;
  struct stat st;
  const std::string folder = FolderOfPath(target);
  if (::stat(folder.c_str(), &st) != 0) return "?" + target;
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino)) + "/" + BaseOf(target);
}

long long Nanoseconds(const struct timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.size = static_cast<long long>(st.st_size);
  stamp.mtime_ns = Nanoseconds(st.st_mtim);
  stamp.ctime_ns = Nanoseconds(st.st_ctim);
  stamp.inode = static_cast<unsigned long long>(st.st_ino);
  return stamp;
}

// The last part of a path, for messages.
std::string FileName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string ChangedReason(const std::string& name) {
  return name + " was changed by another program since it was last recalled or stored";
}

}  // namespace

std::uint64_t FileBytesHash(const std::string& bytes) { return BytesHash(bytes); }

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns &&
         a.inode == b.inode;
}

DiskChange CompareWithSeen(const FileStamp& seen, std::uint64_t seen_hash, const FileStamp& now,
                           const std::string* bytes) {
  if (SameStamp(seen, now)) return DiskChange::Unchanged;
  // Its size or one of its times moved (the change time cannot be set back
  // by any tool): only its bytes tell whether anything was lost.
  // (a size below zero is not known: the bytes decide)
  const bool size_known = seen.size >= 0;
  if (size_known && now.size != seen.size) return DiskChange::Changed;
  if (bytes == nullptr) return DiskChange::NeedsBytes;
  if ((!size_known || static_cast<long long>(bytes->size()) == seen.size) &&
      BytesHash(*bytes) == seen_hash) {
    return DiskChange::Touched;
  }
  return DiskChange::Changed;
}

void NoteFileAsSeen(const char* path, const std::string& bytes) {
  const std::string key = SeenKey(path);
  g_approved.erase(key);
  struct stat st;
  if (::stat(path, &st) != 0) {
    g_seen.erase(key);
    return;
  }
  SeenFile& seen = g_seen[key];
  seen.stamp = StampOf(st);
  seen.hash = BytesHash(bytes);
  seen.has_kept = false;
  seen.kept.clear();
}

bool SeenFileHash(const char* path, std::uint64_t& hash) {
  auto it = g_seen.find(SeenKey(path));
  if (it == g_seen.end()) return false;
  hash = it->second.hash;
  return true;
}

void NoteFileSeenAsHash(const char* path, std::uint64_t hash) {
  const std::string key = SeenKey(path);
  g_approved.erase(key);
  SeenFile& seen = g_seen[key];
  // no file has a negative size: the stamp never matches, the bytes decide
  seen.stamp = FileStamp{};
  seen.stamp.size = -1;
  seen.hash = hash;
  seen.has_kept = false;
  seen.kept.clear();
}

void ForgetSeenFile(const char* path) {
  const std::string key = SeenKey(path);
  g_seen.erase(key);
  g_approved.erase(key);
}

void ForgetSeenFiles() {
  g_seen.clear();
  g_approved.clear();
}

bool FileWasSeen(const char* path) { return g_seen.count(SeenKey(path)) != 0; }

void KeepWithSeenFile(const char* path, std::string text) {
  auto it = g_seen.find(SeenKey(path));
  if (it == g_seen.end()) return;
  it->second.kept = std::move(text);
  it->second.has_kept = true;
}

bool KeptWithSeenFile(const char* path, const std::string& bytes, std::string& text) {
  auto it = g_seen.find(SeenKey(path));
  if (it == g_seen.end() || !it->second.has_kept) return false;
  const SeenFile& seen = it->second;
  if (seen.stamp.size != static_cast<long long>(bytes.size()) || seen.hash != BytesHash(bytes))
    return false;
  text = seen.kept;
  return true;
}

std::string ChangedSinceSeen(const char* path, const std::string* old_bytes) {
  struct stat st;
  if (::stat(path, &st) != 0) return "";  // nothing there to lose
  const std::string name = FileName(path);
  auto it = g_seen.find(SeenKey(path));
  if (it == g_seen.end()) return name + " exists but was never recalled";
  SeenFile& seen = it->second;
  const FileStamp now = StampOf(st);
  DiskChange change = CompareWithSeen(seen.stamp, seen.hash, now, old_bytes);
  if (change == DiskChange::NeedsBytes) {
    std::string bytes;
    std::string error;
    if (!S_ISREG(st.st_mode) || !ReadWholeFile(path, bytes, error)) return ChangedReason(name);
    change = CompareWithSeen(seen.stamp, seen.hash, now, &bytes);
  }
  switch (change) {
    case DiskChange::Unchanged:
      return "";
    case DiskChange::Touched:
      seen.stamp = now;  // touched, not changed
      return "";
    default:
      return ChangedReason(name);
  }
}

std::string StoreRefusal(const char* path, bool reads_old_file) {
  std::string message;
  if (ProjectFileRefused(path, message)) return message;
  std::string target = path;
  if (!FollowLinks(target)) return FileName(path) + " cannot be followed (" + Reason(errno) + ")";
  // The new text goes into a new file beside the old one first.
  const std::string folder = FolderOfPath(target);
  if (::access(folder.c_str(), W_OK) != 0) {
    return "the folder " + ShownFolder(folder) + " does not allow new files (" + Reason(errno) +
           ")";
  }
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return "";
  if (::access(target.c_str(), W_OK) != 0) {
    return FileName(path) + " may not be written (" + Reason(errno) + ")";
  }
  if (reads_old_file) {
    // Its foreign lines are carried over: a file that cannot be opened would
    // lose them. (Opening is enough to know; the store reads it then.)
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return FileName(path) + " cannot be read (" + Reason(errno) + ")";
    ::close(fd);
  }
  return "";
}

void SetOverwriteQuestion(OverwriteQuestion question) { g_overwrite_question = question; }

namespace {

// True when the user chose to overwrite the file at key as it is now.
bool Approved(const std::string& key, const char* path, const std::string* old_bytes) {
  auto it = g_approved.find(key);
  struct stat st;
  if (it == g_approved.end() || ::stat(path, &st) != 0) return false;
  if (!SameStamp(it->second.stamp, StampOf(st))) return false;
  return old_bytes == nullptr || BytesHash(*old_bytes) == it->second.hash;
}

// Remembers that the user chose to overwrite the file at path as it is now.
void Approve(const std::string& key, const char* path, const std::string* old_bytes) {
  struct stat st;
  if (::stat(path, &st) != 0) return;
  Approval& a = g_approved[key];
  a.stamp = StampOf(st);
  std::string bytes;
  std::string error;
  if (old_bytes == nullptr && ReadWholeFile(path, bytes, error)) old_bytes = &bytes;
  a.hash = old_bytes ? BytesHash(*old_bytes) : 0;
}

}  // namespace

OverwriteAnswer AskBeforeReplacing(const char* path, const std::string* old_bytes,
                                   std::string* why_out) {
  if (g_overwrite_question == nullptr) return OverwriteAnswer::Overwrite;
  const std::string key = SeenKey(path);
  // Asked already by the command that runs this store (Store All asks about
  // every file before it writes any), and the file is as it was then.
  if (Approved(key, path, old_bytes)) return OverwriteAnswer::Overwrite;
  const std::string why = ChangedSinceSeen(path, old_bytes);
  if (why_out) *why_out = why;
  if (why.empty()) return OverwriteAnswer::Overwrite;
  const OverwriteAnswer answer = g_overwrite_question(FileName(path).c_str(), why);
  if (answer != OverwriteAnswer::Overwrite) {
    g_store_abandoned = true;
  } else {
    Approve(key, path, old_bytes);
  }
  return answer;
}

void ForgetStoreApprovals() { g_approved.clear(); }

bool TakeStoreAbandoned() {
  const bool abandoned = g_store_abandoned;
  g_store_abandoned = false;
  return abandoned;
}

bool HoldBackStore(OverwriteAnswer answer, const std::string& why, void (*recall)(),
                   const char* file) {
  if (answer == OverwriteAnswer::RecallFirst && recall) {
    recall();
    ReportStatus("Recalled %s as it is on disk; not stored", file);
  } else {
    ReportStatus("Not stored: %s", why.c_str());
  }
  return false;
}

std::string ExistingHomeFolder() {
  std::string home;
  if (const char* env = std::getenv("HOME")) home = env;
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid())) {
      if (pw->pw_dir != nullptr) home = pw->pw_dir;
    }
  }
  struct stat st;
  if (home.empty() || home[0] != '/' || ::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::string();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

std::string UserBaseFolder(const char* variable, const char* under_home) {
  // The base directory rules: a relative value is to be ignored.
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const std::string home = ExistingHomeFolder();
  if (home.empty()) return std::string();
  return (home == "/" ? std::string() : home) + "/" + under_home;
}
