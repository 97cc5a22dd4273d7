// The recovery copy as a file: its name, its text, writing it atomically and
// reading it back with every check; composing it from the project and
// applying it to the project.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "document/document.h"
#include "model/model.h"
#include "recovery/recovery.h"
#include "settings/settings.h"

namespace {

// The trailing number is part of the text that ParseRecoveryText compares, so a changed number
// makes it refuse copies that carry this one.
const char kHeader[] = "Faderwerk recovery copy 1\n";
const char kProjectPrefs[] = "prefs.txt";
const char* const kProjectFiles[] = {"faders.txt", "prefs.txt", "tracks.txt"};

// FNV-1a with 64 bits. File names and checksums on the disk are built from it, so its result must
// stay the same from one run and one build to the next; another hash here would orphan the copies
// already kept.
std::uint64_t Fnv1a(const char* data, std::size_t size) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) {
    // Without the cast a byte above 0x7f could be negative where char is signed, and sign
    // extension would flip the upper bits of h too.
    h ^= static_cast<unsigned char>(data[i]);
    h *= 1099511628211ull;
  }
  return h;
}

// Leading zeros are kept, so the text is 16 digits for any value; ReadSeenRecord refuses a word of
// another length.
std::string Hex16(std::uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

// "<key> <length>\n<bytes>\n"
void AppendField(std::string& text, const char* key, const std::string& value) {
  text += key;
  text += ' ';
  // The length goes ahead of the bytes, so a value may hold newlines or even lines that look like
  // fields without confusing the reader.
  text += std::to_string(value.size());
  text += '\n';
  text += value;
  text += '\n';
}

// Reads "<key> <number>\n" at at; false when the line is not that.
bool ReadNumberLine(const std::string& text, std::size_t& at, const char* key, long long& value) {
  const std::size_t key_size = std::strlen(key);
  // compare throws when at lies past the end of text; the readers here leave at no further than
  // text.size(), which keeps this call valid.
  if (text.compare(at, key_size, key) != 0 || at + key_size >= text.size() ||
      text[at + key_size] != ' ')
    return false;
  std::size_t p = at + key_size + 1;
  long long v = 0;
  std::size_t digits = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    const int d = text[p] - '0';
    // Checked before multiplying, as signed overflow is undefined. With v at 922337203685477580 a
    // digit 7 gives exactly LLONG_MAX and passes; for a digit 8 the limit drops to
    // 922337203685477579 and the line is refused.
    if (v > (LLONG_MAX - d) / 10) return false;
    v = v * 10 + d;
    ++p;
    ++digits;
  }
  if (digits == 0 || p >= text.size() || text[p] != '\n') return false;
  // value and at change on success only, so a refused line leaves the caller's position where it
  // was.
  value = v;
  at = p + 1;
  return true;
}

// Reads a field AppendField wrote; false when its length does not fit.
bool ReadField(const std::string& text, std::size_t& at, const char* key, std::string& value) {
  long long size = 0;
  // On success at already stands behind the length line, so a failure further down leaves it
  // moved; a caller that wants to go on must put it back.
  if (!ReadNumberLine(text, at, key, size)) return false;
  const auto n = static_cast<unsigned long long>(size);
  // The length is compared with what is left instead of being added to at, so a huge one cannot
  // wrap around. With 10 bytes left, a length of 9 leaves room for the closing newline and 10 is
  // refused.
  if (n > text.size() - at || text.size() - at - n < 1 || text[at + n] != '\n') return false;
  value.assign(text, at, n);
  at += n + 1;
  return true;
}

long long NowNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Writes the whole text to fd; false with errno set.
bool WriteWhole(int fd, const std::string& text) {
  std::size_t done = 0;
  // write may take fewer bytes than asked for, so the loop goes on from where it stopped; a call
  // interrupted by a signal is repeated.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads all of fd (a regular file of at most kLargestRecoveryCopy bytes).
bool ReadOpenCopy(int fd, std::string& text, std::string& error) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "it is not a regular file";
    return false;
  }
  // Refused by its size before anything is read, so a huge file costs no memory.
  if (st.st_size > kLargestRecoveryCopy) {
    error = "it is larger than any copy the editor writes";
    return false;
  }
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    text.append(chunk.data(), static_cast<std::size_t>(n));
    // The file may grow after fstat looked at it, so the limit is checked again on the bytes that
    // really came.
    if (text.size() > static_cast<std::size_t>(kLargestRecoveryCopy)) {
      error = "it is larger than any copy the editor writes";
      return false;
    }
  }
}

}  // namespace

std::string RecoveryFolder() {
  const std::string base = UserBaseFolder("XDG_STATE_HOME", ".local/state");
  return base.empty() ? std::string() : base + "/faderwerk";
}

// The hash covers the whole path as given, so two folders with the same last part get different
// names; the readable tail is there for people.
std::string RecoveryFileName(const std::string& folder, int slot) {
  std::string tail = folder;
  while (tail.size() > 1 && tail.back() == '/') tail.pop_back();
  // With no slash in tail, rfind gives npos and adding 1 wraps to 0, which keeps the whole text.
  // For the folder "/" the tail is empty.
  tail = tail.substr(tail.rfind('/') + 1);
  // Counted in bytes: a cut through a multibyte character does no harm, since its bytes become "_"
  // below anyway.
  if (tail.size() > 40) tail.resize(40);
  for (char& c : tail) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) c = '_';
  }
  std::string name = Hex16(Fnv1a(folder.data(), folder.size())) + "-" + tail;
  // Slot 0 carries no number and slot 1 is named ".2", so people count from one.
  if (slot > 0) name += "." + std::to_string(slot + 1);
  return name + ".recovery";
}

// The project files in the order of the copy's seen record.
const char* const kSeenFiles[3] = {"faders.txt", "prefs.txt", "tracks.txt"};

// "<hash> <hash> <hash>", "-" for a file not seen; empty without a record.
std::string SeenRecordText(const RecoveryCopy& copy) {
  if (!copy.has_seen_record) return "";
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text += ' ';
    text += copy.seen[i] ? Hex16(copy.seen_hash[i]) : "-";
  }
  return text;
}

// Reads SeenRecordText's text into copy; false when it is not that.
bool ReadSeenRecord(const std::string& text, RecoveryCopy& copy) {
  if (text.empty()) return true;
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // The last word has no space after it; min turns npos into the end of the text.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    if (word != "-") {
      if (word.size() != 16 || word.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
      copy.seen[i] = true;
      copy.seen_hash[i] = std::strtoull(word.c_str(), nullptr, 16);
    }
    // The first two words must be followed by a space and the third must end the text: "- - -"
    // passes, "- -" and "- - - -" do not. This also keeps at within the text for the next find and
    // substr.
    if ((i < 2) != (end < text.size())) return false;
    at = end + 1;
  }
  // Set last, but seen and seen_hash may be partly filled when a later word fails, so the caller
  // has to drop the copy on false.
  copy.has_seen_record = true;
  return true;
}

// ParseRecoveryText reads the fields in exactly this order; a field added or moved here has to be
// matched there.
std::string RecoveryText(const RecoveryCopy& copy) {
  std::string text = kHeader;
  text.reserve(copy.faders.size() + copy.prefs.size() + copy.tracks.size() + 512);
  AppendField(text, "folder", copy.folder);
  text += "made " + std::to_string(copy.made_ns) + "\n";
  text += "pid " + std::to_string(copy.pid) + "\n";
  AppendField(text, "faders.txt", copy.faders);
  AppendField(text, "prefs.txt", copy.prefs);
  AppendField(text, "tracks.txt", copy.tracks);
  AppendField(text, "seen", SeenRecordText(copy));
  // The right side is worked out before the append, so the checksum covers everything up to but
  // not including the "check" line.
  text += "check " + Hex16(Fnv1a(text.data(), text.size())) + "\n";
  return text;
}

bool ParseRecoveryText(const std::string& text, RecoveryCopy& copy, std::string& error) {
  // Parsed into a local first, so the caller's copy stays untouched unless the whole text holds.
  RecoveryCopy read;
  std::size_t at = sizeof kHeader - 1;
  if (text.compare(0, at, kHeader) != 0) {
    error = "it is not a recovery copy";
    return false;
  }
  // The calls run left to right and stop at the first failure, each one starting where the one
  // before left at.
  if (!ReadField(text, at, "folder", read.folder) ||
      !ReadNumberLine(text, at, "made", read.made_ns) ||
      !ReadNumberLine(text, at, "pid", read.pid) ||
      !ReadField(text, at, "faders.txt", read.faders) ||
      !ReadField(text, at, "prefs.txt", read.prefs) ||
      !ReadField(text, at, "tracks.txt", read.tracks)) {
    error = "it is damaged (a part is missing or cut)";
    return false;
  }
  std::string seen;
  // Remembered because ReadField may move at past a length line and still fail.
  const std::size_t before_seen = at;
  if (ReadField(text, at, "seen", seen)) {
    if (!ReadSeenRecord(seen, read)) {
      error = "it is damaged (a part is missing or cut)";
      return false;
    }
  } else {
    at = before_seen;  // a copy written before the record was kept
  }
  const std::string check = "check " + Hex16(Fnv1a(text.data(), at)) + "\n";
  // Comparing through to the end of text also refuses bytes that follow the check line.
  if (text.compare(at, std::string::npos, check) != 0) {
    error = "it is damaged (its checksum does not match)";
    return false;
  }
  copy = std::move(read);
  return true;
}

bool WriteRecoveryCopy(const std::string& path, const RecoveryCopy& copy, std::string& error) {
  const std::string folder = FolderOfPath(path);
  // The temporary lies in the same folder because rename cannot cross file systems. TemporaryOwner
  // in recovery_keeper.cpp takes the process id out of this name to find leftovers, so the two
  // must change together.
  std::string tmp = folder + "/." + path.substr(path.rfind('/') + 1) + "." +
                    std::to_string(static_cast<long long>(::getpid())) + ".XXXXXX";
  // mkstemp makes the file private to the user: a copy holds the project.
  const int fd = ::mkstemp(&tmp[0]);
  if (fd < 0) {
    error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  // Synced before the rename; otherwise a power loss could leave the new name on a file whose
  // bytes never reached the disk, with the old copy gone.
  bool ok = WriteWhole(fd, RecoveryText(copy)) && ::fsync(fd) == 0;
  // Saved at once, since close and unlink may overwrite errno.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    error = "cannot write " + path + ": " + std::strerror(err);
    return false;
  }
  // Syncing the folder makes the rename itself last. A failure here is not reported, as the new
  // copy is already in place.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ReadRecoveryCopy(const std::string& path, RecoveryCopy& copy, std::string& error,
                      bool* missing) {
  if (missing != nullptr) *missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    // Other errors leave missing false, so RecoveryKeeper does not take a slot for empty when its
    // file merely could not be opened.
    if (err == ENOENT && missing != nullptr) *missing = true;
    error = err == ELOOP ? "it is a symbolic link" : std::strerror(err);
    return false;
  }
  std::string text;
  const bool read = ReadOpenCopy(fd, text, error);
  ::close(fd);
  return read && ParseRecoveryText(text, copy, error);
}

bool RecoveryCopyIsNewer(long long made_ns, const std::string& folder) {
  for (const char* name : kProjectFiles) {
    struct stat st;
    if (::stat((folder + "/" + name).c_str(), &st) != 0) continue;
    const long long changed =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    // Equal times count as not newer, so a file changed in the same instant keeps the copy from
    // being offered.
    if (changed >= made_ns) return false;
  }
  return true;
}

std::string RecoveryTimeText(long long made_ns) {
  const std::time_t seconds = static_cast<std::time_t>(made_ns / 1000000000LL);
  struct tm local;
  if (::localtime_r(&seconds, &local) == nullptr) return "an unknown time";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

RecoveryCopy ComposeRecoveryCopy(const std::string& folder) {
  RecoveryCopy copy;
  copy.folder = folder;
  // Taken before the texts are composed, so a project file changed meanwhile counts as later than
  // the copy.
  copy.made_ns = NowNs();
  copy.pid = static_cast<long long>(::getpid());
  copy.faders = ComposeMixDocument(reserve_fbuff);
  // The foreign lines of prefs.txt as the store would carry them over; a
  // file that cannot be read (or is no regular file) gives none.
  std::string old_prefs;
  std::string error;
  if (!ProjectFileRefused(kProjectPrefs, error) && !ReadWholeFile(kProjectPrefs, old_prefs, error))
    old_prefs.clear();
  // With old_prefs empty the text is composed from the project's own settings, so an unreadable
  // prefs.txt does not stop the copy.
  copy.prefs = ComposePreferencesText(old_prefs);
  copy.tracks = ComposeTracksText();
  copy.has_seen_record = true;
  for (int i = 0; i < 3; ++i) copy.seen[i] = SeenFileHash(kSeenFiles[i], copy.seen_hash[i]);
  return copy;
}

// Undo is left to the caller: AskAboutCopy names a history step before this call and sets a
// checkpoint after it, which makes the restore one step.
void ApplyRecoveryCopy(const RecoveryCopy& copy) {
  ApplyMixDocument(copy.faders);
  std::vector<std::string> limited;
  LimitRecalledTimeline(limited);
  ApplyTracksText(copy.tracks);
  ApplyPreferencesText(copy.prefs, nullptr, &limited);
  // The restored edits were made over the files as they were then: a file
  // another program changed since is asked about before a store replaces it.
  if (!copy.has_seen_record) return;
  for (int i = 0; i < 3; ++i) {
    if (copy.seen[i]) {
      NoteFileSeenAsHash(kSeenFiles[i], copy.seen_hash[i]);
    } else {
      // A file the copy's editor had not seen must not keep what this editor has noted about it
      // since its start.
      ForgetSeenFile(kSeenFiles[i]);
    }
  }
}
