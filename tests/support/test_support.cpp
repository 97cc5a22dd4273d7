/*
 * Gives each ProjectTest a temporary working folder and a project at its defaults, and supplies
 * helpers for files, environment variables and code run without root's rights. The working
 * directory, the environment and the model's tables belong to the whole process, so tests sharing
 * a process must run one after another.
 */
#include "support/test_support.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/project_folder.h"
#include "model/model.h"

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Follows symbolic links, so a dangling link counts as missing. Errors other than a missing path
// throw.
bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

uid_t TestUserId() {
  if (geteuid() != 0) return geteuid();
  const passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

gid_t TestGroupId() {
  if (geteuid() != 0) return getegid();
  const passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_gid : 65534;
}

// The body runs in a copy of the process, so changes to memory and failed expectations inside it
// do not reach the parent test; results must travel in the returned text.
std::string RunAsTestUser(const std::function<std::string()>& body,
                          const std::vector<gid_t>& extra_groups) {
  const uid_t uid = TestUserId();
  const gid_t gid = TestGroupId();
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    close(fds[0]);
    if (geteuid() == 0) {
      std::vector<gid_t> groups = extra_groups;
      groups.push_back(gid);
      // Groups go first and the user last, because after setuid the process may no longer change
      // its groups.
      if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
        _exit(3);
      if (setuid(0) == 0) _exit(4);  // root could not be given up
    }
    const std::string out = body();
    std::size_t done = 0;
    while (done < out.size()) {
      // A pipe may take only part of the text, so the rest is sent in further rounds.
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(5);
      done += static_cast<std::size_t>(n);
    }
    // Skips exit handlers and the flushing of buffers inherited from the parent, which would
    // otherwise run or print twice.
    _exit(0);
  }
  // While the parent holds a write end open, read would never report the end of the text.
  close(fds[1]);
  std::string out;
  char chunk[4096];
  ssize_t n;
  // Reads everything before waiting: a child with more text than the pipe holds would block in
  // write, and waitpid would never return.
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0)
    out.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the test user's child ended with status " + std::to_string(status);
  return out;
}

void ProjectTest::GiveFolderToTestUser() {
  if (geteuid() != 0) return;
  const uid_t uid = TestUserId();
  const gid_t gid = TestGroupId();
  // lchown changes a link itself, not the file it points to, which may lie outside the folder.
  ASSERT_EQ(lchown(dir_.c_str(), uid, gid), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
    ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
}

void ProjectTest::SetUp() {
  char cwd[4096];
  old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
  char tmpl[] = "/tmp/faderwerk-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  ASSERT_EQ(chdir(dir_.c_str()), 0);

  ClearInternalArrays();
  std::strcpy(tbuffer, "Faderwerk 1.065");
  BrowseNumber = 1;
  color = 97;
  ForgetSeenFiles();
  HoldProjectFolder();  // the test's folder is the project folder
  PrepareProjectTestDisplay();
}

void ProjectTest::TearDown() {
  // Leaves the folder before deleting it, and aborts on failure because later tests would start in
  // the wrong place.
  if (chdir(old_cwd_.c_str()) != 0) std::abort();
  std::error_code ec;
  // With an error code, a failed removal does not throw.
  std::filesystem::remove_all(dir_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  // Tells an unset variable from an empty one, so the destructor can restore either. The old value
  // is copied before setenv, which may invalidate the pointer from getenv.
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::set<std::string> HiddenNames() {
  std::set<std::string> names;
  DIR* dir = ::opendir(".");
  // If the folder cannot be opened, the loop ends at once and the set is empty.
  while (const dirent* e = dir ? ::readdir(dir) : nullptr) {
    const std::string name = e->d_name;
    if (name[0] == '.' && name != "." && name != "..") names.insert(name);
  }
  if (dir) ::closedir(dir);
  return names;
}
