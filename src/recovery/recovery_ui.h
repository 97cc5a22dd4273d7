// Crash recovery in the running editor (FLTK): the copy offered at start,
// the timer that keeps it, and the signals that end the editor.
#pragma once

// After the start-up recall: offers a copy found for the working folder
// that is newer than its files ("Restore", one step that Ctrl+Z takes back;
// "Discard"; Escape keeps it for a later start); then keeps the copy as the
// project changes (looked at every two seconds, written after a change
// while something is unstored, deleted once nothing is), follows the
// project to another folder, and makes SIGTERM, SIGHUP and SIGINT write the
// copy and end the editor. A missing or unwritable state folder is said
// once on the status line and stops nothing.
void InstallRecovery();
// The user quits: everything is stored or the user chose not to store, so
// the copy is deleted at the exit (any other exit with unstored changes
// writes it).
void RecoveryQuitting();
