// The file a mix is written to: chosen so that it is never one of the
// project's inputs nor anything but a regular file, written under a hidden
// temporary name beside it, and renamed into place only when complete.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace sonbus {

// The most audio data (bytes) a plain WAV file carries: its size fields
// are 32 bits wide, and the header is counted with generous room.
constexpr std::uint64_t WAV_DATA_LIMIT = 0xFFFFFFFFull - 4096;

// The container of a mix: SF_FORMAT_WAV while its data (frames of
// `channels` samples of `bits`) stays within `limit` bytes, else
// SF_FORMAT_RF64, whose size fields are 64 bits wide.
int ContainerFor(long long frames, int channels, int bits, std::uint64_t limit = WAV_DATA_LIMIT);

// The file that writing to `path` reaches: symbolic links followed to
// their end, the last of which need not exist (a dangling link names the
// file to create). False with a reason on a loop of links.
bool FollowLinks(const std::string& path, std::string& target, std::string& error);

// The folder of a file as the messages name it: "the project folder" for
// the working directory (a name without a folder, "." or "./"), else the
// folder as written.
std::string FolderAsNamed(const std::string& dir);

// The file that writing the mix to `path` reaches (symbolic links
// followed), checked: nothing there yet, or a regular file that is not a
// track of any channel nor one of the three project files.
bool ChooseOutput(const std::string& path, std::string& target, std::string& error);

// Whether a mix may replace the file at path: not when its owner made it
// read-only, unless forced (renaming over it would succeed all the same);
// false with the reason.
bool ReplaceAllowed(const std::string& path, bool force, std::string& why);

// For a signal handler that ends the program (async-signal-safe): removes
// the hidden temporary file of a render under way, if any, and returns true;
// returns false when the finished mix is already in place, too late to
// cancel.
bool RemoveUnfinishedOutput();

// Forgets the output of an earlier render (for RemoveUnfinishedOutput).
void ResetOutputState();

class OutputFile {
 public:
  // force: replace a file that its owner made read-only
  explicit OutputFile(bool force = false) : force_(force) {}
  ~OutputFile() { Abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // path: the file itself (symbolic links already followed); container:
  // SF_FORMAT_WAV, SF_FORMAT_RF64 or SF_FORMAT_FLAC; bits: 16, 24, or 32 for float
  // samples; frames: the length to come, whose room on the disk is checked
  // first (none when 0, nor for FLAC). The new file takes the permission
  // bits and, where allowed, the owner of the file it replaces.
  bool Open(const std::string& path, int container, int channels, int rate, int bits,
            std::string& error, long long frames = 0);
  // A text file beside the mix (a CUE sheet) under the same rules: written
  // whole under a hidden name, put in place with the mix by CommitAll.
  bool OpenText(const std::string& path, const std::string& text, std::string& error);
  // n frames of left-aligned 32-bit samples.
  bool Write(const int* frames, int n, std::string& error);
  // n frames of float samples (full scale 1.0).
  bool Write(const float* frames, int n, std::string& error);
  // For MP3: the bit rate mode (constant 320 kbit/s, or variable at the
  // best quality); for Opus: about 96 kbit/s a channel. Before the first
  // write.
  void SetEncoding(bool vbr);
  // The title tag of a FLAC, MP3 or Opus file (none when empty); before
  // the first write.
  void SetTitle(const std::string& title);
  // A WAV or RF64 file's broadcast chunk (bext, EBU Tech 3285 version 2):
  // set before the first write, it may be set again with the figures up to
  // Close. False when the library refuses it.
  bool SetBroadcastInfo(const SF_BROADCAST_INFO& info);
  // Closes the file (its last frames written, synced) and keeps it under
  // its hidden name, so that it can be read back before it is put in
  // place; false with the reason.
  bool Close(std::string& error);
  // The hidden name it is written under (empty when there is none).
  const std::string& TemporaryPath() const { return temp_; }
  // Closes the file and renames it into place.
  bool Commit(std::string& error);
  // Closes and removes the temporary file, if any.
  void Abandon();

 private:
  friend bool CommitAll(OutputFile* const* files, int count, std::string& error);
  std::string WriteError() const;
  // The hidden temporary file beside path, registered; its descriptor, or
  // -1 with the reason.
  int CreateFile(const std::string& path, std::string& error);
  static SF_VIRTUAL_IO Io();
  bool force_ = false;
  bool closed_ = false;  // by Close: CommitAll only places it
  SNDFILE* file_ = nullptr;
  // the temporary file, written through Io(), which keeps the first failed
  // write's errno: a FLAC encoder's last frame is only written when the
  // file is closed, and libsndfile's close reports no failure of its own
  int fd_ = -1;
  int write_errno_ = 0;
  std::string final_, temp_;
  ino_t ino_ = 0;  // the temporary's
  int slot_ = -1;  // in the register of temporary files
};

// Closes a set of files (a mix and its stems), syncs them and renames them
// all into place (see output/commit.h), or, when any of them fails,
// removes them all with the earlier files back in place: either every file
// is written or none.
bool CommitAll(OutputFile* const* files, int count, std::string& error);

}  // namespace sonbus
