// The undo and redo keys of every window, and the history's checkpoint after
// every event the program handled.
#pragma once

// Ctrl+Z: undoes the last step, reports "Undo: <step>" on the status line and
// refreshes every window.
void UndoStep();
// Ctrl+Shift+Z and Ctrl+Y: redoes the last undone step, reports "Redo:
// <step>" and refreshes every window.
void RedoStep();
// Installs the undo and redo shortcuts for every window and the checkpoint
// after every handled event.
void InstallUndoHistory();
