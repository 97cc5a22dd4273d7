// Crash recovery: while the project holds changes that no project file has
// yet, the editor keeps a copy of the three texts a store would write, one
// copy per project folder, in the user's state folder. A start in that
// folder after a crash, a kill or a lost display finds it and offers it
// back.
//
// The plain part: where copies live and what they are called, composing a
// copy from the project and applying one to it, writing, reading and
// finding copies. The timer, the signals and the question are in
// recovery_ui.h.
#pragma once

#include <cstdint>
#include <string>

// One recovery copy: the project folder it belongs to, when it was made, the
// editor that made it, and the three files' texts as a store would write
// them.
struct RecoveryCopy {
  std::string folder;     // absolute path of the project folder
  long long made_ns = 0;  // wall-clock time, nanoseconds since 1970
  long long pid = 0;
  std::string faders, prefs, tracks;
  // What the editor had seen of faders.txt, prefs.txt and tracks.txt on the
  // disk when the copy was made (the bytes its edits were made over), so
  // that a store after a restore asks before replacing a file another
  // program has changed since. Copies without this record leave what was
  // seen as it is.
  bool has_seen_record = false;
  bool seen[3] = {false, false, false};
  std::uint64_t seen_hash[3] = {0, 0, 0};
};

// Largest copy that is read: three project files at their largest and the
// header.
constexpr long long kLargestRecoveryCopy = 3LL * 64 * 1024 * 1024 + 65536;
// Copies one project folder may have at once: one for each editor open on
// it.
constexpr int kRecoverySlots = 8;

// The state folder: $XDG_STATE_HOME/faderwerk (an absolute XDG_STATE_HOME
// only), else ~/.local/state/faderwerk; empty when neither is known (no
// home folder that exists).
std::string RecoveryFolder();
// The file name of the copy of a project folder (its absolute path) in a
// slot: a hash of the path, then its last part with every character but
// letters, digits, "-", "_" and "." made "_" ("3f2a…9c-My_Song.recovery";
// slot 2: "3f2a…9c-My_Song.2.recovery").
std::string RecoveryFileName(const std::string& folder, int slot);

// The copy as its file holds it: a header line, the fields each with its
// length, and a checksum of everything before it.
std::string RecoveryText(const RecoveryCopy& copy);
// Reads a copy's text; false with the reason for anything but a whole copy
// (a wrong header, a length that does not fit, a checksum that does not
// match, bytes after the end).
bool ParseRecoveryText(const std::string& text, RecoveryCopy& copy, std::string& error);

// Writes the copy to path atomically: a private temporary file beside it
// (named after this process), synced, renamed over path (a link there is
// replaced, never followed), then the folder synced. False with the reason.
bool WriteRecoveryCopy(const std::string& path, const RecoveryCopy& copy, std::string& error);
// Reads the copy at path: a regular file only (a link is not followed, a
// named pipe never waited for), of at most kLargestRecoveryCopy bytes, that
// parses whole. False with the reason; missing is set when there is no file
// at path at all.
bool ReadRecoveryCopy(const std::string& path, RecoveryCopy& copy, std::string& error,
                      bool* missing = nullptr);

// True when a copy made at made_ns is newer than each project file in
// folder (its last change; missing files are no later).
bool RecoveryCopyIsNewer(long long made_ns, const std::string& folder);
// "2027-01-03 11:42:07" in local time.
std::string RecoveryTimeText(long long made_ns);

// The project now as a copy for folder, the working folder: faders.txt
// composed onto the document last read or written (its foreign lines),
// prefs.txt onto the file in the folder (when it can be read), tracks.txt,
// as their stores would write them. The project itself is left as it is.
RecoveryCopy ComposeRecoveryCopy(const std::string& folder);
// Reads a copy's three texts into the project as recalling those files
// would (values out of range limited alike). The caller refreshes the
// windows.
void ApplyRecoveryCopy(const RecoveryCopy& copy);

// The copy that one editor keeps for its project folder, in a slot of its
// own: a lock file beside the copy is held while the editor runs (the
// system lets go of it however the editor ends), so that a second editor on
// the same folder takes another slot, and never offers or replaces the copy
// of one still running.
class RecoveryKeeper {
 public:
  RecoveryKeeper() = default;
  ~RecoveryKeeper() { Release(); }
  RecoveryKeeper(const RecoveryKeeper&) = delete;
  RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

  // Leaves any slot held, makes state_dir when missing (private to the
  // user) and takes a slot for folder: the first free one that holds a copy
  // of folder (given in offer, and offered set), else the first free one
  // without a file. Slots whose file is a copy of another folder, damaged,
  // too large or not a regular file are passed over and left as they are;
  // notes says what was wrong with them ("" when nothing was). Temporary
  // files of this folder's copies whose writer has ended are deleted.
  // False, with the reason, when no slot can be had.
  bool Take(const std::string& state_dir, const std::string& folder, RecoveryCopy* offer,
            bool* offered, std::string& notes, std::string& error);
  // Leaves the slot (its copy stays) for the first free one without a file:
  // the offered copy is kept for a later start.
  bool TakeEmpty(std::string& error);
  // Writes the copy into the slot (see WriteRecoveryCopy).
  bool Write(const RecoveryCopy& copy, std::string& error);
  // Deletes the slot's copy, when there is one; the slot stays held.
  void Remove();
  // Leaves the slot; its copy stays.
  void Release();
  bool Holding() const { return lock_fd_ >= 0; }
  // The folder and the copy's path of the slot held.
  const std::string& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }

 private:
  enum class Want { CopyOfFolder, NoFile };
  bool TakeSlot(Want want, RecoveryCopy* offer, std::string& notes);
  bool Lock(int slot, std::string& notes);

  std::string dir_;
  std::string folder_;
  std::string path_;
  int lock_fd_ = -1;
};
