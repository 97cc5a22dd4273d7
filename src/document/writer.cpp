// The mix document writer: turns the project into the text of faders.txt.
// The engine reads this text byte for byte, so every line form, every order
// and every blank line below is part of the format.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/document.h"
#include "model/effect_params.h"
#include "model/model.h"

std::string reserve_fbuff;

void AppendFixed(std::string& out, float value, int decimals) {
  static const double kScale[] = {1.0, 10.0, 100.0, 1000.0};
  // A float has 24 significant bits and 10^3 < 2^10, so the scaled value is
  // exact in a double, and rounding it half-to-even gives what printf gives
  // from the exact decimal expansion. Anything huge or not finite goes
  // through printf itself.
  const double scaled = static_cast<double>(value) * kScale[decimals];
  if (decimals < 0 || decimals > 3 || !(std::fabs(scaled) < 9.0e15)) {
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
    if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
    return;
  }
  std::uint64_t units = static_cast<std::uint64_t>(std::fabs(std::nearbyint(scaled)));
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  for (int d = 0; d < decimals; ++d) {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  if (decimals > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);
  // printf keeps the sign of a negative value that rounds to zero ("-0.00").
  if (std::signbit(value)) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}

// True when value, written with this many decimals, reads back as the
// whole number of units (thousandths for 3 decimals and so on).
static bool WritesAs(float value, int decimals, double units) {
  static const double kScale[] = {1.0, 10.0, 100.0, 1000.0};
  return std::nearbyint(static_cast<double>(value) * kScale[decimals]) == units;
}

void AppendInt(std::string& out, int value) {
  char buf[16];
  char* end = buf + sizeof buf;
  char* p = end;
  std::uint32_t u =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (value < 0) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}

namespace {

// Formats one line (or piece of a line) and appends it. Lines are short; a
// longer one (huge numbers) is formatted again into room of its own size.
void Appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string& out, const char* fmt, ...) {
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof line) {
    out.append(line, static_cast<std::size_t>(n));
    return;
  }
  const std::size_t old = out.size();
  out.resize(old + static_cast<std::size_t>(n) + 1);
  va_start(ap, fmt);
  std::vsnprintf(&out[old], static_cast<std::size_t>(n) + 1, fmt, ap);
  va_end(ap);
  out.resize(old + static_cast<std::size_t>(n));
}

// The order of the effect lines of a slot; what each line holds (its key,
// its parameters and their decimals) comes from the effect table.
using EffectTable = float (*)[EFFECT_ROW];
// Channels and submixes: fxg after the reverb sends.
const EffectTable kChannelEffects[] = {
    Php, Pcomp, Prms, Pnlc, Plim, Pband1, Pband2, Phshelf, Plshelf, Prev, Ptrev, Pfxg,
};

// The master: fxg before the reverb sends.
const EffectTable kMasterEffects[] = {
    Php, Pcomp, Prms, Pnlc, Plim, Pband1, Pband2, Phshelf, Plshelf, Pfxg, Prev, Ptrev,
};

enum class ChannelForm { Regular, Submix, Master };

// One effect line for each switched-on effect of the slot, in the order of
// the list.
template <std::size_t N>
void AppendEffects(std::string& text, const EffectTable (&order)[N], int slot, ChannelForm form) {
  for (EffectTable table : order) {
    const float* row = table[slot];
    if (row[0] != 1.0f) continue;
    const EffectBlock& e = *FindEffectBlock(table);
    switch (form) {
      case ChannelForm::Regular:
        Appendf(text, "%s\t%i", e.key, slot);
        break;
      case ChannelForm::Submix:
        Appendf(text, "%s\tG\t%i", e.key, slot - NUM_CHANNELS);
        break;
      case ChannelForm::Master:
        Appendf(text, "%s\tM", e.key);
        break;
    }
    for (int i = 0; i < e.params; ++i) {
      text += '\t';
      AppendFixed(text, row[i + 1], e.param[i].decimals);
    }
    text += '\n';
  }
}

// The name line and the channel-list line of every submix or VCA in use.
void AppendRouting(std::string& text, const int* on, const int (*asn)[NUM_GROUPS],
                   const char* name_key, const char* list_key, int first_name_slot) {
  for (int n = 0; n < NUM_GROUPS; ++n) {
    if (on[n] != 1) continue;
    Appendf(text, "%s\t%i\t%s\n", name_key, n + 1, NameBuffer[first_name_slot + n]);
    Appendf(text, "%s\t%i\t", list_key, n + 1);
    bool first = true;
    for (int r = 0; r < NUM_CHANNELS + 1; ++r) {
      if (asn[r][n] != 1) continue;
      if (!first) text += ',';
      Appendf(text, "%i", r + 1);
      first = false;
    }
    text += '\n';
  }
}

bool AnySendOn(const float (*block)[EFFECT_ROW]) {
  for (int s = 0; s < NUM_SLOTS; ++s)
    if (block[s][0] == 1.0f) return true;
  return false;
}

// "key<tab>" already in prefix, then the value and the newline.
void AppendKeyValue(std::string& text, const char* prefix, float value, int decimals) {
  text += prefix;
  AppendFixed(text, value, decimals);
  text += '\n';
}

// The level line's extras: only values that differ from a plain point.
void AppendPointExtras(std::string& text, int cell) {
  // A value that would be written as the default ("0.000", "1.000") reads
  // back as the default, so it is left out like the default itself; that
  // keeps a store of a recalled document byte-identical to it.
  if (!WritesAs(Offset[cell], 3, 0)) AppendKeyValue(text, "ofs\t", Offset[cell], 3);
  if (!WritesAs(Ramp[cell], 3, 0)) AppendKeyValue(text, "rmp\t", Ramp[cell], 3);
  if (!WritesAs(Shape[cell], 3, 1000)) AppendKeyValue(text, "shape\t", Shape[cell], 3);
}

// The channel field of a pan or send point's line: "3" or "G\t2".
void AppendChannelField(std::string& text, int slot) {
  if (slot <= NUM_CHANNELS) {
    AppendInt(text, slot);
  } else {
    text += "G\t";
    AppendInt(text, slot - NUM_CHANNELS);
  }
}

// The trailing fields of a pan or send point's line: ramp, shape and offset,
// each only when it or one after it differs from what a missing field reads
// as (0, 1, 0), so a plain point is its value alone.
void AppendTrailingFields(std::string& text, const PointTables& t, int cell) {
  int fields = 0;
  if (!WritesAs(t.offset[cell], 3, 0))
    fields = 3;
  else if (!WritesAs(t.shape[cell], 3, 1000))
    fields = 2;
  else if (!WritesAs(t.ramp[cell], 3, 0))
    fields = 1;
  const float values[3] = {t.ramp[cell], t.shape[cell], t.offset[cell]};
  for (int f = 0; f < fields; ++f) {
    text += '\t';
    AppendFixed(text, values[f], 3);
  }
  text += '\n';
}

// The pan points ("pp") and the points of the two sends ("sp") of index k.
void AppendPanAndSendPoints(std::string& text, int k) {
  const PointTables pan = TablesOf(PointParam::Pan);
  for (int slot = 1; slot <= SubmixSlot(NUM_GROUPS); ++slot) {
    const int cell = TimelineCell(slot, k);
    if (pan.active[cell] != 1) continue;
    text += "pp\t";
    AppendChannelField(text, slot);
    text += '\t';
    AppendFixed(text, pan.value[cell], 1);
    AppendTrailingFields(text, pan, cell);
  }
  const PointParam sends[2] = {PointParam::Send1, PointParam::Send2};
  for (int r = 0; r < 2; ++r) {
    const PointTables send = TablesOf(sends[r]);
    for (int slot = 1; slot <= SubmixSlot(NUM_GROUPS); ++slot) {
      const int cell = TimelineCell(slot, k);
      if (send.active[cell] != 1) continue;
      text += "sp\t";
      AppendChannelField(text, slot);
      text += r == 0 ? "\t1\t" : "\t2\t";
      AppendFixed(text, send.value[cell], 1);
      AppendTrailingFields(text, send, cell);
    }
  }
}

// True when a send is on for some slot, or automated at an active index:
// either way the reverb it feeds is heard.
bool AnySendUsed(const float (*block)[EFFECT_ROW], PointParam param) {
  if (AnySendOn(block)) return true;
  for (int slot = 1; slot <= SubmixSlot(NUM_GROUPS); ++slot)
    if (HasPoints(slot, param)) return true;
  return false;
}

}  // namespace

void AppendBuffer(std::string& text) {
  text += '\n';
  AppendRouting(text, SubOn, SubAsn, Str_subname, Str_sub, SubmixSlot(1));
  text += "\n\n";
  AppendRouting(text, VcaOn, VcaAsn, Str_vcaname, Str_VCA_List, VcaSlot(1));
  text += '\n';

  for (int s = 1; s <= NUM_CHANNELS; ++s)
    AppendEffects(text, kChannelEffects, s, ChannelForm::Regular);
  text += '\n';
  for (int n = 1; n <= NUM_GROUPS; ++n)
    AppendEffects(text, kChannelEffects, SubmixSlot(n), ChannelForm::Submix);
  text += '\n';
  AppendEffects(text, kMasterEffects, MASTER_SLOT, ChannelForm::Master);
  text += '\n';

  // The reverb returns and the room matter only when something feeds them;
  // the return filters are written whenever they are on.
  const bool reverb = AnySendUsed(Prev, PointParam::Send1);
  const bool tap = AnySendUsed(Ptrev, PointParam::Send2);
  if (reverb) Appendf(text, "rtn\t%.1f\t%.1f\n", Prtn[0], Prtn[1]);
  if (tap) Appendf(text, "trtn\t%.1f\t%.1f\t%.1f\n", Ptrtn[0], Ptrtn[1], Ptrtn[2]);
  if (Prlp[0] == 1.0f) Appendf(text, "rlp\t%.0f\n", Prlp[1]);
  if (Prhp[0] == 1.0f) Appendf(text, "rhp\t%.0f\n", Prhp[1]);
  if (Prev_width >= 0.0f && Prev_width <= 100.0f && (reverb || tap))
    Appendf(text, "width\t%.0f\n", Prev_width);
  if (reverb || tap)
    Appendf(text, "pos\t%.0f\t%.0f\t%.0f\n", Prev_position[0], Prev_position[1], Prev_position[2]);
  text += '\n';
}

void VolumeWerkToText(std::string& text) {
  text += '\n';
  for (int s = 1; s <= NUM_CHANNELS; ++s)
    if (!WritesAs(Pan[s], 0, 0)) Appendf(text, "p\t%i\t%.0f\n", s, Pan[s]);
  for (int n = 1; n <= NUM_GROUPS; ++n)
    if (!WritesAs(Pan[SubmixSlot(n)], 0, 0))
      Appendf(text, "p\tG\t%i\t%.0f\n", n, Pan[SubmixSlot(n)]);
  if (!WritesAs(Pan[MASTER_SLOT], 0, 0)) Appendf(text, "p\tM\t%.0f\n", Pan[MASTER_SLOT]);
  text += '\n';

  for (int k = 0; k < NUM_INDICES; ++k) {
    if (IndexActiveArray[k] != 1) continue;
    text += '\n';
    if (CueNameBuffer[k][0] != '\0') Appendf(text, "\ncue\t%s\n", CueNameBuffer[k]);
    text += "\nt\t";
    AppendFixed(text, IndexMin[k], 0);
    text += '\t';
    AppendFixed(text, IndexSec[k], 3);
    text += '\t';
    AppendKeyValue(text, "", IndexMsec[k], 0);
    // Channels, then submixes, then VCAs, then the master.
    for (int s = 1; s < NUM_SLOTS; ++s) {
      const int cell = TimelineCell(s, k);
      if (ChanActive[cell] != 1) continue;
      if (s <= NUM_CHANNELS) {
        text += "v\t";
        AppendInt(text, s);
      } else if (s <= SubmixSlot(NUM_GROUPS)) {
        text += "v\tG\t";
        AppendInt(text, s - NUM_CHANNELS);
      } else {
        text += "vca\t";
        AppendInt(text, s - SubmixSlot(NUM_GROUPS));
      }
      text += '\t';
      AppendKeyValue(text, "", Volume[cell], 2);
      AppendPointExtras(text, cell);
    }
    const int master = TimelineCell(MASTER_SLOT, k);
    if (ChanActive[master] == 1) {
      Appendf(text, "v\tM\t%.2f\n", Volume[master]);
      AppendPointExtras(text, master);
    }
    AppendPanAndSendPoints(text, k);
  }
  text += '\n';

  for (int n = 1; n <= NUM_GROUPS; ++n)
    if (MuteArray[SubmixSlot(n)] == 1) Appendf(text, "submu\t%i\n", n);
  for (int n = 1; n <= NUM_GROUPS; ++n)
    if (SoloArray[SubmixSlot(n)] == 1) Appendf(text, "subso\t%i\n", n);
  text += "end\n";
}

std::string ForeignMixLines(const std::string& old_text) {
  std::string lines;
  ScrubEffects(old_text, lines);
  // without the mix-name line that ScrubEffects puts first
  const std::size_t name = std::strlen(MixName[0] != '\0' ? MixName : "mixFilename") + 1;
  return lines.substr(std::min(name, lines.size()));
}

std::string ComposeMixDocumentCarrying(const std::string& foreign, std::size_t size_hint) {
  // The new document is about as long as the old one: room for it at once
  // spares the copies of a string that grows by doubling.
  std::string text;
  text.reserve(size_hint + size_hint / 4 + (64 << 10));
  // An empty first line would make a reader take a later line as the mix
  // name, so an empty MixName goes out as the name a new file gets.
  text += MixName[0] != '\0' ? MixName : "mixFilename";
  text += '\n';
  text += foreign;
  AppendBuffer(text);
  VolumeWerkToText(text);
  return text;
}

std::string ComposeMixDocument(const std::string& old_text) {
  return ComposeMixDocumentCarrying(ForeignMixLines(old_text), old_text.size());
}
