// Undo history: every change to the project is one named step, found by
// comparing the project's tables with a checkpoint taken after the previous
// step; and, for each project file, whether the project holds changes that
// the file does not have yet.
//
// Plain logic (no FLTK): it records and applies steps over the data model;
// the windows only say which command a step belongs to. The checkpoint runs
// after every handled user event, in one place (the event loop's check, see
// history_ui.h), so that no store operation needs to know about the history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/catalogue.h"  // ProjectFile

// Most steps the history keeps; the oldest go first.
constexpr std::size_t HISTORY_MAX_STEPS = 10000;
// Most memory the history holds (its steps, the checkpoint and the copies of
// what each file holds); the oldest steps go first.
constexpr std::size_t HISTORY_MEMORY_LIMIT = std::size_t{64} << 20;

// ---------------------------------------------------------------------------
// Recording and applying steps (plain logic)
// ---------------------------------------------------------------------------

// Empties the history and counts the project as stored in all three files.
void HistoryReset();
// The same, except that a file recalled before counts as unstored while
// storing it would change its bytes (see HistoryFileRecalled). Start-up
// calls it once the project is loaded.
void HistoryResetKeepingRecalls();
// Records what changed in the project since the last checkpoint as one step
// (nothing when nothing changed); a new step drops the redo steps. The
// step's name is the one given by HistoryNameStep, or else says what
// changed ("level of channel 13 at time index 5").
void HistoryCheckpoint();
// Names the step that the running command makes ("Remove Index 7", "Recall
// All"). Changes made before it become a step of their own. Until the next
// checkpoint the first name given wins, so a command that runs others
// ("Recall All" runs three recalls) stays one step under its own name.
void HistoryNameStep(const char* name);
// Takes the last step back / does the last undone step again, after
// recording any change not yet checkpointed. Returns the step's name, or an
// empty string when there is nothing to undo / redo. The caller refreshes
// the windows.
std::string HistoryUndo();
std::string HistoryRedo();
// Counts the changes of the project that the history has taken in (steps
// recorded, undone and redone, resets, what stores changed): a caller that
// keeps the count knows cheaply whether anything changed since.
std::uint64_t HistoryChangeCount();
// Steps that an undo / a redo can take now.
std::size_t HistoryUndoCount();
std::size_t HistoryRedoCount();
// Bytes the history holds now (at most HISTORY_MEMORY_LIMIT).
std::size_t HistoryMemoryBytes();
// Bytes held by the step that the next undo would take (0 when none).
std::size_t HistoryLastStepBytes();

// ---------------------------------------------------------------------------
// Stored and unstored changes (plain logic)
// ---------------------------------------------------------------------------

// The store of a file begins: changes made before it become a step of their
// own. (Called by the file's store; Store All and Mix run the three stores.)
void HistoryStoreBegins();
// What a store of a file would write from the project now, given the text
// the file holds (whose foreign lines it carries over).
using FileComposer = std::string (*)(const std::string& file_text);
// The store of a file ended; ok when the file now holds the project. What
// the store itself changed in the project (the "----" names it gives unnamed
// tracks, the mix name of a new faders.txt) is taken in without becoming a
// step: stores are never undone. With text (what the file now holds) and
// its composer, later changes are judged by the bytes a store would write.
// Returns ok.
bool HistoryFileStored(ProjectFile file, bool ok, const std::string* text = nullptr,
                       FileComposer compose = nullptr);
// A file has been read into the project: it holds what the project holds.
void HistoryFileRecalled(ProjectFile file);
// A file holding text has been read into the project. From now on the file
// counts as unstored exactly when a store would change its bytes: compose
// gives other text than it holds (a file from another program, Windows line
// ends, values the project reads differently). Both are found when first
// asked, so a recall composes nothing.
void HistoryFileRecalled(ProjectFile file, const std::string& text, FileComposer compose);
// True when storing the file now would change it: the project differs from
// what it held at its last store or recall and what a store writes differs
// from the file's bytes (checked once per change of the project), or the
// recalled file was not as a store writes it.
bool HistoryFileUnstored(ProjectFile file);
// The files with unstored changes by name, joined as "faders.txt, prefs.txt
// and tracks.txt"; empty when every file holds the project.
std::string UnstoredFilesText();
// What the project holds that the file does not, by kind, as the question
// before a recall names it: "mix name, 2 levels" (at most four kinds, then
// "and N more"); empty when nothing differs from what the file held at its
// last store or recall.
std::string UnstoredChangesText(ProjectFile file);
