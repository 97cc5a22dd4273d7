// The path rules of the folder chooser: a typed path read as a shell reads
// it ("~" is the home folder, a relative path starts in the chooser's
// folder), its folders listed, Tab completion, and what a chosen path is.
// Plain logic: the dialog is in chooser_ui.h.
#pragma once

#include <string>
#include <vector>

// The working folder's absolute path ("/" when it cannot be told).
std::string CurrentFolder();

// A typed path as an absolute one: "~" and "~/..." in the home folder, a
// relative path under base (an absolute folder); "." parts, repeated and
// final slashes dropped, ".." taking back the part before it (never above
// "/"). "" is base itself.
std::string ResolveTypedPath(const std::string& typed, const std::string& base);

// The part of a typed path that names the folder its last part is looked
// for in, as typed: up to and with the last "/" ("~/Mu" gives "~/", "a/b"
// gives "a/", "name" gives ""). "~" alone is a folder: "~/".
std::string TypedFolderPart(const std::string& typed);
// The last part: what follows TypedFolderPart ("Mu", "b", "name"; "" when
// the text ends with "/" or is "~").
std::string TypedLastPart(const std::string& typed);

// The folders in folder (an absolute path), by name, sorted byte by byte;
// a link to a folder counts as one. Names starting with "." are left out
// unless with_hidden. Empty when the folder cannot be read; error then says
// why ("Permission denied").
std::vector<std::string> ListFolders(const std::string& folder, bool with_hidden,
                                     std::string* error = nullptr);

// Tab in the path field: the typed text completed as far as the folders
// it can name agree. One folder: its name and a "/" (the text then names
// that folder, and the next Tab goes on inside it); several: their longest
// common beginning, and all of them in matches. The text keeps its form
// ("~/Mu" becomes "~/Music/"). Names starting with "." are offered only
// when the last part starts with ".".
struct Completion {
  std::string text;
  std::vector<std::string> matches;
};
Completion CompleteTypedPath(const std::string& typed, const std::string& base);

// What a chosen path is: the absolute folder, or why it cannot be taken.
// An existing folder (or a link to one) is taken; with may_create also a
// path that does not exist yet in an existing folder (the caller creates
// it). Refused: a path that is not a folder ("... is not a folder"), one
// that is missing ("There is no folder ..."), one in a missing folder.
struct ChosenFolder {
  std::string folder;  // empty when refused
  std::string refusal;
};
ChosenFolder CheckChosenFolder(const std::string& typed, const std::string& base, bool may_create);
