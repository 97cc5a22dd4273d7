// Hidden temporary files beside a file that is being replaced, named after
// the process that makes them:
//
//     .NAME.faderwerk-PID-START.XXXXXX
//
// where PID is the process id and START the process's start time (clock
// ticks after boot, as /proc tells it). A program killed while it writes
// leaves such a file behind; the next store or render of the same file
// tells it from the file of a process still at work (a later process that
// got the same id has another start time) and removes it. Nothing that
// does not match this pattern exactly for the file being written is ever
// removed, nor anything but a regular file.
#pragma once

#include <string>

// The process a temporary name belongs to.
struct TemporaryOwner {
  long long pid = 0;
  unsigned long long start = 0;  // 0: not known
};

// This process.
TemporaryOwner OwnTemporaryOwner();

// ".NAME.faderwerk-PID-START." for `name` (a file name without a folder)
// and owner: NAME cut at a fixed length when it is long, so that the
// prefix and a tail of up to 7 characters fit a folder's 255-byte limit for
// any owner.
std::string OwnedPrefix(const std::string& name, const TemporaryOwner& owner);

// The template for mkstemp: this process's OwnedPrefix(name) + "XXXXXX".
std::string TemporaryTemplate(const std::string& name);

// Whether `entry` (a name in a folder) is OwnedPrefix(name, owner) + tail
// for some owner; fills owner and tail.
bool ParseOwnedName(const std::string& entry, const std::string& name, TemporaryOwner& owner,
                    std::string& tail);

// Whether the process that owns a name may still be running: this process,
// or one with that id and start time (also when its start time cannot be
// read, nor the name's was known).
bool TemporaryOwnerAlive(const TemporaryOwner& owner);

// Removes the temporary files of `name` in `folder` (mkstemp's tail of six
// letters and digits) whose owner is gone; regular files only, never
// through a link. Gives how many it removed.
int RemoveStaleTemporaries(const std::string& folder, const std::string& name);
