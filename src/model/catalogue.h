// The catalogue of the project's data: one entry for every table and setting
// that model.h declares (or for a part of one, where the slots of a table go
// to different files), saying where it lives, how big it is, which project
// file it belongs to, how the undo history names its changes, and its
// default. The undo history's regions, the unstored changes of each file,
// the Timeline's watch, the defaults and the recalls' resets all come from
// it: a setting added to the project is one entry in catalogue.cpp, plus its
// reader and writer.
#pragma once

#include <cstddef>

// The three project files.
enum class ProjectFile { Faders, Tracks, Prefs };
constexpr int kProjectFileCount = 3;
// Their names in the project folder, in the order of ProjectFile.
constexpr const char* PROJECT_FILE_NAMES[kProjectFileCount] = {"faders.txt", "tracks.txt",
                                                               "prefs.txt"};

// What one element of an entry is: a number or one whole text cell.
enum class CellType { Float, Int, Text };

// How the undo history puts a change of one element into words.
enum class UndoKind {
  Timeline,  // 144 x 512 slot-major: "<what> of <slot> at time index <i>"
  Index,     // one element per time index: "<what> of time index <i>"
  Slot,      // one element per slot from the entry's first on: "<what> of <slot>"
  Effect,    // 144 rows of 8: "<block> <parameter> of <slot>", named by the effect table
  Routing,   // 128 rows of 8: "routing of channel <c> to <what> <k>"
  InUse,     // 8 flags derived from the routing: "<what> <k> in use"
  Global,    // one or a few values: "<element names[i]>" or "<what>"
};

// Where an entry lives: the whole table as model.h declares it, and the
// elements of it that the entry covers.
struct Location {
  const char* name;         // as model.h declares it ("SoloArray")
  void* table;              // the whole table
  std::size_t table_bytes;  // sizeof the whole table
  CellType type;
  std::size_t element;  // bytes of one element
  std::size_t first;    // the entry's first element
  std::size_t count;    // and how many it covers
};

struct CatalogueEntry;

// How an entry's default is made.
enum class DefaultKind {
  Fill,     // every element is value
  Rows,     // every row of EFFECT_ROW elements is values (the rest 0)
  Values,   // the elements are values in order (the rest 0)
  Text,     // text is copied into the cell; the rest of the cell stays
  Cells,    // every cell is cleared whole, then text is copied into it
  Function  // fill makes it
};

struct Default {
  DefaultKind kind;
  double value = 0;
  const float* values = nullptr;
  std::size_t size = 0;
  const char* text = nullptr;
  void (*fill)(const CatalogueEntry&) = nullptr;
};

// Flags of an entry.
enum CatalogueFlag : unsigned {
  // No file stores it (the master's name, mute and solo, the VCAs' mutes and
  // solos): it goes with the mix document, whose recall resets it and whose
  // unstored changes count it.
  kInNoFile = 1u << 0,
  // The Timeline draws from it: a change redraws the Timeline.
  kDrawnByTimeline = 1u << 1,
  // A new start of the tables (ClearInternalArrays) leaves it as it is;
  // only its file's recall resets it (the window colour).
  kKeptByClear = 1u << 2,
};

struct CatalogueEntry {
  Location where;
  // The file it belongs to: the recall of that file resets it
  // (ResetMixDocumentTables, ResetTrackTables, ResetRenderSettings), and
  // its changes count as that file's unstored changes.
  ProjectFile file;
  UndoKind undo;
  const char* what;             // the name of its changes in undo steps (not Effect)
  const char* const* elements;  // Global: names of the elements, closed by nullptr
  Default initial;
  unsigned flags = 0;

  unsigned char* Data() const {
    return static_cast<unsigned char*>(where.table) + where.first * where.element;
  }
  std::size_t Bytes() const { return where.count * where.element; }
};

// Every entry, in the order in which an undo step of several changes is
// named after its first.
struct CatalogueRange {
  const CatalogueEntry* first;
  const CatalogueEntry* last;
  const CatalogueEntry* begin() const { return first; }
  const CatalogueEntry* end() const { return last; }
  std::size_t size() const { return static_cast<std::size_t>(last - first); }
};
CatalogueRange ProjectCatalogue();

// Gives one entry its default.
void ResetEntry(const CatalogueEntry& entry);
// Gives every entry of a file its default (the reset before its recall).
void ResetFileEntries(ProjectFile file);
// Gives every entry its default but those kept by a new start.
void ResetEntriesForNewStart();
