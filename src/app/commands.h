// The commands that act on the whole project: Store All, Recall All and the
// recall at start.
#pragma once

#include <string>

// Decides for every project file first, then writes: a file that cannot be
// stored at all ("Nothing stored: ..."), or one that another program
// changed and the user holds back at the question before replacing it,
// stops the command before anything is written, with held_back set. Only
// then run the writers of prefs.txt, tracks.txt and faders.txt, in that
// order; on failure, failure holds the report of the first writer that
// failed (each writer reports its own failure).
bool WriteAllFiles(std::string& failure, bool* held_back = nullptr);
// prefs.txt, tracks.txt, faders.txt, then "Save Complete"; false (reported)
// when not every file holds the project afterwards.
bool StoreAll();
void SaveAll();    // StoreAll, for the menu
void RecallAll();  // faders.txt, tracks.txt, prefs.txt
// At start: when any of the three project files is in the working folder,
// recalls the project as RecallAll does and reports which files were read
// (and any that could not be: a named pipe, socket or device by a project
// file's name is never opened); returns true then. In a folder without a
// project it does nothing and returns false.
bool StartupRecall();
