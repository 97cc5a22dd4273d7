// Temporary files named after their owner, and the removal of those whose
// owner is gone.
#include "model/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr const char* kMarker = ".faderwerk-";
// The longest id and start time that may follow the marker ("-" and "."
// included), and the longest tail: NAME is cut so that they always fit.
constexpr std::size_t kLongestOwner = 10 + 1 + 20 + 1;
constexpr std::size_t kLongestTail = 7;
constexpr std::size_t kNameLimit = 255;

// The start time of process pid from /proc (clock ticks after boot), 0
// when it cannot be read.
unsigned long long StartTimeOf(long long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%lld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string text;
  char chunk[512];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 && text.size() < 8192)
    text.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  // The command name in parentheses may hold anything: the fields are
  // counted from the last closing parenthesis, which is field 2's end.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::size_t at = close + 1;
  for (int field = 3; field < 22; ++field) {
    at = text.find(' ', at + 1);
    if (at == std::string::npos) return 0;
  }
  unsigned long long start = 0;
  return std::sscanf(text.c_str() + at, " %llu", &start) == 1 ? start : 0;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= 20 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// mkstemp's six characters: letters and digits.
bool MkstempTail(const std::string& tail) {
  return tail.size() == 6 && std::all_of(tail.begin(), tail.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

std::string CutName(const std::string& name) {
  const std::size_t room = kNameLimit - 1 - std::strlen(kMarker) - kLongestOwner - kLongestTail;
  return name.substr(0, std::min(name.size(), room));
}

}  // namespace

TemporaryOwner OwnTemporaryOwner() {
  static const TemporaryOwner own = [] {
    TemporaryOwner o;
    o.pid = static_cast<long long>(::getpid());
    o.start = StartTimeOf(o.pid);
    return o;
  }();
  // A child made by fork is another process with the same memory.
  if (own.pid != static_cast<long long>(::getpid())) {
    TemporaryOwner o;
    o.pid = static_cast<long long>(::getpid());
    o.start = StartTimeOf(o.pid);
    return o;
  }
  return own;
}

std::string OwnedPrefix(const std::string& name, const TemporaryOwner& owner) {
  return "." + CutName(name) + kMarker + std::to_string(owner.pid) + "-" +
         std::to_string(owner.start) + ".";
}

std::string TemporaryTemplate(const std::string& name) {
  return OwnedPrefix(name, OwnTemporaryOwner()) + "XXXXXX";
}

bool ParseOwnedName(const std::string& entry, const std::string& name, TemporaryOwner& owner,
                    std::string& tail) {
  const std::string head = "." + CutName(name) + kMarker;
  if (entry.compare(0, head.size(), head) != 0) return false;
  const std::size_t dash = entry.find('-', head.size());
  if (dash == std::string::npos) return false;
  const std::size_t dot = entry.find('.', dash);
  if (dot == std::string::npos) return false;
  const std::string pid = entry.substr(head.size(), dash - head.size());
  const std::string start = entry.substr(dash + 1, dot - dash - 1);
  // Numbers that do not fit (another program's name) make no name of ours.
  if (!AllDigits(pid) || pid.size() > 10 || !AllDigits(start)) return false;
  if (std::from_chars(pid.data(), pid.data() + pid.size(), owner.pid).ec != std::errc() ||
      std::from_chars(start.data(), start.data() + start.size(), owner.start).ec != std::errc())
    return false;
  tail = entry.substr(dot + 1);
  return owner.pid > 0 && !tail.empty() && tail.size() <= kLongestTail;
}

bool TemporaryOwnerAlive(const TemporaryOwner& owner) {
  const TemporaryOwner own = OwnTemporaryOwner();
  // An id no process can have is not known to be gone.
  if (owner.pid > std::numeric_limits<pid_t>::max()) return true;
  if (owner.pid == own.pid && (owner.start == own.start || owner.start == 0)) return true;
  if (owner.pid != own.pid && ::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH)
    return false;
  // A process by that id runs (or it is this one): the same process only
  // when it started at the same time.
  if (owner.start == 0) return true;
  const unsigned long long start = StartTimeOf(owner.pid);
  return start == 0 || start == owner.start;
}

int RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return 0;
  DIR* dir = ::fdopendir(dirfd);
  if (dir == nullptr) {
    ::close(dirfd);
    return 0;
  }
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    TemporaryOwner owner;
    std::string tail;
    if (ParseOwnedName(e->d_name, name, owner, tail) && MkstempTail(tail) &&
        !TemporaryOwnerAlive(owner))
      stale.push_back(e->d_name);
  }
  int removed = 0;
  for (const std::string& entry : stale) {
    // Looked at without following a link: only a regular file goes.
    struct stat st;
    if (::fstatat(dirfd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        ::unlinkat(dirfd, entry.c_str(), 0) == 0)
      ++removed;
  }
  ::closedir(dir);  // closes dirfd too
  return removed;
}
