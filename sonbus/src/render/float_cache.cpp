/*
 * Spools blocks of float audio to a temporary file and reads them back in the order they were
 * written. Open makes the file and checks the disk's room, Write and WriteBlock append records,
 * Finish rewinds, and Next then returns one record per call. Writing and reading share one
 * descriptor and its single file offset, so all writing must be over before Finish. Next tells the
 * end by comparing the frames read with the frames written.
 */
#include "render/float_cache.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/output_file.h"

namespace sonbus {

FloatCache::~FloatCache() {
  if (fd_ >= 0) ::close(fd_);
}

bool FloatCache::Open(const std::string& dir, long long frames, int channels, int stems,
                      std::string& error) {
  dir_ = dir.empty() ? "." : dir;
  channels_ = channels;
  stems_ = stems;
  // mkstemp needs the six X's at the end and overwrites them in place, hence the writable,
  // zero-terminated copy.
  std::string tmpl = dir_ + "/.sonbus-first-pass.XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    error = "cannot create the first pass's file in " + FolderAsNamed(dir_) + ": " +
            std::strerror(errno);
    return false;
  }
  ::unlink(name.data());  // open but nameless: gone with the program, whatever happens
  struct statvfs vfs;
  // One minute at 48000 Hz, stereo with 3 stems, is 2880000 * 2 * 4 * 4 = 92160000 bytes, shown as
  // 92.2 MB. When fstatvfs fails, the check is skipped.
  const double bytes = static_cast<double>(frames) * channels * (1 + stems) * sizeof(float);
  if (::fstatvfs(fd_, &vfs) == 0 &&
      bytes > static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize)) {
    char b[160];
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1e6);
    error = "not enough free space in " + FolderAsNamed(dir_) +
            " for the loudness target's first pass: it needs " + b + " more than the mix itself";
    return false;
  }
  return true;
}

bool FloatCache::Put(const float* data, std::size_t count, std::string& error) {
  const char* p = reinterpret_cast<const char*>(data);
  std::size_t left = count * sizeof(float);
  // write may take part of the data, so the loop goes on from where it stopped; an interrupted
  // call is repeated, and a return of 0 is reported as a full disk.
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot write the first pass's file in " + FolderAsNamed(dir_) + ": " +
              std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FloatCache::Get(float* data, std::size_t count, std::string& error) {
  char* p = reinterpret_cast<char*>(data);
  std::size_t left = count * sizeof(float);
  while (left > 0) {
    const ssize_t n = ::read(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot read the first pass's file back: " +
              std::string(n < 0 ? std::strerror(errno) : "it ended early");
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FloatCache::Write(const float* frames, int n, std::string& error) {
  OutputBlock block;
  block.n = n;
  block.frames.assign(frames, frames + static_cast<std::size_t>(n) * channels_);
  // Silent stems keep the record layout the same, since Next reads stems_ stems from each block.
  block.stems.assign(stems_, std::vector<float>(block.frames.size(), 0.0f));
  return WriteBlock(block, error);
}

bool FloatCache::WriteBlock(const OutputBlock& out, std::string& error) {
  // each block: its length, the mix, then every stem of as many frames
  const float length = static_cast<float>(out.n);
  // The length goes through Put as a float, which holds whole numbers exactly up to 16777216.
  const std::size_t count = static_cast<std::size_t>(out.n) * channels_;
  if (!Put(&length, 1, error) || !Put(out.frames.data(), count, error)) return false;
  for (int i = 0; i < stems_; ++i)
    if (!Put(out.stems[i].data(), count, error)) return false;
  // Counted once the whole record is written, so a block that failed midway is not in the total.
  frames_ += out.n;
  return true;
}

bool FloatCache::Finish(std::string& error) {
  if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
  error = "cannot read the first pass's file back: " + std::string(std::strerror(errno));
  return false;
}

bool FloatCache::Next(OutputBlock& out, std::string& error) {
  if (read_ >= frames_) return false;
  float length = 0;
  if (!Get(&length, 1, error)) return false;
  out.n = static_cast<int>(length);
  const std::size_t count = static_cast<std::size_t>(out.n) * channels_;
  out.frames.resize(count);
  out.stems.resize(stems_);
  if (!Get(out.frames.data(), count, error)) return false;
  for (int i = 0; i < stems_; ++i) {
    out.stems[i].resize(count);
    if (!Get(out.stems[i].data(), count, error)) return false;
  }
  read_ += out.n;
  return true;
}

}  // namespace sonbus
