// The mix document reader: overlays a faders.txt text on the project.
//
// The text is split into lines once. A line counts as a key line only by its
// first field (after leading tabs), and its fields never reach into the next
// line, so a name that equals a key, "end" or nothing at all is read as a
// name. Each scanner then walks the key lines in document order, so a later
// line for the same slot or global overrides an earlier one.
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "document/document.h"
#include "model/effect_params.h"
#include "model/model.h"

namespace {

// The fields of one line after its key. Fields are cut at tabs, a run of
// tabs counting as one separator; the last field of a line kind is the rest
// of the line, tabs and blanks included. With them, what the report of a
// number that is not finite says (its text is built only when one turns
// up): where such numbers are counted (nowhere when null), the line's key
// and slot, and where the line begins in the document.
struct FieldCursor {
  std::string_view line;
  std::size_t pos;
  BadNumbers* bad;
  const char* key;
  long slot;  // -1: the line names no slot
  std::size_t begin;
};

FieldCursor Fields(const MixLines& doc, const MixLine& line) {
  return FieldCursor{doc.text.substr(line.begin, line.end - line.begin),
                     line.fields - line.begin,
                     doc.bad,
                     line.key,
                     -1,
                     line.begin};
}

std::string_view NextField(FieldCursor& c) {
  while (c.pos < c.line.size() && c.line[c.pos] == '\t') ++c.pos;
  const std::size_t start = c.pos;
  while (c.pos < c.line.size() && c.line[c.pos] != '\t') ++c.pos;
  return c.line.substr(start, c.pos - start);
}

// The rest of the line behind the separator of the field taken last: empty
// when the line has ended.
std::string_view RestOfLine(FieldCursor& c) {
  if (c.pos < c.line.size() && c.line[c.pos] == '\t') ++c.pos;
  std::string_view rest = c.line.substr(c.pos);
  c.pos = c.line.size();
  return rest;
}

// Number conversions with strtod/strtol semantics (leading blanks skipped,
// the longest numeric prefix taken, anything else 0), bounded by the field:
// a field that holds no number never takes one from the next line.
template <typename Convert>
auto ConvertField(std::string_view field, Convert convert) -> decltype(convert("")) {
  std::size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  field.remove_prefix(i);
  if (field.empty()) return 0;
  char small[64];
  if (field.size() < sizeof small) {
    std::memcpy(small, field.data(), field.size());
    small[field.size()] = '\0';
    return convert(small);
  }
  const std::string copy(field);
  return convert(copy.c_str());
}

// The field after its leading blanks.
std::string_view Trimmed(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  return field.substr(i);
}

// True when the text starts as a plain decimal number does (an optional
// minus, then a digit or a point), not as hexadecimal ("0x"): from_chars
// reads such a number as strtod does, several times faster.
bool PlainDecimalStart(std::string_view t) {
  std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
  if (i >= t.size()) return false;
  const char c = t[i];
  if (c == '0' && i + 1 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X')) return false;
  return (c >= '0' && c <= '9') || c == '.';
}

double ReadDouble(std::string_view field) {
  const std::string_view t = Trimmed(field);
  if (PlainDecimalStart(t)) {
    double v;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc()) return v;
  }
  // A "+", "inf", hexadecimal, a number beyond the double range: strtod's
  // own answer.
  return ConvertField(t, [](const char* p) { return std::strtod(p, nullptr); });
}

// The channel field of a line of key as the writer puts it, for reports.
std::string SlotName(const char* key, long slot) {
  if (slot == MASTER_SLOT) return "M";
  if (key == Str_vca && slot >= VcaSlot(1)) return std::to_string(slot - SubmixSlot(NUM_GROUPS));
  if (slot >= SubmixSlot(1) && slot <= SubmixSlot(NUM_GROUPS))
    return "G " + std::to_string(slot - NUM_CHANNELS);
  return std::to_string(slot);
}

void NoteBadNumber(const FieldCursor& c, std::string_view field) {
  if (c.bad == nullptr) return;
  std::size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  field.remove_prefix(i);
  std::string where = c.key;
  if (c.slot >= 0) where += " " + SlotName(c.key, c.slot);
  // a long field is quoted in part, never cut inside a UTF-8 character;
  // a missing one is named as such
  c.bad->Add(where + " " + (field.empty() ? "(empty)" : CutWithEllipsis(std::string(field), 40)),
             c.begin);
}

// Text that is not a number ("abc", an empty field), "nan", "inf" and
// numbers beyond the float range read as 0 and are counted, so that no
// table ever holds one and no mistyped value passes for 0.
float ReadFloat(const FieldCursor& c, std::string_view field) {
  float f;
  if (StartsWithNumber(field) && RoundsToFloat(ReadDouble(field), f)) return f;
  NoteBadNumber(c, field);
  return 0.0f;
}

// Slot and list numbers; held to a range where slot arithmetic cannot
// overflow, far outside every valid number. A field that holds no number
// ("inf", "x") reads as 0 and is counted like a value that is not finite.
long ReadInt(const FieldCursor& c, std::string_view field) {
  if (!StartsWithWholeNumber(field)) {
    NoteBadNumber(c, field);
    return 0;
  }
  const std::string_view t = Trimmed(field);
  long v;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc())  // a "+", or beyond the range of a long
    v = ConvertField(t, [](const char* p) { return std::strtol(p, nullptr, 10); });
  if (v > 1000000L) return 1000000L;
  if (v < -1000000L) return -1000000L;
  return v;
}

bool Is(std::string_view field, const char* word) { return field == word; }

// The channel field of pan, rev and trev lines: a plain slot number, "G" and
// a submix number 1..8, or "M". Gives false when the line names no slot.
bool ReadPlainSlot(FieldCursor& c, int& slot) {
  const std::string_view field = NextField(c);
  long s;
  if (Is(field, "G")) {
    const long n = ReadInt(c, NextField(c));
    if (n < 1 || n > NUM_GROUPS) return false;
    s = SubmixSlot(static_cast<int>(n));
  } else if (Is(field, "M")) {
    s = MASTER_SLOT;
  } else {
    s = ReadInt(c, field);
  }
  if (s < 0 || s >= NUM_SLOTS) return false;
  slot = static_cast<int>(s);
  c.slot = slot;
  return true;
}

// The key's own string from the table, so that lines compare by pointer.
const char* Canonical(const char* key) { return FindKey(key != nullptr ? key : ""); }

bool IsSubmixNumber(long n) { return n >= 1 && n <= NUM_GROUPS; }

ReaderMessageSink g_sink = nullptr;
void* g_sink_context = nullptr;

void Say(const ReaderMessage& m) {
  if (g_sink)
    g_sink(m, g_sink_context);
  else
    std::fputs(m.text.c_str(), stdout);
}

// Where a cursor's line begins; npos for a list given without its line.
std::size_t LineStart(const FieldCursor& c) { return c.line.data() ? c.begin : std::string::npos; }

template <typename Fn>
void ForEachLine(const MixLines& doc, const char* key, Fn fn) {
  const char* k = Canonical(key);
  if (k == nullptr) return;
  for (const MixLine& line : doc.lines)
    if (line.key == k) {
      FieldCursor c = Fields(doc, line);
      fn(c);
    }
}

// "sub"/"VCA:" lists and "subname"/"vcaname" names of one kind of group.
// Splits a channel list at commas (empty items skipped) and sets the
// routing of every channel 1..127 in column p; line is the list's line, for
// the report.
void RouteList(const FieldCursor& line, std::string_view list, int p, int (*asn)[NUM_GROUPS],
               const char* message) {
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    if (comma > pos) {
      const long c = ReadInt(line, list.substr(pos, comma - pos));
      if (c >= 1 && c <= NUM_CHANNELS) {
        asn[c - 1][p] = 1;
      } else {
        ReaderMessage m;
        m.kind = ReaderMessage::ROUTED_CHANNEL;
        m.vca = asn == VcaAsn;
        m.group = p + 1;
        m.item = std::string(list.substr(pos, comma - pos));
        m.key = line.key ? line.key : "";
        m.at = LineStart(line);
        char text[80];
        std::snprintf(text, sizeof text, message, p);
        m.text = text;
        Say(m);
      }
    }
    pos = comma + 1;
  }
}

const char* const kSubRouteMessage = "Channel assigned to sub %i is out of range!\n";
const char* const kVcaRouteMessage = "Channel assigned to VCA %i is out of range!\n";

// One kind of group: the keys of its lists and names, its in-use flags, its
// first name slot, its routing table and the messages for numbers out of
// range.
struct GroupKind {
  const char* list_key;
  const char* name_key;
  int* on;
  int first_name_slot;
  int (*asn)[NUM_GROUPS];
  const char* range_message;
  const char* route_message;
  const char* what;  // "submix", "VCA": for the reports
};

// "sub"/"VCA:" lists and "subname"/"vcaname" names of one kind of group.
void ParseGroups(const MixLines& doc, const GroupKind& kind) {
  FieldCursor lists[NUM_GROUPS] = {};  // each at its list; none: nothing to route
  ForEachLine(doc, kind.list_key, [&](FieldCursor& c) {
    const std::string_view field = NextField(c);
    const long n = ReadInt(c, field);
    if (!IsSubmixNumber(n)) {
      ReaderMessage m;
      m.vca = kind.asn == VcaAsn;
      m.item = std::string(field);
      m.key = c.key;
      m.at = c.begin;
      m.text = std::string(kind.range_message) + "\n";
      Say(m);
      return;
    }
    kind.on[n - 1] = 1;
    lists[n - 1] = c;
  });
  ForEachLine(doc, kind.name_key, [&](FieldCursor& c) {
    const long n = ReadInt(c, NextField(c));
    if (!IsSubmixNumber(n)) return;
    const std::string_view name = RestOfLine(c);
    const unsigned change = CopyTextToCell(NameBuffer[kind.first_name_slot + n - 1], name);
    if (doc.cells != nullptr)
      doc.cells->Add(doc.text, c.begin,
                     std::string("the name of ") + kind.what + " " + std::to_string(n), change,
                     NAME_CELL);
  });
  // Every group in use is routed, also one that was in use before the read.
  for (int p = 0; p < NUM_GROUPS; ++p)
    if (kind.on[p] == 1) RouteList(lists[p], RestOfLine(lists[p]), p, kind.asn, kind.route_message);
}

}  // namespace

bool IsTimelineKey(const char* key) {
  return key == Str_cue || key == Str_time || key == Str_inc || key == Str_vol || key == Str_vca ||
         key == Str_ofs || key == Str_ramp || key == Str_shape || key == Str_panpoint ||
         key == Str_sendpoint;
}

MixLines SplitMixDocument(std::string_view text) {
  MixLines doc;
  doc.text = text;
  // A few lines per hundred bytes; enough to avoid most regrowth.
  doc.timeline.reserve(text.size() / 16 + 16);
  bool have_name = false;
  bool first = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    if (!have_name && eol > pos) {
      doc.name = text.substr(pos, eol - pos);
      have_name = true;
    }
    if (!first) {
      std::size_t field = pos;
      while (field < eol && text[field] == '\t') ++field;
      std::size_t field_end = field;
      while (field_end < eol && text[field_end] != '\t') ++field_end;
      const std::string_view first_field = text.substr(field, field_end - field);
      if (first_field == "end") break;
      if (const char* key = FindKey(first_field))
        (IsTimelineKey(key) ? doc.timeline : doc.lines).push_back({pos, eol, field_end, key});
    }
    first = false;
    pos = eol + 1;
  }
  return doc;
}

void SetReaderMessageSink(ReaderMessageSink sink, void* context) {
  g_sink = sink;
  g_sink_context = context;
}

namespace {

// checkValI's rule for the slot of an effect line, its message naming the
// line and the slot as written.
bool EffectSlotValid(const FieldCursor& c, int slot, std::string_view written) {
  if (slot >= 0 && slot <= SubmixSlot(NUM_GROUPS)) return true;
  ReaderMessage m;
  m.kind = ReaderMessage::EFFECT_SLOT;
  m.item = std::string(written);
  m.key = c.key;
  m.at = c.begin;
  m.text = ">>Channel number out of range or not specified!\n";
  Say(m);
  return false;
}

}  // namespace

int checkValI(int* slot, int mode) {
  if (mode == 1 && (*slot < 0 || *slot > SubmixSlot(NUM_GROUPS))) {
    ReaderMessage m;
    m.kind = ReaderMessage::EFFECT_SLOT;
    m.item = std::to_string(*slot);
    m.text = ">>Channel number out of range or not specified!\n";
    Say(m);
    return 0;
  }
  return 1;
}

void ParamsFromBuffer(const MixLines& doc, const char* key, float* block, int width, int count) {
  for (int s = 0; s < NUM_SLOTS; ++s) block[s * width] = 0.0f;
  ForEachLine(doc, key, [&](FieldCursor& c) {
    // Channel field: a plain number (0 the master, 128..135 the submixes),
    // "G" and a submix number 1..8, or "M".
    const std::string_view field = NextField(c);
    std::string written(field);
    long s;
    if (Is(field, "G")) {
      const std::string_view number = NextField(c);
      written += " " + std::string(number);
      const long n = ReadInt(c, number);
      s = IsSubmixNumber(n) ? SubmixSlot(static_cast<int>(n)) : -1;
    } else if (Is(field, "M")) {
      s = MASTER_SLOT;
    } else {
      s = ReadInt(c, field);
    }
    const int slot = s < INT_MIN / 2 || s > INT_MAX / 2 ? -1 : static_cast<int>(s);
    if (!EffectSlotValid(c, slot, written)) return;
    c.slot = slot;
    float* row = block + slot * width;
    row[0] = 1.0f;
    for (int i = 1; i < count - 1; ++i) row[i] = ReadFloat(c, NextField(c));
    row[count - 1] = ReadFloat(c, RestOfLine(c));
  });
}

void Params1D(const MixLines& doc, const char* key, float* table) {
  ForEachLine(doc, key, [&](FieldCursor& c) {
    int slot;
    if (!ReadPlainSlot(c, slot)) return;
    table[slot] = ReadFloat(c, RestOfLine(c));
  });
}

void Params2D(const MixLines& doc, const char* key, float* block) {
  for (int s = 0; s < NUM_SLOTS; ++s) block[s * EFFECT_ROW] = 0.0f;
  ForEachLine(doc, key, [&](FieldCursor& c) {
    int slot;
    if (!ReadPlainSlot(c, slot)) return;
    // VCAs have no sends: a line for one is passed over like one outside
    // the slots, so that a store writes back what was read.
    if (slot > SubmixSlot(NUM_GROUPS)) return;
    float* row = block + slot * EFFECT_ROW;
    row[0] = 1.0f;
    row[1] = ReadFloat(c, RestOfLine(c));
  });
}

void ParamGetAmt(const MixLines& doc, const char* key, float* values, int count) {
  ForEachLine(doc, key, [&](FieldCursor& c) {
    for (int i = 0; i < count - 1; ++i) values[i] = ReadFloat(c, NextField(c));
    values[count - 1] = ReadFloat(c, RestOfLine(c));
  });
}

void ReadReverbWidth(const MixLines& doc) {
  // The writer leaves a width outside 0..100 out; such a line read from a
  // document is passed over the same way, so a store of what was recalled
  // says the same as the document did.
  ForEachLine(doc, Str_width, [&](FieldCursor& c) {
    const float width = ReadFloat(c, RestOfLine(c));
    if (width >= 0.0f && width <= 100.0f) Prev_width = width;
  });
}

void ParamGetTwo(const MixLines& doc, const char* key, float* pair) {
  const char* k = Canonical(key);
  for (const MixLine& line : doc.lines) {
    if (line.key != k) continue;
    FieldCursor c = Fields(doc, line);
    pair[0] = 1.0f;
    pair[1] = ReadFloat(c, RestOfLine(c));
    return;  // the first occurrence alone counts
  }
}

void ReadSubmixState(const MixLines& doc) {
  ForEachLine(doc, Str_submu, [&](FieldCursor& c) {
    const long n = ReadInt(c, RestOfLine(c));
    if (IsSubmixNumber(n)) MuteArray[SubmixSlot(static_cast<int>(n))] = 1;
  });
  ForEachLine(doc, Str_subso, [&](FieldCursor& c) {
    const long n = ReadInt(c, RestOfLine(c));
    if (IsSubmixNumber(n)) SoloArray[SubmixSlot(static_cast<int>(n))] = 1;
  });
}

void RouteChannel(std::string_view list, int p) {
  RouteList(FieldCursor{}, list, p, SubAsn, kSubRouteMessage);
}

void RoutetoVCA(std::string_view list, int p) {
  RouteList(FieldCursor{}, list, p, VcaAsn, kVcaRouteMessage);
}

void ParseSubmix(const MixLines& doc) {
  ParseGroups(doc, {Str_sub, Str_subname, SubOn, SubmixSlot(1), SubAsn,
                    "Submix number out of range!", kSubRouteMessage, "submix"});
}

void ParseVCA(const MixLines& doc) {
  ParseGroups(doc, {Str_VCA_List, Str_vcaname, VcaOn, VcaSlot(1), VcaAsn,
                    "VCA number out of range!", kVcaRouteMessage, "VCA"});
}

namespace {

void ReadMixName(const MixLines& doc) {
  // Any name is taken, short ones too ("Mix", "V1"), as the cell holds it:
  // cut at a NUL byte, cut to fit, a carriage return read as a blank. One
  // that the cell would hold as blanks only names nothing, so that the
  // next store writes the default and the one after it the same.
  char name[MIXNAME_CELL];
  const unsigned change = CopyTextToCell(name, doc.name);
  if (doc.cells != nullptr && !doc.name.empty())
    doc.cells->Add(doc.text, static_cast<std::size_t>(doc.name.data() - doc.text.data()),
                   "the mix name", change, MIXNAME_CELL);
  if (std::strspn(name, " \t") == std::strlen(name)) return;
  if (std::strcmp(name, MixName) != 0) std::memcpy(MixName, name, sizeof name);
}

}  // namespace

void ParseBufferMulti(const MixLines& doc) {
  ReadMixName(doc);
  // The effect rows: the switch and each parameter of the table, but for
  // the reverb sends, whose lines give a level per slot (below).
  for (const EffectBlock& b : EFFECT_BLOCKS) {
    if (b.table == Prev || b.table == Ptrev) continue;
    ParamsFromBuffer(doc, b.key, &b.table[0][0], EFFECT_ROW, b.params + 1);
  }
  Params1D(doc, Str_pan, Pan);
  Params2D(doc, Str_rev, &Prev[0][0]);
  Params2D(doc, Str_trev, &Ptrev[0][0]);
  ParamGetAmt(doc, Str_rtn, Prtn, 2);
  ParamGetAmt(doc, Str_trtn, Ptrtn, 3);
  ParamGetTwo(doc, Str_rhp, Prhp);
  ParamGetTwo(doc, Str_rlp, Prlp);
  ReadReverbWidth(doc);
  ParamGetAmt(doc, Str_pos, Prev_position, 3);
  ReadSubmixState(doc);
  ParseSubmix(doc);
  ParseVCA(doc);
}

namespace {

// An optional trailing field: missing (the line has ended, or the field is
// empty) it reads as fallback.
float ReadOptionalFloat(FieldCursor& c, float fallback) {
  const std::string_view field = NextField(c);
  return field.empty() ? fallback : ReadFloat(c, field);
}

// A pan point ("pp CH PAN [RAMP [SHAPE [OFFSET]]]") or a send point ("sp CH
// REVERB DB [...]") of the index opened last. A line whose slot cannot take
// such a point (a VCA, a master's send), whose reverb is not 1 or 2, or that
// stands before the first time line or past the 512th is passed over.
void ReadPanOrSendPoint(FieldCursor& c, int index) {
  if (index < 0 || index >= NUM_INDICES) return;
  int slot;
  if (!ReadPlainSlot(c, slot)) return;
  PointParam param = PointParam::Pan;
  if (c.key == Str_sendpoint) {
    const long reverb = ReadInt(c, NextField(c));
    if (reverb != 1 && reverb != 2) return;
    param = reverb == 1 ? PointParam::Send1 : PointParam::Send2;
  }
  if (!TakesPoints(slot, param)) return;
  const PointTables t = TablesOf(param);
  const int cell = TimelineCell(slot, index);
  t.active[cell] = 1;
  t.value[cell] = ReadFloat(c, NextField(c));
  t.ramp[cell] = ReadOptionalFloat(c, 0.0f);
  t.shape[cell] = ReadOptionalFloat(c, 1.0f);
  t.offset[cell] = ReadOptionalFloat(c, 0.0f);
}

}  // namespace

void ReadVolumes(const MixLines& doc) {
  // Running values of the walk: the k-th time line opens index k - 1.
  int index = -1;
  long slot = 1;
  float last_min = 0, last_sec = 0, last_msec = 0;
  auto has_index = [&](int i) { return i >= 0 && i < NUM_INDICES; };
  auto has_point = [&]() { return has_index(index) && slot >= 0 && slot < NUM_SLOTS; };
  auto open_index = [&]() {
    ++index;
    if (!has_index(index)) return;  // past the 512th: no place
    IndexMin[index] = last_min;
    IndexSec[index] = last_sec;
    IndexMsec[index] = last_msec;
    IndexActiveArray[index] = 1;
  };
  auto set_level = [&](FieldCursor& c) {
    if (!has_point()) return;
    const int cell = TimelineCell(static_cast<int>(slot), index);
    ChanActive[cell] = 1;
    Volume[cell] = ReadFloat(c, RestOfLine(c));
  };
  auto set_value = [&](FieldCursor& c, float* table) {
    if (has_point())
      table[TimelineCell(static_cast<int>(slot), index)] = ReadFloat(c, RestOfLine(c));
  };

  for (const MixLine& line : doc.timeline) {
    const char* key = line.key;
    FieldCursor c = Fields(doc, line);
    if (key == Str_cue) {
      // Names the index that the next time line opens.
      if (has_index(index + 1)) {
        const unsigned change = CopyTextToCell(CueNameBuffer[index + 1], RestOfLine(c));
        if (doc.cells != nullptr)
          doc.cells->Add(doc.text, line.begin,
                         "the cue name of time index " + std::to_string(index + 2), change,
                         CUE_CELL);
      }
    } else if (key == Str_time) {
      last_min = ReadFloat(c, NextField(c));
      last_sec = ReadFloat(c, NextField(c));
      last_msec = ReadFloat(c, RestOfLine(c));
      open_index();
    } else if (key == Str_inc) {
      const std::string_view field = RestOfLine(c);
      const double sum = static_cast<double>(last_sec) + ReadDouble(field);
      float sec;
      if (StartsWithNumber(field) && RoundsToFloat(sum, sec)) {
        last_sec = sec;
      } else {
        NoteBadNumber(c, field);
      }
      open_index();
    } else if (key == Str_vol) {
      const std::string_view field = NextField(c);
      if (Is(field, "G")) {
        const long n = ReadInt(c, NextField(c));
        slot = IsSubmixNumber(n) ? SubmixSlot(static_cast<int>(n)) : -1;
      } else if (Is(field, "M")) {
        slot = MASTER_SLOT;
      } else {
        slot = ReadInt(c, field);
      }
      c.slot = slot;
      set_level(c);
    } else if (key == Str_vca) {
      const long n = ReadInt(c, NextField(c));
      slot = IsSubmixNumber(n) ? VcaSlot(static_cast<int>(n)) : -1;
      c.slot = slot;
      set_level(c);
    } else if (key == Str_ofs || key == Str_ramp || key == Str_shape) {
      c.slot = slot;
      set_value(c, key == Str_ofs ? Offset : key == Str_ramp ? Ramp : Shape);
    } else if (key == Str_panpoint || key == Str_sendpoint) {
      ReadPanOrSendPoint(c, index);
    }
  }
}

void ApplyMixDocument(const std::string& text, BadNumbers* bad, CellChanges* cells) {
  // A recall gives what a fresh start gets from the same document.
  ResetMixDocumentTables();
  std::string scratch;
  MixLines doc = SplitMixDocument(ReadableText(text, scratch));
  doc.bad = bad;
  doc.cells = cells;
  ParseBufferMulti(doc);
  ReadVolumes(doc);
}
