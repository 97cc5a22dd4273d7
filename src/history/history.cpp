// The undo history over the project's tables. Every entry of the catalogue
// (model/catalogue.h) is a region: a stretch of memory cut into units (one
// number, or one whole text cell). A checkpoint keeps a copy of every region; a step holds,
// for each run of units that differ from the checkpoint, its old and its new
// bytes. Undo writes the old bytes back, redo the new ones.
//
// Units are whole numbers and whole text cells so that an undo restores a
// value as it was: a store may change a cell between two steps (the "----"
// name of an unnamed track), and restoring only some of its bytes would
// leave a mix of both texts.
#include "history/history.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "model/catalogue.h"
#include "model/effect_params.h"
#include "model/model.h"

namespace {

using Kind = UndoKind;

// A stretch of the project in the history: one catalogue entry.
struct Region {
  unsigned char* data;
  std::size_t size;
  std::size_t unit;  // one number, or one whole text cell
  ProjectFile file;
  Kind kind;
  const char* what;
  const char* const* elements;  // names of the elements, closed by nullptr
  const EffectBlock* effect;    // Effect: its block, which names its elements
  int first_slot;               // Slot: slot of the first unit
  std::size_t base = 0;         // offset of the copy in the checkpoint
  std::size_t image = 0;        // offset of the copy in its file's image
};

// Every entry of the catalogue, in its order (the order in which a step of
// several changes is named after its first).
std::vector<Region> BuildRegions() {
  std::vector<Region> r;
  for (const CatalogueEntry& e : ProjectCatalogue()) {
    const EffectBlock* effect =
        e.undo == Kind::Effect
            ? FindEffectBlock(static_cast<const float(*)[EFFECT_ROW]>(e.where.table))
            : nullptr;
    r.push_back({e.Data(), e.Bytes(), e.where.element, e.file, e.undo, e.what, e.elements, effect,
                 static_cast<int>(e.where.first)});
  }
  return r;
}

constexpr int kFiles = kProjectFileCount;

int FileNumber(ProjectFile f) { return static_cast<int>(f); }

// One run of changed units of a region: its old bytes, then its new bytes,
// stand at `bytes` in the step's byte store.
struct Range {
  std::uint32_t region;
  std::uint32_t offset;
  std::uint32_t size;
  std::uint32_t bytes;
};

struct Step {
  std::string name;
  std::vector<Range> ranges;
  std::vector<unsigned char> bytes;
  std::size_t Memory() const {
    return sizeof(Step) + name.capacity() + ranges.capacity() * sizeof(Range) + bytes.capacity();
  }
};

// What a project file holds, as far as its last store or recall tells:
// its bytes and the writer that composes them from the project.
struct FileBytes {
  std::string text;
  FileComposer compose = nullptr;
  // Whether a store of the project as recalled changes them, found when
  // first asked.
  bool differs_known = true;
  bool differs = false;
  // The last comparison of a store's text with the file, valid while the
  // project is the checkpoint of that change count.
  bool cached = false;
  std::uint64_t cached_at = 0;
  bool cached_differs = false;
};

struct History {
  std::vector<Region> regions;
  std::vector<unsigned char> checkpoint;
  std::vector<unsigned char> images[kFiles];
  FileBytes files[kFiles];
  std::deque<Step> undo;   // oldest first
  std::vector<Step> redo;  // the next redo last
  std::size_t step_bytes = 0;
  std::string pending_name;
  std::uint64_t changes = 0;  // see HistoryChangeCount
};

// Compared at once before the units of a stretch are: most of the project
// stays as it was, and one comparison of a large stretch is fast. A multiple
// of every unit size.
constexpr std::size_t kStretch = 4096;

History& TheHistory();

void CopyRegionsTo(History& h, std::vector<unsigned char>& copy, bool image, int file) {
  for (const Region& r : h.regions) {
    if (image && FileNumber(r.file) != file) continue;
    std::memcpy(copy.data() + (image ? r.image : r.base), r.data, r.size);
  }
}

void Reset(History& h) {
  ++h.changes;
  h.undo.clear();
  h.redo.clear();
  h.step_bytes = 0;
  h.pending_name.clear();
  CopyRegionsTo(h, h.checkpoint, false, 0);
  for (int f = 0; f < kFiles; ++f) CopyRegionsTo(h, h.images[f], true, f);
}

History& TheHistory() {
  static History* h = [] {
    auto* made = new History;
    made->regions = BuildRegions();
    std::size_t total = 0;
    std::size_t image_sizes[kFiles] = {};
    for (Region& r : made->regions) {
      r.base = total;
      total += r.size;
      r.image = image_sizes[FileNumber(r.file)];
      image_sizes[FileNumber(r.file)] += r.size;
    }
    made->checkpoint.resize(total);
    for (int f = 0; f < kFiles; ++f) made->images[f].resize(image_sizes[f]);
    Reset(*made);
    return made;
  }();
  return *h;
}

std::size_t FixedBytes(const History& h) {
  std::size_t n = h.checkpoint.capacity();
  for (const auto& image : h.images) n += image.capacity();
  return n;
}

// ---------------------------------------------------------------------------
// Names of steps
// ---------------------------------------------------------------------------

std::string SlotName(int slot) {
  char text[32];
  if (slot == MASTER_SLOT) return "the master";
  if (slot <= NUM_CHANNELS)
    std::snprintf(text, sizeof text, "channel %i", slot);
  else if (slot <= SubmixSlot(NUM_GROUPS))
    std::snprintf(text, sizeof text, "submix %i", slot - NUM_CHANNELS);
  else
    std::snprintf(text, sizeof text, "VCA %i", slot - NUM_CHANNELS - NUM_GROUPS);
  return text;
}

std::string Describe(const Region& r, std::size_t unit) {
  const int u = static_cast<int>(unit);
  char text[160];
  switch (r.kind) {
    case Kind::Timeline:
      std::snprintf(text, sizeof text, "%s of %s at time index %i", r.what,
                    SlotName(u / NUM_INDICES).c_str(), u % NUM_INDICES + 1);
      break;
    case Kind::Index:
      std::snprintf(text, sizeof text, "%s of time index %i", r.what, u + 1);
      break;
    case Kind::Slot:
      std::snprintf(text, sizeof text, "%s of %s", r.what, SlotName(r.first_slot + u).c_str());
      break;
    case Kind::Effect: {
      const int element = u % EFFECT_ROW;
      // Elements past a block's parameters are never edited; named for
      // completeness only.
      if (const char* name = EffectElementUndoName(*r.effect, element))
        std::snprintf(text, sizeof text, "%s %s of %s", r.effect->undo_name, name,
                      SlotName(u / EFFECT_ROW).c_str());
      else
        std::snprintf(text, sizeof text, "%s element %i of %s", r.effect->undo_name, element,
                      SlotName(u / EFFECT_ROW).c_str());
      break;
    }
    case Kind::Routing:
      std::snprintf(text, sizeof text, "routing of channel %i to %s %i", u / NUM_GROUPS + 1, r.what,
                    u % NUM_GROUPS + 1);
      break;
    case Kind::InUse:
      std::snprintf(text, sizeof text, "%s %i in use", r.what, u + 1);
      break;
    case Kind::Global:
      std::snprintf(text, sizeof text, "%s", r.elements ? r.elements[u] : r.what);
      break;
  }
  return text;
}

// The name of a step without a command's name: its first change, and how
// many more it holds. The in-use flags follow from the routing and are
// named only when nothing else changed.
std::string NameFromChanges(const History& h, const Step& s) {
  std::size_t count = 0;
  const Range* first = nullptr;
  for (int pass = 0; pass < 2 && count == 0; ++pass) {
    for (const Range& g : s.ranges) {
      const Region& r = h.regions[g.region];
      if (pass == 0 && r.kind == Kind::InUse) continue;
      if (!first) first = &g;
      count += g.size / r.unit;
    }
  }
  if (!first) return "change";
  const Region& r = h.regions[first->region];
  std::string name = Describe(r, first->offset / r.unit);
  if (count > 1) {
    char more[48];
    std::snprintf(more, sizeof more, " and %zu more change%s", count - 1, count > 2 ? "s" : "");
    name += more;
  }
  return name;
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

void AddRange(Step& s, std::uint32_t region, const Region& r, const unsigned char* old_copy,
              std::size_t offset, std::size_t size) {
  const std::size_t at = s.bytes.size();
  s.ranges.push_back({region, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(size),
                      static_cast<std::uint32_t>(at)});
  s.bytes.insert(s.bytes.end(), old_copy + offset, old_copy + offset + size);
  s.bytes.insert(s.bytes.end(), r.data + offset, r.data + offset + size);
}

// Appends the runs of units of region i that differ from the checkpoint.
void DiffRegion(History& h, std::uint32_t i, Step& s) {
  const Region& r = h.regions[i];
  const unsigned char* now = r.data;
  const unsigned char* old = h.checkpoint.data() + r.base;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t run = kNone;
  for (std::size_t pos = 0; pos < r.size;) {
    const std::size_t len = std::min(kStretch, r.size - pos);
    if (run == kNone && std::memcmp(now + pos, old + pos, len) == 0) {
      pos += len;
      continue;
    }
    for (std::size_t u = pos; u < pos + len; u += r.unit) {
      const bool differs = std::memcmp(now + u, old + u, r.unit) != 0;
      if (differs && run == kNone) run = u;
      if (!differs && run != kNone) {
        AddRange(s, i, r, old, run, u - run);
        run = kNone;
      }
    }
    pos += len;
  }
  if (run != kNone) AddRange(s, i, r, old, run, r.size - run);
}

// Writes one side of a step into the project and the checkpoint.
void Apply(History& h, const Step& s, bool forward) {
  auto put = [&h, &s, forward](const Range& g) {
    const Region& r = h.regions[g.region];
    const unsigned char* from = s.bytes.data() + g.bytes + (forward ? g.size : 0);
    std::memcpy(r.data + g.offset, from, g.size);
    std::memcpy(h.checkpoint.data() + r.base + g.offset, from, g.size);
  };
  if (forward) {
    for (const Range& g : s.ranges) put(g);
  } else {
    for (auto it = s.ranges.rbegin(); it != s.ranges.rend(); ++it) put(*it);
  }
}

void DropRedo(History& h) {
  for (const Step& s : h.redo) h.step_bytes -= s.Memory();
  h.redo.clear();
}

// Drops the oldest steps until the history fits its limits.
void Trim(History& h) {
  while (!h.undo.empty() && (h.undo.size() > HISTORY_MAX_STEPS ||
                             FixedBytes(h) + h.step_bytes > HISTORY_MEMORY_LIMIT)) {
    h.step_bytes -= h.undo.front().Memory();
    h.undo.pop_front();
  }
}

void Record(History& h) {
  Step s;
  for (std::uint32_t i = 0; i < h.regions.size(); ++i) DiffRegion(h, i, s);
  const std::string name = std::move(h.pending_name);
  h.pending_name.clear();
  if (s.ranges.empty()) return;
  ++h.changes;
  // The checkpoint takes the new bytes.
  for (const Range& g : s.ranges) {
    const Region& r = h.regions[g.region];
    std::memcpy(h.checkpoint.data() + r.base + g.offset, r.data + g.offset, g.size);
  }
  s.name = name.empty() ? NameFromChanges(h, s) : name;
  s.ranges.shrink_to_fit();
  s.bytes.shrink_to_fit();
  DropRedo(h);
  h.step_bytes += s.Memory();
  h.undo.push_back(std::move(s));
  Trim(h);
}

bool DiffersFromImage(const History& h, int file) {
  for (const Region& r : h.regions)
    if (FileNumber(r.file) == file &&
        std::memcmp(r.data, h.images[file].data() + r.image, r.size) != 0)
      return true;
  return false;
}

bool DiffersFromCheckpoint(const History& h, int file) {
  for (const Region& r : h.regions)
    if (FileNumber(r.file) == file &&
        std::memcmp(r.data, h.checkpoint.data() + r.base, r.size) != 0)
      return true;
  return false;
}

bool Unstored(History& h, int file) {
  FileBytes& f = h.files[file];
  if (!DiffersFromImage(h, file)) {
    if (!f.differs_known) {
      f.differs = f.compose(f.text) != f.text;
      f.differs_known = true;
    }
    return f.differs;
  }
  if (f.compose == nullptr) return true;
  // The project changed since: what a store would write decides, composed
  // once per change (a change not yet checkpointed is composed each time).
  const bool settled = !DiffersFromCheckpoint(h, file);
  if (settled && f.cached && f.cached_at == h.changes) return f.cached_differs;
  const bool differs = f.compose(f.text) != f.text;
  f.cached = settled;
  f.cached_at = h.changes;
  f.cached_differs = differs;
  return differs;
}

void ForgetFileBytes(History& h, int file) { h.files[file] = FileBytes(); }

// A change of one unit by what was changed, without where: "level", "mix
// name", "Peak Comp threshold".
std::string ChangeLabel(const Region& r, std::size_t unit) {
  switch (r.kind) {
    case Kind::Effect: {
      const char* name = EffectElementUndoName(*r.effect, static_cast<int>(unit % EFFECT_ROW));
      return std::string(r.effect->undo_name) + " " + (name ? name : "element");
    }
    case Kind::Routing:
      return std::string(r.what) + " routing";
    case Kind::Global:
      return r.elements ? r.elements[unit] : r.what;
    default:
      return r.what;
  }
}

// "level" once, "2 levels" more often.
std::string Counted(const std::string& label, std::size_t count) {
  if (count == 1) return label;
  const char last = label.empty() ? ' ' : label.back();
  const bool plural = last >= 'a' && last <= 'z' && last != 's';
  return std::to_string(count) + " " + label + (plural ? "s" : "");
}

// What differs in file's regions from what the file holds, counted by label
// in the order of the regions.
std::vector<std::pair<std::string, std::size_t>> CountChanges(const History& h, int file) {
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const Region& r : h.regions) {
    // The in-use flags follow from the routing.
    if (FileNumber(r.file) != file || r.kind == Kind::InUse) continue;
    const unsigned char* then = h.images[file].data() + r.image;
    if (std::memcmp(r.data, then, r.size) == 0) continue;
    for (std::size_t u = 0; u < r.size; u += r.unit) {
      if (std::memcmp(r.data + u, then + u, r.unit) == 0) continue;
      const std::string label = ChangeLabel(r, u / r.unit);
      auto it = std::find_if(counts.begin(), counts.end(),
                             [&label](const auto& c) { return c.first == label; });
      if (it == counts.end()) {
        counts.emplace_back(label, 1);
      } else {
        ++it->second;
      }
    }
  }
  return counts;
}

}  // namespace

void HistoryReset() {
  History& h = TheHistory();
  Reset(h);
  for (int f = 0; f < kFiles; ++f) ForgetFileBytes(h, f);
}

void HistoryResetKeepingRecalls() { Reset(TheHistory()); }

void HistoryCheckpoint() { Record(TheHistory()); }

void HistoryNameStep(const char* name) {
  History& h = TheHistory();
  if (!h.pending_name.empty() || name == nullptr || name[0] == '\0') return;
  Record(h);
  h.pending_name = name;
}

std::string HistoryUndo() {
  History& h = TheHistory();
  Record(h);
  if (h.undo.empty()) return std::string();
  Step s = std::move(h.undo.back());
  h.undo.pop_back();
  Apply(h, s, false);
  ++h.changes;
  std::string name = s.name;
  h.redo.push_back(std::move(s));
  return name;
}

std::string HistoryRedo() {
  History& h = TheHistory();
  Record(h);
  if (h.redo.empty()) return std::string();
  Step s = std::move(h.redo.back());
  h.redo.pop_back();
  Apply(h, s, true);
  ++h.changes;
  std::string name = s.name;
  h.undo.push_back(std::move(s));
  Trim(h);
  return name;
}

std::uint64_t HistoryChangeCount() { return TheHistory().changes; }

std::size_t HistoryUndoCount() { return TheHistory().undo.size(); }
std::size_t HistoryRedoCount() { return TheHistory().redo.size(); }

std::size_t HistoryMemoryBytes() {
  const History& h = TheHistory();
  return FixedBytes(h) + h.step_bytes;
}

std::size_t HistoryLastStepBytes() {
  const History& h = TheHistory();
  return h.undo.empty() ? 0 : h.undo.back().Memory();
}

void HistoryStoreBegins() { Record(TheHistory()); }

bool HistoryFileStored(ProjectFile file, bool ok, const std::string* text, FileComposer compose) {
  History& h = TheHistory();
  ++h.changes;  // what the store itself changed is taken in here
  CopyRegionsTo(h, h.checkpoint, false, 0);
  if (!ok) return ok;
  const int n = FileNumber(file);
  CopyRegionsTo(h, h.images[n], true, n);
  ForgetFileBytes(h, n);
  if (text != nullptr && compose != nullptr) {
    h.files[n].text = *text;
    h.files[n].compose = compose;
  }
  return ok;
}

void HistoryFileRecalled(ProjectFile file) {
  History& h = TheHistory();
  CopyRegionsTo(h, h.images[FileNumber(file)], true, FileNumber(file));
  ForgetFileBytes(h, FileNumber(file));
}

void HistoryFileRecalled(ProjectFile file, const std::string& text, FileComposer compose) {
  HistoryFileRecalled(file);
  if (compose == nullptr) return;
  FileBytes& f = TheHistory().files[FileNumber(file)];
  f.text = text;
  f.compose = compose;
  f.differs_known = false;
}

bool HistoryFileUnstored(ProjectFile file) { return Unstored(TheHistory(), FileNumber(file)); }

std::string UnstoredFilesText() {
  History& h = TheHistory();
  std::vector<const char*> names;
  // In the order people read them in the folder.
  for (ProjectFile f : {ProjectFile::Faders, ProjectFile::Prefs, ProjectFile::Tracks})
    if (Unstored(h, FileNumber(f))) names.push_back(PROJECT_FILE_NAMES[FileNumber(f)]);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string UnstoredChangesText(ProjectFile file) {
  const History& h = TheHistory();
  const auto counts = CountChanges(h, FileNumber(file));
  // A few kinds are enough to tell what would be lost.
  constexpr std::size_t kNamed = 4;
  std::string text;
  for (std::size_t i = 0; i < counts.size() && i < kNamed; ++i) {
    if (i > 0) text += ", ";
    text += Counted(counts[i].first, counts[i].second);
  }
  if (counts.size() > kNamed) {
    std::size_t more = 0;
    for (std::size_t i = kNamed; i < counts.size(); ++i) more += counts[i].second;
    text += " and " + std::to_string(more) + " more";
  }
  return text;
}
