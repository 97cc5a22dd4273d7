// The questions the program asks before it ends, before the project is
// replaced by another, and before a store replaces a file it should not.
#pragma once

#include <string>

#include "model/model.h"

// Before the program ends (after committing the typing of the field that has
// the keyboard): true at once when nothing is unstored; otherwise
// asks "Store All", "Quit without storing" or "Cancel", naming the files.
// True when the program may end (stored, or the user chose not to store).
bool MayQuit();
// Before the project is replaced by another (opening a folder): true at
// once when nothing is unstored; otherwise asks "Store All", "Don't store"
// or "Cancel", naming the files. True when the project may go.
bool MayLeaveProject();
// Before a store replaces a project file that exists but was never
// recalled, or that another program changed since: asks "Overwrite",
// "Recall it first" or "Cancel" (Escape), naming the file and why.
OverwriteAnswer AskOverwrite(const char* file, const std::string& why);
