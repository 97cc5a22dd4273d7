// Placing a set of finished files (a mix and its stems) under their names,
// all of them or none, also across a kill or a power cut.
//
// Each earlier file is kept aside under a hidden name (a hard link, so
// that its name never stands empty) until every new file is in place; a
// journal in the mix's folder lists the set first, and says when all of
// it is placed. A rename that fails puts the earlier set back at once. A
// render killed in between leaves the journal: the next render into that
// folder puts the earlier set back (or, when every new file was placed,
// only clears the earlier ones away) and says which files it put back.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sonbus {

// One file of a set: a finished temporary and the name it goes to.
struct Placement {
  std::string target;  // the name it goes to (links already followed)
  std::string temp;    // the finished file under its hidden name
  ino_t new_ino = 0;   // the temporary's inode
  // What stood at the target when the set was placed (filled by PlaceAll).
  bool had_old = false;
  ino_t old_ino = 0;
};

// Renames every temporary to its target and makes the renames durable
// (the temporaries are already synced). Two or more files go through the
// journal in journal_folder, with the earlier files kept aside until all
// are placed; on a failure every earlier file is back in place and the
// temporaries are left for the caller. Call it with the termination
// signals blocked.
bool PlaceAll(std::vector<Placement>& set, const std::string& journal_folder, std::string& error);

// Finishes what renders killed while placing their files left in folder:
// each journal of a process that is gone is rolled back (or forward, when
// its set was placed whole). One line per journal for the user in reports.
void FinishInterruptedPlacements(const std::string& folder, std::vector<std::string>& reports);

// For tests: called before the rename of file `index` of a set; a false
// answer makes that rename fail (as with an I/O error). Called once more
// with the set's size when all are placed, before the earlier files go.
void SetPlacementHookForTesting(bool (*before_rename)(int index));

}  // namespace sonbus
