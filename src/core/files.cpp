// Whole-file reading and atomic replacement of the project files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"

namespace {

// Shared by the reader and the writer below: each failure point compares it with its own value
// and, on a match, fails with a fixed errno, so the ordinary error paths run without a real disk
// fault.
FileFault g_fault = FileFault::NoFault;

std::string Reason(int err) { return std::strerror(err); }

// Folder part of a path, for the temporary file beside it.
std::string FolderOf(const std::string& path) {
  // "mix/faders.txt" gives "mix", "/faders.txt" gives "/", and a bare "faders.txt" gives ".".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, std::size_t size, int& err) {
  std::size_t done = 0;
  // Half the bytes really are written before the failure is reported, so the caller has a partly
  // filled temporary file to clean up.
  if (g_fault == FileFault::WriteFailsHalfway) size /= 2;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    // write may take fewer bytes than asked; the loop goes on from there.
    done += static_cast<std::size_t>(n);
  }
  if (g_fault == FileFault::WriteFailsHalfway) {
    err = ENOSPC;
    return false;
  }
  return true;
}

}  // namespace

void SetFileFaultForTesting(FileFault fault) { g_fault = fault; }

bool ReadWholeFile(const char* path, std::string& text, std::string& error) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  if (g_fault == FileFault::ReadFails) {
    ::close(fd);
    error = Reason(EIO);
    return false;
  }
  std::string result;
  struct stat st;
  // The size only saves reallocations; the loop below reads until end of file, whatever fstat
  // said.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) result.reserve(static_cast<std::size_t>(st.st_size));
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
  }
  ::close(fd);
  // Reached only after a complete read, so on failure the caller's text stays as it was.
  text.swap(result);
  return true;
}

bool WriteFileAtomically(const char* path, const std::string& text, std::string& error) {
  // A project file that is a symbolic link is replaced where the link
  // points, so the link itself survives the store.
  std::string target = path;
  struct stat link_st;
  if (::lstat(path, &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
    char* resolved = ::realpath(path, nullptr);
    if (resolved != nullptr) {
      target = resolved;
      std::free(resolved);
    }
  }
  path = target.c_str();
  struct stat old_st;
  const bool exists = ::stat(path, &old_st) == 0;
  // rename needs write permission on the folder, not on the file, so without this test a read-only
  // file would be replaced.
  if (exists && ::access(path, W_OK) != 0) {
    error = Reason(errno);
    return false;
  }

  // The temporary file sits in the target's own folder because rename cannot cross file systems:
  // "mix/faders.txt" gets "mix/.faders.txt.XXXXXX", whose X's mkstemp fills in.
  std::string tmp = FolderOf(target) + "/." + target.substr(target.rfind('/') + 1) + ".XXXXXX";
  int fd = -1;
  if (g_fault == FileFault::OpenFails) {
    errno = EACCES;
  } else {
    fd = ::mkstemp(&tmp[0]);
  }
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }

  int err = 0;
  bool ok = WriteAll(fd, text.data(), text.size(), err);
  if (ok && ::fsync(fd) != 0) {
    err = errno;
    ok = false;
  }
  // Keep the old file's permissions; a new file gets the usual ones.
  mode_t mode = 0;
  if (exists) {
    mode = old_st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp creates the file with mode 0600, so the mode must be set before the rename.
  if (ok && ::fchmod(fd, mode) != 0) {
    err = errno;
    ok = false;
  }
  // Closes even after a failure, but keeps the first error.
  if (::close(fd) != 0 && ok) {
    err = errno;
    ok = false;
  }
  if (ok) {
    if (g_fault == FileFault::RenameFails) {
      err = EXDEV;
      ok = false;
    } else if (::rename(tmp.c_str(), path) != 0) {
      err = errno;
      ok = false;
    }
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    error = Reason(err);
    return false;
  }
  return true;
}
