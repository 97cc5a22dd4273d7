#include "output/output_file.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/catalogue.h"
#include "model/model.h"
#include "model/temporaries.h"
#include "output/commit.h"
#include "project/routing.h"

namespace sonbus {

namespace {

// The hidden temporary files of the render under way (the mix and its
// stems), for a signal handler to remove (see RemoveUnfinishedOutput).
// Only the main thread changes them, with the signals blocked, and only the
// main thread takes signals (the worker threads block them).
enum OutputState : int { NO_OUTPUT, TEMPORARY_OUTPUT, OUTPUT_IN_PLACE };
volatile sig_atomic_t g_output_state = NO_OUTPUT;
// the mix and its stems: 8 submixes, 2 reverbs and direct, or one per channel
constexpr int MAX_OUTPUTS = 1 + NUM_CHANNELS + 8;
const char* volatile g_temp_paths[MAX_OUTPUTS] = {};

// Runs f with the termination signals blocked on this thread.
template <typename F>
auto WithSignalsBlocked(F f) {
  sigset_t set, old;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  auto result = f();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return result;
}

// Whether the mix may replace what is at path: nothing, or a regular file.
bool OutputTargetUsable(const std::string& path, std::string& why) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (S_ISREG(st.st_mode)) return true;
  const char* what = S_ISDIR(st.st_mode)    ? "a directory"
                     : S_ISFIFO(st.st_mode) ? "a named pipe"
                     : S_ISCHR(st.st_mode)  ? "a character device"
                     : S_ISBLK(st.st_mode)  ? "a block device"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                     : S_ISLNK(st.st_mode)  ? "a symbolic link"
                                            : "not a regular file";
  why = "the output " + path + " is " + what + "; a mix is only written to a regular file";
  return false;
}

// Refuses an output that is one of the project's own files: a track of any
// channel (heard or not) or one of the three project files. Compared as
// files (device and inode), so that no other name, link or hard link of an
// input slips through.
bool OutputIsNoInput(const std::string& target, std::string& error) {
  struct stat out;
  if (::stat(target.c_str(), &out) != 0) return true;  // not there yet: no input
  auto same = [&out](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
  };
  for (int c = 1; c <= NUM_CHANNELS; ++c) {
    const std::string path = TrackPath(c);
    if (!path.empty() && same(path)) {
      error = "the output " + target + " is the track of channel " + std::to_string(c) + " (\"" +
              path + "\"); choose another mix name or mix directory";
      return false;
    }
  }
  for (const char* project_file : PROJECT_FILE_NAMES)
    if (same(project_file)) {
      error = "the output " + target + " is the project file " + project_file;
      return false;
    }
  return true;
}

// The new file gets the permission bits (not set-id bits) and, where
// allowed, the owner and group of the file it replaces; a new mix gets the
// usual bits under the umask.
void KeepModeAndOwner(int fd, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return;
  }
  // the owner first: changing it may clear set-id bits
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // another group of ours only; else the new file stays ours
    const int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)ignored;
  }
  ::fchmod(fd, st.st_mode & 0777);
}

// "512 bytes", "61.4 kB", "3.2 MB", "41.0 GB": a size for a message.
std::string SizeText(std::uint64_t bytes) {
  char b[48];
  if (bytes < 1000)
    std::snprintf(b, sizeof b, "%llu bytes", static_cast<unsigned long long>(bytes));
  else if (bytes < 1000000ull)
    std::snprintf(b, sizeof b, "%.1f kB", bytes / 1e3);
  else if (bytes < 1000000000ull)
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1e6);
  else
    std::snprintf(b, sizeof b, "%.1f GB", bytes / 1e9);
  return b;
}

// Whether the file system of fd has room for bytes more; false with both
// sizes. Not known: true (the writes will tell).
bool RoomFor(int fd, const std::string& dir, std::uint64_t bytes, std::string& error) {
  struct statvfs vfs;
  if (::fstatvfs(fd, &vfs) != 0) return true;
  const std::uint64_t free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (bytes <= free_bytes) return true;
  error = "not enough free space in " + FolderAsNamed(dir) + " for the mix: it needs " +
          SizeText(bytes) + ", " + SizeText(free_bytes) + " are free";
  return false;
}

// Bytes of a mix file: the samples and a header with generous room.
std::uint64_t MixFileBytes(long long frames, int channels, int bits, int container) {
  const std::uint64_t header = container == SF_FORMAT_RF64 ? 1024 : 256;
  return static_cast<std::uint64_t>(frames) * channels * (bits / 8) + header;
}

// Creates the hidden temporary file beside `path` and registers it for the
// signal handler in one step; -1 on failure (also when every slot of the
// register is taken).
int CreateTemporary(const std::string& tmpl, std::string& temp, int& slot) {
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  return WithSignalsBlocked([&] {
    slot = -1;
    for (int i = 0; i < MAX_OUTPUTS && slot < 0; ++i)
      if (g_temp_paths[i] == nullptr) slot = i;
    if (slot < 0) {
      errno = EMFILE;
      return -1;
    }
    const int d = ::mkstemp(name.data());
    if (d >= 0) {
      temp.assign(name.data());
      g_temp_paths[slot] = temp.c_str();
      g_output_state = TEMPORARY_OUTPUT;
    } else {
      slot = -1;
    }
    return d;
  });
}

// Takes a temporary file out of the register (signals blocked).
void Unregister(int& slot) {
  if (slot >= 0) g_temp_paths[slot] = nullptr;
  slot = -1;
  bool any = false;
  for (int i = 0; i < MAX_OUTPUTS; ++i) any = any || g_temp_paths[i] != nullptr;
  if (!any && g_output_state == TEMPORARY_OUTPUT) g_output_state = NO_OUTPUT;
}

}  // namespace

bool RemoveUnfinishedOutput() {
  if (g_output_state == OUTPUT_IN_PLACE) return false;
  for (int i = 0; i < MAX_OUTPUTS; ++i) {
    const char* temp = g_temp_paths[i];
    if (g_output_state == TEMPORARY_OUTPUT && temp) ::unlink(temp);
  }
  return true;
}

void ResetOutputState() {
  WithSignalsBlocked([] {
    g_output_state = NO_OUTPUT;
    return 0;
  });
}

int ContainerFor(long long frames, int channels, int bits, std::uint64_t limit) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(0LL, frames)) *
                              static_cast<std::uint64_t>(channels) *
                              static_cast<std::uint64_t>(bits / 8);
  return bytes > limit ? SF_FORMAT_RF64 : SF_FORMAT_WAV;
}

bool FollowLinks(const std::string& path, std::string& target, std::string& error) {
  std::string p = path;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = p;  // the file itself, or nothing yet (checked when writing)
      return true;
    }
    std::vector<char> buf(static_cast<std::size_t>(std::max<off_t>(st.st_size, 255)) + 1);
    ssize_t n;
    while ((n = ::readlink(p.c_str(), buf.data(), buf.size())) == static_cast<ssize_t>(buf.size()))
      buf.resize(buf.size() * 2);
    if (n < 0) {
      error = "cannot follow the symbolic link " + p + ": " + std::strerror(errno);
      return false;
    }
    std::string next(buf.data(), static_cast<std::size_t>(n));
    // a relative link is relative to the directory it stands in
    if (!next.empty() && next[0] != '/') {
      const std::size_t slash = p.rfind('/');
      if (slash != std::string::npos) next = p.substr(0, slash + 1) + next;
    }
    p = next;
  }
  error = "cannot write " + path + ": too many levels of symbolic links";
  return false;
}

bool ReplaceAllowed(const std::string& path, bool force, std::string& why) {
  struct stat st;
  if (force || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (st.st_mode & S_IWUSR) return true;
  why = "the output " + path + " is read-only; give --force to replace it";
  return false;
}

std::string FolderAsNamed(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "./") return "the project folder";
  return dir;
}

bool ChooseOutput(const std::string& path, std::string& target, std::string& error) {
  return FollowLinks(path, target, error) && OutputTargetUsable(target, error) &&
         OutputIsNoInput(target, error);
}

int OutputFile::CreateFile(const std::string& path, std::string& error) {
  final_ = path;
  if (!ReplaceAllowed(path, force_, error)) return -1;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "cannot write " + path + ": its folder " + dir + " does not exist";
    return -1;
  }
  // what a killed render of this file left goes first; the temporary is
  // named after this process (a long name cut so that it fits a folder's
  // limit), so that its leftover can be told too
  RemoveStaleTemporaries(dir, base);
  const int fd = CreateTemporary(
      (slash == std::string::npos ? std::string() : dir) + TemporaryTemplate(base), temp_, slot_);
  if (fd < 0) {
    error = "cannot create a file in " + FolderAsNamed(dir) + ": " + std::strerror(errno);
    return -1;
  }
  struct stat made;
  ino_ = ::fstat(fd, &made) == 0 ? made.st_ino : 0;
  KeepModeAndOwner(fd, path);
  closed_ = false;
  return fd;
}

bool OutputFile::OpenText(const std::string& path, const std::string& text, std::string& error) {
  fd_ = CreateFile(path, error);
  if (fd_ < 0) return false;
  write_errno_ = 0;
  if (Io().write(text.data(), static_cast<sf_count_t>(text.size()), this) ==
          static_cast<sf_count_t>(text.size()) &&
      write_errno_ == 0)
    return true;
  error = WriteError();
  Abandon();
  return false;
}

bool OutputFile::Open(const std::string& path, int container, int channels, int rate, int bits,
                      std::string& error, long long frames) {
  const int fd = CreateFile(path, error);
  if (fd < 0) return false;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  // a FLAC, MP3 or Opus file's size is not known before it is written:
  // the writes tell
  if (frames > 0 && (container == SF_FORMAT_WAV || container == SF_FORMAT_RF64) &&
      !RoomFor(fd, dir, MixFileBytes(frames, channels, bits, container), error)) {
    ::close(fd);
    Abandon();
    return false;
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = container | (bits == 16   ? SF_FORMAT_PCM_16
                             : bits == 32 ? SF_FORMAT_FLOAT
                                          : SF_FORMAT_PCM_24);
  // a lossy container names its codec itself, and is fed float samples
  if ((container & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ||
      (container & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
    info.format = container;
  fd_ = fd;
  write_errno_ = 0;
  SF_VIRTUAL_IO io = Io();
  file_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
  if (!file_) {
    error = std::string("cannot write ") + path + ": " + sf_strerror(nullptr);
    Abandon();
    return false;
  }
  return true;
}

void OutputFile::SetEncoding(bool vbr) {
  SF_INFO info{};
  sf_command(file_, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    // constant: 320 kbit/s, the most MP3 has; variable: LAME's best quality
    // (libsndfile 1.2 answers the mode's command with 0 though it takes it)
    int mode = vbr ? SF_BITRATE_MODE_VARIABLE : SF_BITRATE_MODE_CONSTANT;
    double level = 0.0;
    sf_command(file_, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  } else if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS) {
    // about 192 kbit/s for a stereo mix, 96 for a mono one
    double level = 0.65;
    sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  }
}

bool OutputFile::SetBroadcastInfo(const SF_BROADCAST_INFO& info) {
  SF_BROADCAST_INFO copy = info;
  return sf_command(file_, SFC_SET_BROADCAST_INFO, &copy, sizeof copy) == SF_TRUE;
}

void OutputFile::SetTitle(const std::string& title) {
  if (!title.empty()) sf_set_string(file_, SF_STR_TITLE, title.c_str());
}

SF_VIRTUAL_IO OutputFile::Io() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* u) -> sf_count_t {
    struct stat st;
    return ::fstat(static_cast<OutputFile*>(u)->fd_, &st) == 0 ? st.st_size : -1;
  };
  io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
    return ::lseek(static_cast<OutputFile*>(u)->fd_, offset, whence);
  };
  io.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
    ssize_t n;
    do n = ::read(static_cast<OutputFile*>(u)->fd_, ptr, static_cast<std::size_t>(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : n;
  };
  io.write = [](const void* ptr, sf_count_t count, void* u) -> sf_count_t {
    OutputFile* self = static_cast<OutputFile*>(u);
    const char* p = static_cast<const char*>(ptr);
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(self->fd_, p + done, static_cast<std::size_t>(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (self->write_errno_ == 0) self->write_errno_ = n < 0 ? errno : ENOSPC;
        break;
      }
      done += n;
    }
    return done;
  };
  io.tell = [](void* u) -> sf_count_t {
    return ::lseek(static_cast<OutputFile*>(u)->fd_, 0, SEEK_CUR);
  };
  return io;
}

std::string OutputFile::WriteError() const {
  return "cannot write " + final_ + ": " +
         (write_errno_ ? std::strerror(write_errno_)
          : file_      ? sf_strerror(file_)
                       : "the write fell short");
}

bool OutputFile::Write(const int* frames, int n, std::string& error) {
  if (sf_writef_int(file_, frames, n) != n || write_errno_ != 0) {
    error = WriteError();
    return false;
  }
  return true;
}

bool OutputFile::Write(const float* frames, int n, std::string& error) {
  if (sf_writef_float(file_, frames, n) != n || write_errno_ != 0) {
    error = WriteError();
    return false;
  }
  return true;
}

bool OutputFile::Close(std::string& error) {
  if (closed_) return true;
  closed_ = true;
  // a text file has no sound file over it
  const int err = file_ ? sf_error(file_) : SF_ERR_NO_ERROR;
  if (file_) sf_close(file_);  // a FLAC file's last frame is written here
  file_ = nullptr;
  // on the disk before its name points at it: a power cut after the
  // rename cannot leave an empty or cut file in place of the earlier one
  int closed = ::fsync(fd_);
  int close_errno = errno;
  if (::close(fd_) != 0 && closed == 0) {
    closed = -1;
    close_errno = errno;
  }
  fd_ = -1;
  if (write_errno_ != 0) {
    error = WriteError();
    return false;
  }
  if (err != SF_ERR_NO_ERROR) {
    error = std::string("cannot write ") + final_ + ": " + sf_error_number(err);
    return false;
  }
  if (closed != 0) {
    error = "cannot write " + final_ + ": " + std::strerror(close_errno);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& error) {
  OutputFile* self = this;
  return CommitAll(&self, 1, error);
}

bool CommitAll(OutputFile* const* files, int count, std::string& error) {
  auto abandon_all = [&] {
    for (int i = 0; i < count; ++i) files[i]->Abandon();
    return false;
  };
  for (int i = 0; i < count; ++i)
    if (!files[i]->Close(error)) return abandon_all();
  // what stands at the targets may have changed while the mix was rendered
  for (int i = 0; i < count; ++i)
    if (!OutputTargetUsable(files[i]->final_, error) ||
        !ReplaceAllowed(files[i]->final_, files[i]->force_, error))
      return abandon_all();
  std::vector<Placement> set;
  for (int i = 0; i < count; ++i) {
    Placement p;
    p.target = files[i]->final_;
    p.temp = files[i]->temp_;
    p.new_ino = files[i]->ino_;
    set.push_back(p);
  }
  // all placed with the signals held back, so that a stop never leaves
  // some of the files in place and not the others; on a failure the
  // earlier files are back
  return WithSignalsBlocked([&] {
    if (!PlaceAll(set, FolderOfPath(files[0]->final_), error)) return abandon_all();
    for (int i = 0; i < count; ++i) {
      Unregister(files[i]->slot_);
      files[i]->temp_.clear();
    }
    g_output_state = OUTPUT_IN_PLACE;
    return true;
  });
}

void OutputFile::Abandon() {
  if (file_) sf_close(file_);
  file_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  WithSignalsBlocked([this] {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    Unregister(slot_);
    temp_.clear();
    return 0;
  });
}

}  // namespace sonbus
