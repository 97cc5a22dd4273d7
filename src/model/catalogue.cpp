// The catalogue of the project's tables and settings, and the defaults made
// from it.
#include "model/catalogue.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "model/model.h"

namespace {

// The type, element size and element count of a table, from its declaration.
template <typename T>
struct Cells;
// The two scalar cases end the recursion of the array case below. A table of another element type
// has no Cells and fails to compile, so a new type needs its own specialisation here and a
// CellType.
template <>
struct Cells<float> {
  static constexpr CellType type = CellType::Float;
  static constexpr std::size_t element = sizeof(float);
  static constexpr std::size_t count = 1;
};
template <>
struct Cells<int> {
  static constexpr CellType type = CellType::Int;
  static constexpr std::size_t element = sizeof(int);
  static constexpr std::size_t count = 1;
};
// A char array is one text cell.
template <std::size_t N>
struct Cells<char[N]> {
  static constexpr CellType type = CellType::Text;
  // The element is the whole cell, terminator included, so that stepping by one element goes from
  // one text to the next.
  static constexpr std::size_t element = N;
  static constexpr std::size_t count = 1;
};
// Peels off one dimension at a time and multiplies the counts: float[144][512] gives 144 * 512 =
// 73728 elements of type Float. For an array of text cells the recursion stops at char[N], which
// the compiler prefers to this case as the more specialised one, so 144 names count as 144
// elements and not as their characters.
template <typename T, std::size_t N>
struct Cells<T[N]> {
  static constexpr CellType type = Cells<T>::type;
  static constexpr std::size_t element = Cells<T>::element;
  static constexpr std::size_t count = N * Cells<T>::count;
};

// The table is taken by reference because an array passed by value would decay to a pointer and
// lose the dimensions that Cells reads. first and count are in elements, not bytes, and nothing
// checks them against the table's size. The byte size stays that of the whole table even when the
// entry covers only a part.
template <typename T>
constexpr Location Locate(const char* name, T& table, std::size_t first = 0,
                          std::size_t count = Cells<T>::count) {
  return {name, &table, sizeof table, Cells<T>::type, Cells<T>::element, first, count};
}
// The whole table, or its elements first .. first + count - 1, by the name
// model.h declares it with.
#define TABLE(table) Locate(#table, table)
// For a table of text cells first is a cell number, which for NameBuffer is the slot itself. Parts
// of one table must not overlap, or the reset of one file would also overwrite what belongs to
// another.
#define PART(table, first, count) Locate(#table, table, first, count)

// A double holds the default of int and float tables alike; FillEntry converts it to the type of
// the table.
constexpr Default Fill(double value) { return {DefaultKind::Fill, value}; }
template <std::size_t N>
constexpr Default Rows(const float (&row)[N]) {
  // Only the pointer to the row is kept, so the array must live as long as the catalogue does;
  // those below are static. N is taken from the array, which lets a row name just its leading
  // values.
  return {DefaultKind::Rows, 0, row, N};
}
// Carries the same data as Rows; the kind alone decides whether ResetEntry repeats the values or
// puts them down once.
template <std::size_t N>
constexpr Default Values(const float (&values)[N]) {
  return {DefaultKind::Values, 0, values, N};
}
constexpr Default Text(const char* text) { return {DefaultKind::Text, 0, nullptr, 0, text}; }
// Unlike Text, this clears each cell before the copy, so no bytes of an older, longer text stay
// behind the terminator.
constexpr Default Cleared(const char* text) { return {DefaultKind::Cells, 0, nullptr, 0, text}; }
constexpr Default Made(void (*fill)(const CatalogueEntry&)) {
  return {DefaultKind::Function, 0, nullptr, 0, nullptr, fill};
}

// Names of the elements of the reverbs and the render settings.
const char* const kReverbReturn[] = {"reverb return level", "reverb room length", nullptr};
// Name i belongs to element i of the table, so the order here must follow both the table and its
// default: kTapReturnDefault gives level 0, room length 150 and tap count 5. The closing nullptr
// marks the end, since the entry stores no length.
const char* const kTapReturn[] = {"tap reverb return level", "tap reverb room length",
                                  "tap reverb tap count", nullptr};
const char* const kReverbHighPass[] = {"reverb high pass on/off", "reverb high pass frequency",
                                       nullptr};
const char* const kReverbLowPass[] = {"reverb low pass on/off", "reverb low pass frequency",
                                      nullptr};
const char* const kReverbPosition[] = {"reverb position front/back", "reverb position left/right",
                                       "reverb position floor/ceiling", nullptr};
// The first three elements are the ones that MixFileStart adds up as minutes, seconds and
// milliseconds, so their order can't change here alone.
const char* const kPreview[] = {"preview start minutes", "preview start seconds",
                                "preview start milliseconds", "preview length", nullptr};
const char* const kXin[] = {"Xin minutes", "Xin seconds", "Xin milliseconds", nullptr};
const char* const kXout[] = {"Xout minutes", "Xout seconds", "Xout milliseconds", nullptr};
const char* const kHeadTail[] = {"head", "tail", nullptr};

// Default row of each effect block: off, then its parameters.
const float kCompRow[] = {0, 0, 10, 100, 1.5f};
// Four values for a row of EFFECT_ROW elements: PutValues sets the rest of each row to 0.
const float kNlcRow[] = {0, 0, 300, 2};
const float kOffRow[] = {0, 0};
// Also the default of Pband1, so a change here reaches two effect blocks.
const float kLowShelfRow[] = {0, 500, 0, 1};
const float kBand2Row[] = {0, 2500, 0, 1};
const float kHighShelfRow[] = {0, 8000, 0, 1};
const float kHighPassRow[] = {0, 100};

// Defaults of the reverbs, and of the time indices in use (the first).
const float kReverbReturnDefault[] = {0, 150};
const float kTapReturnDefault[] = {0, 150, 5};
// The high pass of the reverb, starting at 150; the one in the effect blocks has its own row above
// and starts at 100.
const float kHighPassDefault[] = {0, 150};
const float kLowPassDefault[] = {0, 7000};
const float kPositionDefault[] = {37, 39, 43};
// One value for a table with one element per time index: the first index starts active and the
// others get 0.
const float kFirstIndexActive[] = {1};

// "Submix 1" .. "Submix 8", "VCA 1" .. "VCA 8".
void GroupNames(const CatalogueEntry& e) {
  // snprintf writes no further than its terminator, so the cells are zeroed first to leave no old
  // bytes behind a shorter name. The clearing goes by the entry, but the names below go straight
  // to NameBuffer: the entry that uses this function must cover the slots of both the submixes and
  // the VCAs.
  std::memset(e.Data(), 0, e.Bytes());
  for (int n = 1; n <= NUM_GROUPS; ++n) {
    std::snprintf(NameBuffer[SubmixSlot(n)], NAME_CELL, "Submix %i", n);
    std::snprintf(NameBuffer[VcaSlot(n)], NAME_CELL, "VCA %i", n);
  }
}

using F = ProjectFile;
using U = UndoKind;
constexpr unsigned kDrawn = kDrawnByTimeline;
// An entry of this many cells from SubmixSlot(1) on takes in the VCAs because their slots follow
// those of the submixes; with 8 groups it is 16 cells.
constexpr std::size_t kGroupSlots = 2 * NUM_GROUPS;  // the submixes and VCAs

// The order is the order in which a step of several changes is named after
// its first: the timeline, the time indices, the slots, the effects, the
// reverbs, the routing, the mix name, the render settings.
constexpr CatalogueEntry kCatalogue[] = {
    // faders.txt
    {TABLE(Volume), F::Faders, U::Timeline, "level", nullptr, Fill(0), kDrawn},
    {TABLE(Offset), F::Faders, U::Timeline, "offset", nullptr, Fill(0), kDrawn},
    {TABLE(Ramp), F::Faders, U::Timeline, "ramp", nullptr, Fill(0), kDrawn},
    {TABLE(Shape), F::Faders, U::Timeline, "shape", nullptr, Fill(1), kDrawn},
    {TABLE(ChanActive), F::Faders, U::Timeline, "auto", nullptr, Fill(0), kDrawn},
    {TABLE(PanPoint), F::Faders, U::Timeline, "pan point", nullptr, Fill(0), kDrawn},
    {TABLE(PanOffset), F::Faders, U::Timeline, "pan offset", nullptr, Fill(0), kDrawn},
    {TABLE(PanRamp), F::Faders, U::Timeline, "pan ramp", nullptr, Fill(0), kDrawn},
    {TABLE(PanShape), F::Faders, U::Timeline, "pan shape", nullptr, Fill(1), kDrawn},
    {TABLE(PanActive), F::Faders, U::Timeline, "pan auto", nullptr, Fill(0), kDrawn},
    {TABLE(Send1Level), F::Faders, U::Timeline, "reverb send point", nullptr, Fill(0), kDrawn},
    {TABLE(Send1Offset), F::Faders, U::Timeline, "reverb send offset", nullptr, Fill(0), kDrawn},
    {TABLE(Send1Ramp), F::Faders, U::Timeline, "reverb send ramp", nullptr, Fill(0), kDrawn},
    {TABLE(Send1Shape), F::Faders, U::Timeline, "reverb send shape", nullptr, Fill(1), kDrawn},
    {TABLE(Send1Active), F::Faders, U::Timeline, "reverb send auto", nullptr, Fill(0), kDrawn},
    {TABLE(Send2Level), F::Faders, U::Timeline, "tap reverb send point", nullptr, Fill(0), kDrawn},
    {TABLE(Send2Offset), F::Faders, U::Timeline, "tap reverb send offset", nullptr, Fill(0),
     kDrawn},
    {TABLE(Send2Ramp), F::Faders, U::Timeline, "tap reverb send ramp", nullptr, Fill(0), kDrawn},
    {TABLE(Send2Shape), F::Faders, U::Timeline, "tap reverb send shape", nullptr, Fill(1), kDrawn},
    {TABLE(Send2Active), F::Faders, U::Timeline, "tap reverb send auto", nullptr, Fill(0), kDrawn},
    {TABLE(IndexMin), F::Faders, U::Index, "min/meas", nullptr, Fill(0), kDrawn},
    {TABLE(IndexSec), F::Faders, U::Index, "sec/beat", nullptr, Fill(0), kDrawn},
    {TABLE(IndexMsec), F::Faders, U::Index, "msec/tick", nullptr, Fill(0), kDrawn},
    {TABLE(IndexActiveArray), F::Faders, U::Index, "Active", nullptr, Values(kFirstIndexActive),
     kDrawn},
    {TABLE(CueNameBuffer), F::Faders, U::Index, "cue name", nullptr, Cleared(""), kDrawn},
    {TABLE(Pan), F::Faders, U::Slot, "pan", nullptr, Fill(0)},
    // Names, solos and mutes: the regular channels' are in tracks.txt, the
    // submixes' and (names only) the VCAs' in faders.txt.
    {PART(SoloArray, MASTER_SLOT, 1), F::Faders, U::Slot, "solo", nullptr, Fill(0), kInNoFile},
    {PART(SoloArray, 1, NUM_CHANNELS), F::Tracks, U::Slot, "solo", nullptr, Fill(0), kDrawn},
    {PART(SoloArray, SubmixSlot(1), NUM_GROUPS), F::Faders, U::Slot, "solo", nullptr, Fill(0),
     kDrawn},
    {PART(SoloArray, VcaSlot(1), NUM_GROUPS), F::Faders, U::Slot, "solo", nullptr, Fill(0),
     kInNoFile},
    {PART(MuteArray, MASTER_SLOT, 1), F::Faders, U::Slot, "mute", nullptr, Fill(0), kInNoFile},
    {PART(MuteArray, 1, NUM_CHANNELS), F::Tracks, U::Slot, "mute", nullptr, Fill(0), kDrawn},
    {PART(MuteArray, SubmixSlot(1), NUM_GROUPS), F::Faders, U::Slot, "mute", nullptr, Fill(0),
     kDrawn},
    {PART(MuteArray, VcaSlot(1), NUM_GROUPS), F::Faders, U::Slot, "mute", nullptr, Fill(0),
     kInNoFile},
    {PART(NameBuffer, MASTER_SLOT, 1), F::Faders, U::Slot, "name", nullptr, Cleared("Master"),
     kDrawn | kInNoFile},
    {PART(NameBuffer, 1, NUM_CHANNELS), F::Tracks, U::Slot, "name", nullptr, Cleared(""), kDrawn},
    {PART(NameBuffer, SubmixSlot(1), kGroupSlots), F::Faders, U::Slot, "name", nullptr,
     Made(GroupNames), kDrawn},
    // The effect blocks: 144 rows of 8, whose undo steps the effect table
    // names (model/effect_params.h).
    {TABLE(Pcomp), F::Faders, U::Effect, nullptr, nullptr, Rows(kCompRow)},
    {TABLE(Prms), F::Faders, U::Effect, nullptr, nullptr, Rows(kCompRow)},
    {TABLE(Pnlc), F::Faders, U::Effect, nullptr, nullptr, Rows(kNlcRow)},
    {TABLE(Plim), F::Faders, U::Effect, nullptr, nullptr, Rows(kOffRow)},
    {TABLE(Plshelf), F::Faders, U::Effect, nullptr, nullptr, Rows(kLowShelfRow)},
    {TABLE(Pband1), F::Faders, U::Effect, nullptr, nullptr, Rows(kLowShelfRow)},
    {TABLE(Pband2), F::Faders, U::Effect, nullptr, nullptr, Rows(kBand2Row)},
    {TABLE(Phshelf), F::Faders, U::Effect, nullptr, nullptr, Rows(kHighShelfRow)},
    {TABLE(Php), F::Faders, U::Effect, nullptr, nullptr, Rows(kHighPassRow)},
    {TABLE(Pfxg), F::Faders, U::Effect, nullptr, nullptr, Rows(kOffRow)},
    {TABLE(Prev), F::Faders, U::Effect, nullptr, nullptr, Rows(kOffRow)},
    {TABLE(Ptrev), F::Faders, U::Effect, nullptr, nullptr, Rows(kOffRow)},
    // The reverbs and the routing.
    {TABLE(Prtn), F::Faders, U::Global, nullptr, kReverbReturn, Values(kReverbReturnDefault)},
    {TABLE(Ptrtn), F::Faders, U::Global, nullptr, kTapReturn, Values(kTapReturnDefault)},
    {TABLE(Prhp), F::Faders, U::Global, nullptr, kReverbHighPass, Values(kHighPassDefault)},
    {TABLE(Prlp), F::Faders, U::Global, nullptr, kReverbLowPass, Values(kLowPassDefault)},
    {TABLE(Prev_width), F::Faders, U::Global, "reverb width", nullptr, Fill(50)},
    {TABLE(Prev_position), F::Faders, U::Global, nullptr, kReverbPosition,
     Values(kPositionDefault)},
    {TABLE(SubAsn), F::Faders, U::Routing, "submix", nullptr, Fill(0), kDrawn},
    {TABLE(SubOn), F::Faders, U::InUse, "submix", nullptr, Fill(0)},
    {TABLE(VcaAsn), F::Faders, U::Routing, "VCA", nullptr, Fill(0), kDrawn},
    {TABLE(VcaOn), F::Faders, U::InUse, "VCA", nullptr, Fill(0)},
    {TABLE(MixName), F::Faders, U::Global, "mix name", nullptr, Text("mixFilename"), kDrawn},
    // prefs.txt: the render settings.
    {TABLE(Path), F::Prefs, U::Global, "engine directory", nullptr, Text("")},
    {TABLE(WavDirName), F::Prefs, U::Global, "wavefile directory", nullptr, Text(""), kDrawn},
    {TABLE(MixDirName), F::Prefs, U::Global, "mix directory", nullptr, Text(""), kDrawn},
    {TABLE(LaunchCommand), F::Prefs, U::Global, "launch command", nullptr, Text("")},
    {TABLE(PreviewOn), F::Prefs, U::Global, "preview mode", nullptr, Fill(0), kDrawn},
    {TABLE(PreviewArray), F::Prefs, U::Global, nullptr, kPreview, Fill(0), kDrawn},
    {TABLE(XinArray), F::Prefs, U::Global, nullptr, kXin, Fill(0), kDrawn},
    {TABLE(XoutArray), F::Prefs, U::Global, nullptr, kXout, Fill(0), kDrawn},
    {TABLE(HeadTailArray), F::Prefs, U::Global, nullptr, kHeadTail, Fill(0), kDrawn},
    {TABLE(OutbitsStore), F::Prefs, U::Global, "output bits", nullptr, Fill(24)},
    {TABLE(PanlawStore), F::Prefs, U::Global, "pan law", nullptr, Fill(3)},
    {TABLE(DitherBits), F::Prefs, U::Global, "dither bits", nullptr, Fill(1)},
    {TABLE(DitherShape), F::Prefs, U::Global, "noise-shaped dither", nullptr, Fill(DITHER_FLAT)},
    {TABLE(monoOn), F::Prefs, U::Global, "mono output", nullptr, Fill(0)},
    {TABLE(PlayMode), F::Prefs, U::Global, "play mode", nullptr, Fill(0)},
    {TABLE(DeviceName), F::Prefs, U::Global, "play device", nullptr, Text("default")},
    {TABLE(color), F::Prefs, U::Global, "window colour", nullptr, Fill(kDefaultColor),
     kDrawn | kKeptByClear},
    {TABLE(LoudnessOn), F::Prefs, U::Global, "loudness target", nullptr, Fill(0)},
    {TABLE(LoudnessTarget), F::Prefs, U::Global, "loudness target", nullptr,
     Fill(DEFAULT_LOUDNESS_TARGET)},
    {TABLE(TruePeakCeiling), F::Prefs, U::Global, "true-peak ceiling", nullptr,
     Fill(DEFAULT_CEILING)},
    {TABLE(StemsOn), F::Prefs, U::Global, "stems", nullptr, Fill(0)},
    {TABLE(StemSource), F::Prefs, U::Global, "stems", nullptr, Fill(STEMS_OF_BUSES)},
    {TABLE(DualMonoOn), F::Prefs, U::Global, "dual-mono loudness", nullptr, Fill(0)},
    {TABLE(GainOnlyOn), F::Prefs, U::Global, "gain only", nullptr, Fill(0)},
    // the extension of the mix and stems that the lanes draw
    {TABLE(OutputFormat), F::Prefs, U::Global, "output format", nullptr, Fill(FORMAT_WAV), kDrawn},
    {TABLE(MixRate), F::Prefs, U::Global, "mix rate", nullptr, Fill(0)},
    {TABLE(Mp3Vbr), F::Prefs, U::Global, "MP3 bit rate", nullptr, Fill(0)},
    {TABLE(CueSheetOn), F::Prefs, U::Global, "CUE sheet", nullptr, Fill(0)},
};

#undef TABLE
#undef PART

// T must be the type that e.where.type stands for, as the cast checks nothing. The loop starts at
// Data(), the entry's own first element, so the other parts of a shared table stay untouched.
template <typename T>
void FillElements(const CatalogueEntry& e, T value) {
  T* p = reinterpret_cast<T*>(e.Data());
  for (std::size_t i = 0; i < e.where.count; ++i) p[i] = value;
}

// Element i of the entry: values[i % period] while within values, else 0.
template <typename T>
void PutValues(const CatalogueEntry& e, std::size_t period) {
  // As in FillElements, the caller picks T from the cell type.
  T* p = reinterpret_cast<T*>(e.Data());
  const Default& d = e.initial;
  for (std::size_t i = 0; i < e.where.count; ++i) {
    // With rows of 8 and kNlcRow, element 10 has k = 2 and gets 300, while element 12 has k = 4,
    // past the four values, and gets 0.
    const std::size_t k = i % period;
    p[i] = k < d.size ? static_cast<T>(d.values[k]) : T{};
  }
}

// Zero is handled without regard to the type. Any other value must belong to a number table:
// whatever isn't Float is written as int, so a text entry needs the Text or Cells default instead.
void FillEntry(const CatalogueEntry& e) {
  const double v = e.initial.value;
  if (v == 0) {
    std::memset(e.Data(), 0, e.Bytes());  // 0.0f is all zero bits too
  } else if (e.where.type == CellType::Float) {
    FillElements(e, static_cast<float>(v));
  } else {
    FillElements(e, static_cast<int>(v));
  }
}

// Turns the cell type, known only at run time, into the template argument. Anything but Float is
// taken as int, so this too is for number tables only.
void PutEntryValues(const CatalogueEntry& e, std::size_t period) {
  if (e.where.type == CellType::Float)
    PutValues<float>(e, period);
  else
    PutValues<int>(e, period);
}

// Puts the same text into every cell of the entry, passing the cell's size as the limit of the
// copy. Data() is a byte pointer, so i has to be multiplied by the element size to reach cell i.
// With clear_cells false, the clearing of the whole entry is left out and only the copy is made.
void PutText(const CatalogueEntry& e, bool clear_cells) {
  if (clear_cells) std::memset(e.Data(), 0, e.Bytes());
  for (std::size_t i = 0; i < e.where.count; ++i)
    CopyToCell(reinterpret_cast<char*>(e.Data() + i * e.where.element), e.where.element,
               e.initial.text);
}

}  // namespace

// The range points into a constant table built at compile time, so it can be used at any moment,
// even while other static objects are being set up, and its pointers stay valid until the program
// ends.
CatalogueRange ProjectCatalogue() { return {std::begin(kCatalogue), std::end(kCatalogue)}; }

// Writes straight into the project's tables and tells nobody: the history finds the change by
// comparison at its next checkpoint, and a caller that shows the data has to refresh the windows
// itself. A new DefaultKind needs a case here, because one without a case would leave the entry as
// it was.
void ResetEntry(const CatalogueEntry& e) {
  switch (e.initial.kind) {
    case DefaultKind::Fill:
      FillEntry(e);
      break;
    case DefaultKind::Rows:
      // The period is the row length, so the values start again with each row and every slot gets
      // the same default.
      PutEntryValues(e, EFFECT_ROW);
      break;
    case DefaultKind::Values:
      // The period is the whole entry, so i % period is i itself and the values appear once:
      // kFirstIndexActive puts 1 into element 0 and 0 into those after it.
      PutEntryValues(e, e.where.count);
      break;
    case DefaultKind::Text:
      PutText(e, false);
      break;
    case DefaultKind::Cells:
      PutText(e, true);
      break;
    case DefaultKind::Function:
      // The function gets the entry, but has to find the default itself; value, values and text
      // aren't used for this kind.
      e.initial.fill(e);
      break;
  }
}

// Goes by entry and not by table, so a table split between files is reset only in part: Tracks
// clears the names, solos and mutes of the regular channels and leaves those of the submixes,
// which belong to Faders. The flags play no role here, so entries that no file stores are reset
// along with Faders, and the window colour along with Prefs.
void ResetFileEntries(ProjectFile file) {
  for (const CatalogueEntry& e : kCatalogue)
    if (e.file == file) ResetEntry(e);
}

// Covers all three files in one pass and passes over only the entries flagged kKeptByClear, which
// in the table above is the window colour alone.
void ResetEntriesForNewStart() {
  for (const CatalogueEntry& e : kCatalogue)
    if (!(e.flags & kKeptByClear)) ResetEntry(e);
}
