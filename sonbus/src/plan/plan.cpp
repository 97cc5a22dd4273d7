#include "plan/plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/mix_rules.h"
#include "model/model.h"
#include "output/output_file.h"
#include "project/checks.h"
#include "project/routing.h"

namespace sonbus {

namespace {

bool SameRate(const Tracks& tracks, int rate, std::string& error) {
  std::string differ;
  for (const auto& t : tracks)
    if (t->Rate() != rate) differ += ", \"" + t->Path() + "\" " + std::to_string(t->Rate()) + " Hz";
  if (differ.empty()) return true;
  error = "all tracks must share one sample rate: \"" + tracks.front()->Path() + "\" " +
          std::to_string(rate) + " Hz" + differ +
          "; or set the mix's rate (rate in prefs.txt, --rate) to convert them";
  return false;
}

// MP3 has rates of its own: the mix must be at one of them.
bool Mp3Rate(int rate, std::string& error) {
  for (int r : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
    if (r == rate) return true;
  error = "an MP3 file cannot hold " + std::to_string(rate) +
          " Hz (it takes 32000, 44100 or 48000 Hz, or 8000 to 24000); set the mix's rate (rate "
          "in prefs.txt, --rate)";
  return false;
}

// Converts every track that is not at the mix's rate while it is read; the
// summary names them.
bool ConvertTracks(Tracks& tracks, int rate, RenderSummary& summary, std::string& error) {
  for (auto& t : tracks) {
    if (t->Rate() == rate) continue;
    if (!t->ConvertTo(rate, error)) return false;
    summary.converted.push_back("track " + std::to_string(t->Slot()) + " \"" + t->Path() + "\" (" +
                                std::to_string(t->Rate()) + " Hz)");
  }
  return true;
}

// "WAV", "FLAC", "MP3", "Opus": a format as the messages name it.
const char* FormatName(int format) {
  switch (format) {
    case FORMAT_FLAC:
      return "FLAC";
    case FORMAT_MP3:
      return "MP3";
    case FORMAT_OPUS:
      return "Opus";
    default:
      return "WAV";
  }
}

bool EndsWith(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
      return false;
  return true;
}

// Names of sound files by their ending, and what they hold: a file named
// so is taken for one of them by every player and file manager.
struct NamedFormat {
  const char* ending;
  const char* format;
};
constexpr NamedFormat kNamedFormats[] = {
    {".wav", "WAV"},       {".flac", "FLAC"},    {".mp3", "MP3"},    {".ogg", "Ogg"},
    {".oga", "Ogg"},       {".opus", "Opus"},    {".aiff", "AIFF"},  {".aif", "AIFF"},
    {".aifc", "AIFF-C"},   {".m4a", "MPEG-4"},   {".mp4", "MPEG-4"}, {".aac", "AAC"},
    {".wma", "WMA"},       {".w64", "Wave64"},   {".caf", "CAF"},    {".au", "Sun audio"},
    {".snd", "Sun audio"}, {".mp2", "MPEG"},     {".ac3", "AC-3"},   {".ape", "Monkey's Audio"},
    {".wv", "WavPack"},    {".mka", "Matroska"}, {".webm", "WebM"},  {".alac", "ALAC"},
    {".mpc", "Musepack"},  {".spx", "Speex"},    {".voc", "VOC"},    {".amr", "AMR"},
};

// A rate or length that a track's header gives and no sound can have: the
// track is named, never the settings that the length would seem to come
// from.
bool TrackHeaderAllowed(const TrackSource& track, std::string& error) {
  const std::string name = "track " + std::to_string(track.Slot()) + " \"" + track.Path() + "\"";
  const int rate = track.Rate();
  if (rate > MAX_TRACK_RATE) {
    error = name + " has a sample rate of " + std::to_string(rate) +
            " Hz; tracks are mixed at rates up to " + std::to_string(MAX_TRACK_RATE) + " Hz";
    return false;
  }
  if (rate < MIN_TRACK_RATE) {
    error = name + " has a sample rate of " + std::to_string(rate) +
            " Hz (a damaged header?); tracks are mixed at rates of " +
            std::to_string(MIN_TRACK_RATE) + " Hz and more";
    return false;
  }
  // a cut-off Ogg file: libsndfile finds no last page and gives the
  // largest count there is
  if (track.Frames() == SF_COUNT_MAX) {
    error = name + ": its length cannot be read (the file is cut off or damaged)";
    return false;
  }
  const double hours = static_cast<double>(track.Frames()) / rate / 3600;
  if (hours * 3600 <= MAX_RENDER_SECONDS) return true;
  char b[160];
  std::snprintf(b, sizeof b,
                " would last %.1f hours by its header (%lld frames at %d Hz); a mix is at most "
                "%g hours: the header is damaged",
                hours, track.Frames(), rate, MAX_RENDER_SECONDS / 3600);
  error = name + b;
  return false;
}

// The folder the mix goes into must be there, named as the user set it:
// the -o given, or the mix directory of prefs.txt.
bool FolderThere(const std::string& path, const std::string& target, bool from_option,
                 std::string& error) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return true;  // the project folder
  struct stat st;
  const std::string dir = target.substr(0, slash + 1);
  errno = 0;
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  // a file where the folder should be ("a.wav/x.wav") is there, but no folder
  const int err = errno;
  const std::string why = err == ENOENT ? " does not exist"
                          : err == ENOTDIR
                              ? " is not a folder"
                              : std::string(" cannot be reached: ") + std::strerror(err);
  if (from_option)
    error = "cannot write " + path + ": its folder " + dir + why;
  else
    error = std::string("the mix directory ") + MixDirName + " (mixdir in prefs.txt)" + why;
  return false;
}

}  // namespace

bool OutputNameFitsFormat(const std::string& path, int format, std::string& error) {
  const std::string own = FormatExtension(format);
  const char* written = FormatName(format);
  // a large WAV mix is written as RF64: a WAV name or an RF64 one
  if (EndsWith(path, own) || (own == ".wav" && EndsWith(path, ".rf64"))) return true;
  for (const NamedFormat& f : kNamedFormats) {
    if (!EndsWith(path, f.ending)) continue;
    // "an AIFF", "an Ogg", "an MP3" file: as the names are spoken
    const bool an = std::strchr("AEIOU", f.format[0]) || std::strncmp(f.format, "MP", 2) == 0;
    error = "the output " + path + " is named as " + (an ? "an " : "a ") + f.format +
            " file but the format is " + written + "; name it " + own;
    int named = -1;  // the format the name says, when the engine writes it
    for (int k = 0; k < NUM_FORMATS && named < 0; ++k)
      if (k != FORMAT_FLOAT && FormatExtension(k) == f.ending) named = k;
    if (named >= 0)
      error += std::string(" or choose the format ") + FormatWord(named);
    else
      error += " (the engine writes WAV, FLAC, MP3 and Opus)";
    return false;
  }
  return true;
}

bool PlanProcessing(const RenderOptions& options, RenderPlan& plan, std::string& error) {
  plan.block = std::max(64, options.block);
  plan.threads = options.threads;
  if (OutbitsStore != 16 && OutbitsStore != 24) {
    error = "output word length must be 16 or 24 bits, not " + std::to_string(OutbitsStore);
    return false;
  }
  plan.bits = OutbitsStore;
  // float samples carry every level as it is: no word length, no dither
  plan.format = OutputFormat;
  plan.title = MixName;
  plan.cue_sheet = CueSheetOn == 1;
  plan.lossy = OutputFormat == FORMAT_MP3 || OutputFormat == FORMAT_OPUS;
  plan.vbr = plan.lossy && Mp3Vbr == 1 && OutputFormat == FORMAT_MP3;
  // lossy formats are encoded from the float samples, without dither
  plan.float_out = OutputFormat == FORMAT_FLOAT || plan.lossy;
  if (plan.float_out) plan.bits = 32;
  return true;
}

bool PlanOutput(const RenderOptions& options, RenderPlan& plan, std::string& error) {
  if (!PlanProcessing(options, plan, error)) return false;
  // written through symbolic links to the file they name, never over
  // anything but a regular file or over one of the inputs
  plan.path = options.output.empty() ? DefaultOutputPath() : options.output;
  plan.force = options.force;
  plan.loudness = LoudnessOn == 1;
  plan.hold_ceiling = options.hold_ceiling && !plan.loudness;
  plan.gain_only = GainOnlyOn == 1;
  plan.target_lufs = LoudnessTarget;
  plan.ceiling_db = TruePeakCeiling;
  plan.stems = StemsOn == 1;
  plan.stem_source =
      StemSource >= STEMS_OF_BUSES && StemSource <= STEMS_PRE_FADER ? StemSource : STEMS_OF_BUSES;
  plan.flac = OutputFormat == FORMAT_FLAC;
  plan.failing_stem = options.failing_stem;
  if (!OutputNameFitsFormat(plan.path, OutputFormat, error)) return false;
  // an analysis replaces nothing: a mix made read-only is no reason to
  // refuse to measure it
  return ChooseOutput(plan.path, plan.target, error) &&
         FolderThere(plan.path, plan.target, !options.output.empty(), error) &&
         (options.analyze || ReplaceAllowed(plan.target, plan.force, error));
}

bool OpenTracks(RenderPlan& plan, Tracks& tracks, RenderSummary& summary, std::string& error) {
  const std::vector<int> slots = HeardTrackChannels();
  // read buffers: 128 KiB each, less when there are many tracks (4 MiB in all)
  const std::size_t reader_bytes = std::clamp<std::size_t>(
      (4u << 20) / std::max<std::size_t>(1, slots.size()), 16u << 10, 128u << 10);
  for (int c : slots) {
    auto track = std::make_unique<TrackSource>();
    std::string warning;
    if (!track->Open(c, TrackPath(c), reader_bytes, warning, error)) return false;
    if (!TrackHeaderAllowed(*track, error)) return false;
    if (!warning.empty()) summary.warnings.push_back(warning);
    tracks.push_back(std::move(track));
  }
  if (tracks.empty()) {
    error = "nothing to mix: no channel that is heard has an audio file (tracks.txt)";
    return false;
  }
  // the mix's rate when set (Opus has one), else the tracks' own, which
  // they must share
  const int rate = OutputFormat == FORMAT_OPUS ? OPUS_RATE : MixRate;
  if (OutputFormat == FORMAT_OPUS && MixRate != 0 && MixRate != OPUS_RATE)
    summary.warnings.push_back("an Opus mix is at 48000 Hz; the mix rate of " +
                               std::to_string(MixRate) + " Hz is not used");
  summary.rate = rate != 0 ? rate : tracks.front()->Rate();
  if (rate == 0 ? !SameRate(tracks, summary.rate, error)
                : !ConvertTracks(tracks, summary.rate, summary, error))
    return false;
  if (OutputFormat == FORMAT_MP3 && !Mp3Rate(summary.rate, error)) return false;
  plan.rate = summary.rate;
  plan.fs = plan.rate;
  return true;
}

bool ComputeRange(const Tracks& tracks, const RenderOptions& options, RenderPlan& plan,
                  std::string& error) {
  long long longest = 0;
  for (const auto& t : tracks) longest = std::max(longest, t->Frames());
  MixRange range;
  if (!ComputeMixRange(longest, plan.fs, range, error)) return false;
  plan.start = range.start;
  plan.end = range.end;
  plan.head = range.head;
  plan.tail = range.tail;
  const double fs = plan.fs;
  // a head, tail or preview of 1e30 s would write until the disk is full
  if (!RenderLengthAllowed(plan.head, plan.end - plan.start, plan.tail, fs, error)) return false;
  plan.law = PanlawStore;
  // a mono mix is folded down before the master chain
  plan.mono = monoOn == 1;
  plan.out_channels = plan.mono ? 1 : 2;
  plan.dual_mono = DualMonoOn == 1;
  plan.dither = plan.float_out ? 0 : std::clamp(DitherBits, 0, 16);
  // 24 bits leave the noise 48 dB below 16 bits' already: shaping is for 16
  plan.shaped_dither = DitherShape == DITHER_SHAPED && plan.bits == 16 && !plan.float_out;
  // the length is known before the first sample: past 4 GiB of data, RF64
  plan.container = plan.flac                    ? SF_FORMAT_FLAC
                   : plan.format == FORMAT_MP3  ? SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III
                   : plan.format == FORMAT_OPUS ? SF_FORMAT_OGG | SF_FORMAT_OPUS
                                                : ContainerFor(plan.Total(), plan.out_channels,
                                                               plan.bits, options.wav_data_limit);
  return true;
}

}  // namespace sonbus
