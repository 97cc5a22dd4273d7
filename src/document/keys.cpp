// The key table shared by faders.txt and prefs.txt, and scrub-and-rewrite:
// a rewrite keeps the lines this program does not own (foreign lines) and
// drops its own, so that a file can carry other tools' lines across stores.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "model/model.h"

const char* const Str_hp = "hp";
const char* const Str_comp = "comp";
const char* const Str_rms = "rms";
const char* const Str_nlc = "nlc";
const char* const Str_lim = "lim";
const char* const Str_fxg = "fxg";
const char* const Str_band1 = "band1";
const char* const Str_band2 = "band2";
const char* const Str_hshelf = "hshelf";
const char* const Str_lshelf = "lshelf";
const char* const Str_rev = "rev";
const char* const Str_trev = "trev";
const char* const Str_rtn = "rtn";
const char* const Str_trtn = "trtn";
const char* const Str_rhp = "rhp";
const char* const Str_rlp = "rlp";
const char* const Str_width = "width";
const char* const Str_pos = "pos";
const char* const Str_shape = "shape";
const char* const Str_time = "t";
const char* const Str_pan = "p";
const char* const Str_inc = "inc";
const char* const Str_ofs = "ofs";
const char* const Str_ramp = "rmp";
const char* const Str_vol = "v";
const char* const Str_panpoint = "pp";
const char* const Str_sendpoint = "sp";
const char* const Str_sub = "sub";
const char* const Str_vca = "vca";
const char* const Str_VCA_List = "VCA:";
const char* const Str_subname = "subname";
const char* const Str_vcaname = "vcaname";
const char* const Str_cue = "cue";
const char* const Str_submu = "submu";
const char* const Str_subso = "subso";
const char* const Str_pre = "pre";
const char* const Str_start = "start";
const char* const Str_length = "length";
const char* const Str_xin = "xin";
const char* const Str_xout = "xout";
const char* const Str_head = "head";
const char* const Str_tail = "tail";
const char* const Str_oname = "oname";
const char* const Str_path = "path";
const char* const Str_color = "color";
const char* const Str_panlaw = "pan";
const char* const Str_outbits = "outbits";
const char* const Str_mono = "mono";
const char* const Str_play = "play";
const char* const Str_device = "device";
const char* const Str_wavdir = "wavdir";
const char* const Str_mixdir = "mixdir";
const char* const Str_launch = "launch";
const char* const Str_dither = "dither";
const char* const Str_loudness = "loudness";
const char* const Str_ceiling = "ceiling";
const char* const Str_stems = "stems";
const char* const Str_dualmono = "dualmono";
const char* const Str_gainonly = "gainonly";
const char* const Str_channelstems = "channelstems";
const char* const Str_noiseshaping = "noiseshaping";
const char* const Str_format = "format";
const char* const Str_rate = "rate";
const char* const Str_vbr = "vbr";
const char* const Str_cuesheet = "cuesheet";
const char* const NewLn = "\n";
const char* const NewLnTb = "\t\n";

namespace {

const char* const* const kKeys[] = {
    // faders.txt
    &Str_hp,
    &Str_comp,
    &Str_rms,
    &Str_nlc,
    &Str_lim,
    &Str_fxg,
    &Str_band1,
    &Str_band2,
    &Str_hshelf,
    &Str_lshelf,
    &Str_rev,
    &Str_trev,
    &Str_rtn,
    &Str_trtn,
    &Str_rhp,
    &Str_rlp,
    &Str_width,
    &Str_pos,
    &Str_shape,
    &Str_time,
    &Str_pan,
    &Str_inc,
    &Str_ofs,
    &Str_ramp,
    &Str_vol,
    &Str_panpoint,
    &Str_sendpoint,
    &Str_sub,
    &Str_vca,
    &Str_VCA_List,
    &Str_subname,
    &Str_vcaname,
    &Str_cue,
    &Str_submu,
    &Str_subso,
    // prefs.txt
    &Str_pre,
    &Str_start,
    &Str_length,
    &Str_xin,
    &Str_xout,
    &Str_head,
    &Str_tail,
    &Str_oname,
    &Str_path,
    &Str_color,
    &Str_panlaw,
    &Str_outbits,
    &Str_mono,
    &Str_play,
    &Str_device,
    &Str_wavdir,
    &Str_mixdir,
    &Str_launch,
    &Str_dither,
    &Str_loudness,
    &Str_ceiling,
    &Str_stems,
    &Str_dualmono,
    &Str_gainonly,
    &Str_channelstems,
    &Str_noiseshaping,
    &Str_format,
    &Str_rate,
    &Str_vbr,
    &Str_cuesheet,
};

bool FieldIs(const std::string& text, std::size_t begin, std::size_t end, const char* word) {
  // a short word, asked of every line: compared in line, without a call
  std::size_t i = 0;
  for (; word[i] != '\0'; ++i)
    if (begin + i >= end || text[begin + i] != word[i]) return false;
  return begin + i == end;
}

// Walks the text line by line and appends every foreign line to result.
// The first line of the input, blank lines and key lines are dropped; the
// walk stops at the first line whose first field is "end". When
// first_is_name is set the first line is the old mix name, which is dropped
// whatever it holds: a mix named "end" must not cut off the foreign lines.
void CarryForeignLines(const std::string& text, std::string& result, bool first_is_name) {
  std::size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::size_t field = pos;
    while (field < eol && text[field] == '\t') ++field;
    std::size_t field_end = field;
    while (field_end < eol && text[field_end] != '\t') ++field_end;

    if (!(first && first_is_name) && FieldIs(text, field, field_end, "end")) break;
    const bool blank = field == eol;
    if (!first && !blank &&
        FindKey(std::string_view(text).substr(field, field_end - field)) == nullptr) {
      result.append(text, pos, eol - pos);
      result += '\n';
    }
    first = false;
    pos = eol + 1;
  }
}

}  // namespace

const char* FindKey(std::string_view field) {
  // Keys are short: they are looked up by their first character, then told
  // apart by length. The table is made once; the reader and the store ask
  // for every line of a document.
  struct Entry {
    const char* key;
    std::size_t size;
  };
  struct Table {
    std::vector<Entry> by_first[256];
    std::size_t longest = 0;
  };
  static const Table table = [] {
    Table t;
    for (const char* const* key : kKeys) {
      const std::size_t size = std::strlen(*key);
      t.by_first[static_cast<unsigned char>((*key)[0])].push_back({*key, size});
      t.longest = std::max(t.longest, size);
    }
    return t;
  }();
  if (field.empty() || field.size() > table.longest) return nullptr;
  // a few characters each: compared in line, without a call
  auto same = [&](const Entry& e) {
    for (std::size_t i = 1; i < e.size; ++i)
      if (e.key[i] != field[i]) return false;
    return true;
  };
  for (const Entry& e : table.by_first[static_cast<unsigned char>(field[0])])
    if (e.size == field.size() && same(e)) return e.key;
  return nullptr;
}

int CheckForKey(const char* field) {
  if (field == nullptr) return 0;
  return FindKey(field) != nullptr ? 1 : 0;
}

void ScrubEffects(const std::string& old_text, std::string& result) {
  // An empty first line would make a reader take a later line as the mix
  // name, so an empty MixName goes out as the name a new file gets.
  result += MixName[0] != '\0' ? MixName : "mixFilename";
  result += '\n';
  // Foreign lines of a file from Windows go out with LF line ends.
  std::string scratch;
  CarryForeignLines(ReadableText(old_text, scratch), result, true);
}

void ScrubEffects(std::string& text) {
  std::string result;
  ScrubEffects(text, result);
  text.swap(result);
}

void ScrubPrefs(std::string& text) {
  std::string result;
  std::string scratch;
  CarryForeignLines(ReadableText(text, scratch), result, false);
  text.swap(result);
}
