// sonbus: renders the mix that a Faderwerk project folder describes.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/facts.h"
#include "model/model.h"
#include "output/output_file.h"
#include "plan/facts_out.h"
#include "plan/plan.h"
#include "playback/play_mix.h"
#include "playback/playback.h"
#include "project/checks.h"
#include "project/project.h"
#include "project/routing.h"
#include "render/block_loop.h"
#include "render/cancel.h"
#include "render/mix_facts.h"
#include "render/render.h"

namespace {

constexpr const char* kVersion = "sonbus 1.065";

void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: sonbus [OPTION]...\n"
               "Renders the mix of the project in the working directory (faders.txt,\n"
               "tracks.txt, prefs.txt) into <mix directory>/<mix name>.wav.\n"
               "\n"
               "  -C, --directory=DIR  use the project in DIR\n"
               "  -o, --output=FILE    write the mix to FILE instead\n"
               "  -j, --threads=N      use N threads (default: one per core, at most 4)\n"
               "  -f, --force          replace a mix even when its file is read-only\n"
               "  -q, --quiet          print no progress (nor positions while playing), only\n"
               "                       the summary and errors\n"
               "  -p, --play           play the mix on the audio device instead of writing\n"
               "                       it, in real time, printing \"position: SECONDS\"\n"
               "      --from=SECONDS   with --play: start at this clock time (default: the\n"
               "                       start of the range)\n"
               "  -d, --device=NAME    the ALSA device to play on (default: the project's\n"
               "                       device setting, else \"default\")\n"
               "      --loudness=LUFS  bring the mix to this integrated loudness (-60 to -5)\n"
               "                       by one gain; \"off\": no target\n"
               "      --ceiling=DBTP   the true peak the mix may reach (-20 to 0, default\n"
               "                       -1.0); a true-peak limiter holds it when the mix (with\n"
               "                       a target: its gain) would break it\n"
               "      --stems          also write every bus into the master as a file of\n"
               "                       its own: \"<mix name> - <bus>.wav\"\n"
               "      --channel-stems=post|pre\n"
               "                       stems of every channel instead, after its fader and\n"
               "                       pan (post) or before its fader (pre):\n"
               "                       \"<mix name> - 07 <track>.wav\"\n"
               "      --dual-mono      meter a mono mix as if it played on both loudspeakers\n"
               "                       (3 LU above one channel); without it, as one channel\n"
               "      --noise-shaping  noise-shaped dither for 16-bit output (the E-weighted\n"
               "                       filter of Lipshitz et al.)\n"
               "      --gain-only      never limit: where the target's gain would break the\n"
               "                       ceiling, lower the gain to the most it allows and\n"
               "                       report the miss\n"
               "      --format=FORMAT  wav, flac, float (32-bit float WAV), mp3 (320 kbit/s)\n"
               "                       or opus (at 48000 Hz)\n"
               "      --vbr            an MP3 at a variable bit rate (best quality)\n"
               "      --cue-sheet      also write the cue names of the active time indices\n"
               "                       as a CUE sheet beside the mix: \"<mix name>.cue\"\n"
               "      --no-play        only write the mix, also with play mode 1\n"
               "      --play-mix       play the mix file the project renders to (as written\n"
               "                       by the last render), printing \"position: SECONDS\"\n"
               "      --facts=FD       also write what was found for a program, one\n"
               "                       \"key: value\" line per fact, to the open file\n"
               "                       descriptor FD (its first line: \"facts: 1\")\n"
               "      --analyze        measure the mix and its stems as they would be\n"
               "                       rendered (loudness report, true peak, and with a\n"
               "                       target what the delivery would do); write nothing\n"
               "      --rate=HZ        mix at this rate (8000 to 384000), converting every\n"
               "                       track at another; \"tracks\": at the tracks' own\n"
               "  -h, --help           show this help and exit\n"
               "  -V, --version        show the version and exit\n"
               "\n"
               "The delivery options override the project's settings in prefs.txt; they\n"
               "shape a file, so they do not go with --play.\n"
               "With play mode 1 in prefs.txt the written mix is then played on the device.\n"
               "\n"
               "Exit status: 0 when the mix was written (or played, or its playback stopped\n"
               "by SIGINT or SIGTERM), 1 when it failed (nothing is written then), 2 on a\n"
               "usage error, 130 when a render to a file was interrupted.\n");
}

// SIGINT, SIGTERM, SIGHUP: the program ends at once, whatever it is doing
// (reading the project, waiting on a file, rendering), and takes the
// render's temporary file with it. Only when the finished mix is already in
// place does the signal come too late; then the program ends normally.
//
// While the mix is played, the same signals stop the sound: it is dropped
// at once and the program ends with status 0.
volatile sig_atomic_t g_play_only = 0;

void OnSignal(int) {
  sonbus::RequestPlaybackStop();
  sonbus::RequestCancel();
  if (g_play_only) {
    // before the device is open there is nothing to drop
    if (!sonbus::PlaybackDeviceOpen()) _exit(0);
    return;
  }
  if (!sonbus::RemoveUnfinishedOutput()) return;
  static const char kMessage[] = "sonbus: cancelled\n";
  const ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(130);
}

// What the command line asks for.
struct CommandLine {
  std::string dir, output, device;
  int threads = 0;
  bool quiet = false;
  bool force = false;
  bool play = false;
  bool has_from = false;
  double from = 0;
  // delivery settings given on the command line, over the project's
  bool has_loudness = false, loudness_on = false, has_ceiling = false, stems = false;
  bool dual_mono = false;
  bool analyze = false;
  bool gain_only = false;
  bool noise_shaping = false;
  int stem_source = -1;  // STEMS_POST_FADER, STEMS_PRE_FADER; -1: the project's
  double loudness = 0, ceiling = 0;
  int format = -1;        // FORMAT_WAV, FORMAT_FLAC ...; -1: the project's
  bool no_play = false;   // play mode 1 of prefs.txt is not followed
  bool play_mix = false;  // the written mix file is played
  int facts_fd = -1;      // where the facts go; none when -1
  int rate = -1;          // the mix's rate, Hz; 0: the tracks'; -1: the project's
  bool vbr = false;       // an MP3 at a variable bit rate
  bool cue_sheet = false;
};

// The facts for a program (--facts), when asked for.
sonbus::FactsOut g_facts;

// A warning, for people and for a program.
void Warn(const std::string& text) {
  std::fprintf(stderr, "sonbus: warning: %s\n", text.c_str());
  g_facts.Warning(text);
}

// The end of a run that failed, for people and for a program; returns the
// exit status.
int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "sonbus: %s\n", message.c_str());
  g_facts.Put("error", FactText(message));
  g_facts.Put("end", "failed");
  return status;
}

// The end of a run that went well: the facts' last line; the exit status,
// 1 when a fact could not be written.
int Succeed(const char* end) {
  g_facts.Put("end", end);
  if (g_facts.Ok()) return 0;
  std::fprintf(stderr, "sonbus: %s\n", g_facts.Error().c_str());
  return 1;
}

// A time in seconds for --from: a plain decimal number, 0 or more.
bool ParseSeconds(const char* text, double& seconds) {
  if (!text || !*text || std::strchr(text, 'x') || std::strchr(text, 'X')) return false;
  char* endp = nullptr;
  errno = 0;
  const double v = std::strtod(text, &endp);
  if (errno != 0 || !endp || *endp != '\0' || !std::isfinite(v) || v < 0) return false;
  seconds = v;
  return true;
}

// --from has no short form (-f is --force); nor have the delivery options.
constexpr int kFromOption = 0x100;
constexpr int kLoudnessOption = 0x101;
constexpr int kCeilingOption = 0x102;
constexpr int kStemsOption = 0x103;
constexpr int kFormatOption = 0x104;
constexpr int kDualMonoOption = 0x105;
constexpr int kNoPlayOption = 0x106;
constexpr int kFactsOption = 0x107;
constexpr int kAnalyzeOption = 0x108;
constexpr int kGainOnlyOption = 0x109;
constexpr int kChannelStemsOption = 0x10a;
constexpr int kPlayMixOption = 0x10b;
constexpr int kNoiseShapingOption = 0x10c;

// A file descriptor open for writing, for --facts.
bool ParseWritableFd(const char* text, int& fd) {
  char* endp = nullptr;
  errno = 0;
  const long v = std::strtol(text, &endp, 10);
  if (errno != 0 || !endp || endp == text || *endp != '\0' || v < 0 || v > 1 << 20) return false;
  const int flags = ::fcntl(static_cast<int>(v), F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  fd = static_cast<int>(v);
  return true;
}
constexpr int kRateOption = 0x110;
constexpr int kVbrOption = 0x111;
constexpr int kCueSheetOption = 0x112;

// A decimal number within [lowest, highest].
bool ParseLevel(const char* text, double lowest, double highest, double& value) {
  if (!text || !*text || std::strchr(text, 'x') || std::strchr(text, 'X')) return false;
  char* endp = nullptr;
  errno = 0;
  const double v = std::strtod(text, &endp);
  if (errno != 0 || !endp || *endp != '\0' || !(v >= lowest && v <= highest)) return false;
  value = v;
  return true;
}

// Ends --help and --version: what was printed must have reached standard
// output. A write that failed (a full disk, a closed file) is an error, exit
// status 1; a reader that has gone (sonbus --help | head -1) is not, as it
// took what it wanted.
int FinishPrinted() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  if (errno == EPIPE) return 0;
  std::fprintf(stderr, "sonbus: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

// A command line that cannot be taken: the message, where to learn the
// options, and the exit status of a bad command line.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "sonbus: %s\nTry 'sonbus --help' for more information.\n", message.c_str());
  return 2;
}

// An option's value that cannot be taken: says what the option needs.
int Refuse(const char* needs, const char* arg) {
  return UsageError(std::string(needs) + ", not \"" + arg + "\"");
}

// Options that each are right but contradict each other: exit status 2,
// as for any command line that cannot be done.
int Contradiction(const std::string& message) {
  std::fprintf(stderr, "sonbus: %s\n", message.c_str());
  return 2;
}

// The delivery options; -1 when opt is none of them, else 0 or the exit status.
int ParseDeliveryOption(int opt, const char* arg, CommandLine& cl) {
  switch (opt) {
    case kLoudnessOption:
      cl.has_loudness = true;
      cl.loudness_on = strcasecmp(arg, "off") != 0;  // "Off" too, as in prefs.txt
      if (cl.loudness_on &&
          !ParseLevel(arg, LOWEST_LOUDNESS_TARGET, HIGHEST_LOUDNESS_TARGET, cl.loudness)) {
        return UsageError(std::string("--loudness needs LUFS from -60 to -5, or off; not \"") +
                          arg + "\"");
      }
      return 0;
    case kCeilingOption:
      if (!ParseLevel(arg, LOWEST_CEILING, HIGHEST_CEILING, cl.ceiling))
        return Refuse("--ceiling needs dBTP from -20 to 0", arg);
      cl.has_ceiling = true;
      return 0;
    case kStemsOption:
      cl.stems = true;
      return 0;
    case kDualMonoOption:
      cl.dual_mono = true;
      return 0;
    case kNoPlayOption:
      cl.no_play = true;
      return 0;
    case kPlayMixOption:
      cl.play_mix = true;
      return 0;
    case kFactsOption:
      if (!ParseWritableFd(arg, cl.facts_fd))
        return Refuse("--facts needs the number of a file descriptor open for writing", arg);
      return 0;
    case kGainOnlyOption:
      cl.gain_only = true;
      return 0;
    case kNoiseShapingOption:
      cl.noise_shaping = true;
      return 0;
    case kChannelStemsOption:
      if (strcasecmp(arg, "post") == 0)
        cl.stem_source = STEMS_POST_FADER;
      else if (strcasecmp(arg, "pre") == 0)
        cl.stem_source = STEMS_PRE_FADER;
      else
        return Refuse("--channel-stems needs post or pre", arg);
      cl.stems = true;
      return 0;
    case kAnalyzeOption:
      cl.analyze = true;
      return 0;
    case kRateOption: {
      char* endp = nullptr;
      const long v = std::strtol(arg, &endp, 10);
      const bool tracks = strcasecmp(arg, "tracks") == 0;
      if (!tracks &&
          (!endp || endp == arg || *endp != '\0' || v < LOWEST_MIX_RATE || v > HIGHEST_MIX_RATE))
        return Refuse("--rate needs a rate in Hz from 8000 to 384000, or tracks", arg);
      cl.rate = tracks ? 0 : static_cast<int>(v);
      return 0;
    }
    case kVbrOption:
      cl.vbr = true;
      return 0;
    case kCueSheetOption:
      cl.cue_sheet = true;
      return 0;
    case kFormatOption:
      cl.format = FormatOfWord(arg);
      if (cl.format < 0) return Refuse(("--format needs one of " + FormatWordList()).c_str(), arg);
      return 0;
    default:
      return -1;
  }
}

// The command line's delivery settings over the project's.
void ApplyDeliveryOptions(const CommandLine& cl) {
  if (cl.has_loudness) {
    LoudnessOn = cl.loudness_on ? 1 : 0;
    if (cl.loudness_on) LoudnessTarget = static_cast<float>(cl.loudness);
  }
  if (cl.has_ceiling) TruePeakCeiling = static_cast<float>(cl.ceiling);
  if (cl.stems) StemsOn = 1;
  if (cl.dual_mono) DualMonoOn = 1;
  if (cl.gain_only) GainOnlyOn = 1;
  if (cl.noise_shaping) DitherShape = DITHER_SHAPED;
  if (cl.stem_source >= 0) StemSource = cl.stem_source;
  if (cl.format >= 0) OutputFormat = cl.format;
  if (cl.rate >= 0) MixRate = cl.rate;
  if (cl.vbr) Mp3Vbr = 1;
  if (cl.cue_sheet) CueSheetOn = 1;
}

// One option of the render or of playback into cl: 0 when taken, -1 when
// it is none of them, else the exit status.
int ParseRenderOption(int opt, const char* arg, CommandLine& cl) {
  switch (opt) {
    case 'C':
      cl.dir = arg;
      if (cl.dir.empty()) return UsageError("--directory needs a folder name");
      return 0;
    case 'o':
      cl.output = arg;
      if (cl.output.empty()) return UsageError("--output needs a file name");
      return 0;
    case 'j': {
      char* endp = nullptr;
      const long v = std::strtol(arg, &endp, 10);
      if (!endp || *endp != '\0' || v < 1 || v > 64)
        return Refuse("--threads needs a number from 1 to 64", arg);
      cl.threads = static_cast<int>(v);
      return 0;
    }
    case 'f':
      cl.force = true;
      return 0;
    case 'q':
      cl.quiet = true;
      return 0;
    case 'p':
      cl.play = true;
      return 0;
    case kFromOption:
      if (!ParseSeconds(arg, cl.from))
        return Refuse("--from needs a time in seconds (0 or more)", arg);
      cl.has_from = true;
      return 0;
    case 'd':
      cl.device = arg;
      if (cl.device.empty()) return UsageError("--device needs a device name");
      return 0;
    default:
      return -1;
  }
}

// The options that shape the file written, which --play does not apply:
// the first one given, or null.
const char* FileOption(const CommandLine& cl) {
  if (!cl.output.empty()) return "--output";
  if (cl.force) return "--force";
  if (cl.has_loudness) return "--loudness";
  if (cl.has_ceiling) return "--ceiling";
  if (cl.stem_source >= 0) return "--channel-stems";
  if (cl.stems) return "--stems";
  if (cl.dual_mono) return "--dual-mono";
  if (cl.gain_only) return "--gain-only";
  if (cl.no_play) return "--no-play";
  if (cl.format >= 0) return "--format";
  if (cl.vbr) return "--vbr";
  if (cl.cue_sheet) return "--cue-sheet";
  return nullptr;
}

// The options that do not go together: -1 when every one given does, else
// the exit status. Playback plays the mix as it is mixed: a loudness
// target needs the whole mix measured before its first sample, stems and
// a format are files, so they are refused rather than left out unsaid.
int CheckOptionsTogether(const CommandLine& cl) {
  if (const char* option = cl.play ? FileOption(cl) : nullptr)
    return Contradiction(std::string("--play writes no file and plays the mix as mixed; ") +
                         option + " goes without it (render the file to hear it delivered)");
  if (cl.play_mix && cl.play) return Contradiction("--play-mix goes without --play");
  if (const char* option = cl.play_mix ? FileOption(cl) : nullptr)
    return Contradiction(std::string("--play-mix plays the mix file as it was written; ") + option +
                         " goes without it");
  if (cl.has_from && !cl.play) return Contradiction("--from goes with --play");
  if (cl.analyze && cl.play)
    return Contradiction("--analyze measures the mix and plays nothing; --play goes without it");
  if (cl.analyze && cl.play_mix)
    return Contradiction(
        "--analyze measures the mix and plays nothing; --play-mix goes without it");
  std::string error;
  if (cl.format >= 0 && !cl.output.empty() &&
      !sonbus::OutputNameFitsFormat(cl.output, cl.format, error))
    return Contradiction(error);
  return -1;
}

// The options of the command line, for the messages about them.
const option kOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"output", required_argument, nullptr, 'o'},
    {"threads", required_argument, nullptr, 'j'},
    {"force", no_argument, nullptr, 'f'},
    {"quiet", no_argument, nullptr, 'q'},
    {"play", no_argument, nullptr, 'p'},
    {"from", required_argument, nullptr, kFromOption},
    {"device", required_argument, nullptr, 'd'},
    {"loudness", required_argument, nullptr, kLoudnessOption},
    {"ceiling", required_argument, nullptr, kCeilingOption},
    {"stems", no_argument, nullptr, kStemsOption},
    {"dual-mono", no_argument, nullptr, kDualMonoOption},
    {"format", required_argument, nullptr, kFormatOption},
    {"no-play", no_argument, nullptr, kNoPlayOption},
    {"play-mix", no_argument, nullptr, kPlayMixOption},
    {"facts", required_argument, nullptr, kFactsOption},
    {"analyze", no_argument, nullptr, kAnalyzeOption},
    {"rate", required_argument, nullptr, kRateOption},
    {"gain-only", no_argument, nullptr, kGainOnlyOption},
    {"noise-shaping", no_argument, nullptr, kNoiseShapingOption},
    {"vbr", no_argument, nullptr, kVbrOption},
    {"cue-sheet", no_argument, nullptr, kCueSheetOption},
    {"channel-stems", required_argument, nullptr, kChannelStemsOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// What getopt could not take, in one line: the argument it was reading
// (argv[at]), the option character it names, and whether its value was
// missing (':'), else unknown, ambiguous or given a value it takes none.
int OptionError(int result, const char* arg, int option_char) {
  const bool is_long = std::strncmp(arg, "--", 2) == 0;
  std::string name = is_long ? std::string(arg) : std::string("-") + static_cast<char>(option_char);
  const std::size_t equals = name.find('=');
  if (is_long && equals != std::string::npos) name.resize(equals);
  if (result == ':') return UsageError("option '" + name + "' needs a value");
  if (!is_long) return UsageError("unknown option '" + name + "'");
  // an abbreviation of several options, or one given a value it takes none
  std::string matches;
  int count = 0;
  bool whole = false;
  for (const option* o = kOptions; o->name; ++o)
    if (std::strncmp(o->name, name.c_str() + 2, name.size() - 2) == 0) {
      matches += std::string(count++ ? ", --" : "--") + o->name;
      whole = whole || name.size() - 2 == std::strlen(o->name);
    }
  if (count > 1 && !whole) return UsageError("option '" + name + "' is ambiguous: " + matches);
  if (count > 0 && equals != std::string::npos)
    return UsageError("option '" + name + "' takes no value");
  return UsageError("unknown option '" + name + "'");
}

// Reads the options into cl; returns -1 to go on, else the exit status.
// getopt says nothing itself ("+": no argument may stand between them, so
// the first that is no option ends them; ":": a missing value is told
// apart); every message is the program's own.
int ParseOptions(int argc, char** argv, CommandLine& cl) {
  opterr = 0;
  int opt;
  for (int at = optind; (opt = getopt_long(argc, argv, "+:C:o:j:fqpd:hV", kOptions, nullptr)) != -1;
       at = optind) {
    if (opt == '?' || opt == ':') return OptionError(opt, argv[std::min(at, argc - 1)], optopt);
    int status = ParseDeliveryOption(opt, optarg, cl);
    if (status < 0) status = ParseRenderOption(opt, optarg, cl);
    if (status > 0) return status;
    if (status == 0) continue;
    if (opt == 'h') {
      Usage(stdout);
      return FinishPrinted();
    }
    if (opt == 'V') {
      std::printf("%s\n", kVersion);
      return FinishPrinted();
    }
    return UsageError("unknown option");
  }
  if (optind < argc)
    return UsageError(std::string("unexpected argument \"") + argv[optind] +
                      "\" (the options take no file names; -o names the output)");
  return CheckOptionsTogether(cl);
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigset_t cancel_signals;
  sigemptyset(&cancel_signals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&cancel_signals, sig);
  }
  // a mask inherited from the starting program must not hold them back
  sigprocmask(SIG_UNBLOCK, &cancel_signals, nullptr);
}

// The project's delivery settings shape its file; playback plays the mix
// as it is mixed, and says so rather than sound otherwise unsaid.
std::string PlaybackLeavesOut() {
  char text[160];
  std::snprintf(text, sizeof text,
                "the loudness target of prefs.txt (%.1f LUFS) is not applied in playback; the "
                "file is brought to it when it is rendered",
                LoudnessTarget);
  return text;
}

// The device named on the command line, else the project's.
std::string PlayDevice(const CommandLine& cl) {
  if (!cl.device.empty()) return cl.device;
  return DeviceName[0] ? std::string(DeviceName) : std::string("default");
}

// How a playback ended, as its last line; the exit status: a line that
// cannot be written fails the playback, as it fails a render.
int PrintPlaybackEnd(bool stopped, double at, long long underruns) {
  errno = 0;
  std::printf("Playback %s at %s (%lld underrun%s)\n", stopped ? "stopped" : "ended",
              HoursClockText(at).c_str(), underruns, underruns == 1 ? "" : "s");
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "sonbus: %s\n", sonbus::StandardOutputError().c_str());
  return 1;
}

// The delivery's lines and the summary, before the mix is put in place: a
// line that cannot be written fails the render, as a progress line does,
// and nothing is written; the facts of the mix go out with them. (The
// warnings follow when the render is over, whatever its end.)
bool PrintReport(const sonbus::RenderSummary& summary, std::string& error) {
  errno = 0;
  const std::string converted = sonbus::ConversionLine(summary);
  if (!converted.empty()) std::printf("%s\n", converted.c_str());
  for (const std::string& line : sonbus::DeliveryLines(summary)) std::printf("%s\n", line.c_str());
  std::printf("%s\n", sonbus::LoudnessReportLine(summary).c_str());
  std::printf("%s\n", sonbus::SummaryLine(summary).c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    error = sonbus::StandardOutputError();
    return false;
  }
  sonbus::PutMixFacts(g_facts, summary);
  if (g_facts.Ok()) return true;
  error = g_facts.Error();
  return false;
}

// Renders the mix into its file, then (play mode 1) plays that file.
int RenderToFile(const CommandLine& cl) {
  sonbus::RenderOptions options;
  options.output = cl.output;
  options.threads = cl.threads;
  options.force = cl.force;
  options.progress = cl.quiet ? nullptr : stdout;
  // a ceiling asked for without a target is held all the same
  options.hold_ceiling = cl.has_ceiling && LoudnessOn != 1;
  options.report = PrintReport;
  options.levels = g_facts.On();
  sonbus::RenderSummary summary;
  std::string error;
  const bool rendered = sonbus::RenderMix(options, summary, error);
  // also before a failure: an earlier render's files put back, say, were
  // put back all the same (the error stays the last line)
  for (const std::string& warning : summary.warnings) Warn(warning);
  if (!rendered) return Fail(error, error == "cancelled" ? 130 : 1);
  if (PlayMode != 1 || cl.no_play) return Succeed("mixed");
  sonbus::FilePlayback played;
  if (!sonbus::PlayFile(summary.path, PlayDevice(cl), summary.start_seconds, stdout, played, error,
                        &g_facts))
    return Fail("the mix is written but cannot be played: " + error, 1);
  const int status = PrintPlaybackEnd(played.stopped, played.ended_at, played.underruns);
  return status != 0 ? status : Succeed("mixed");
}

// Measures the mix as it would be rendered and prints what was found;
// writes no file.
int AnalyzeOnly(const CommandLine& cl) {
  sonbus::RenderOptions options;
  options.output = cl.output;
  options.threads = cl.threads;
  options.progress = cl.quiet ? nullptr : stdout;
  options.hold_ceiling = cl.has_ceiling && LoudnessOn != 1;
  sonbus::RenderSummary summary;
  std::string error;
  const bool analyzed = sonbus::AnalyzeMix(options, summary, error);
  for (const std::string& warning : summary.warnings) Warn(warning);
  if (!analyzed) return Fail(error, error == "cancelled" ? 130 : 1);
  errno = 0;
  for (const std::string& line : sonbus::AnalysisLines(summary)) std::printf("%s\n", line.c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Fail(sonbus::StandardOutputError(), 1);
  sonbus::PutMixFacts(g_facts, summary);
  return Succeed("analyzed");
}

// Plays the mix file that the project's render writes, as it was written,
// its first frame at the clock time the render gives it.
int PlayWrittenMix(const CommandLine& cl) {
  sonbus::FilePlayback played;
  std::string error;
  if (!sonbus::PlayFile(sonbus::DefaultOutputPath(), PlayDevice(cl), MixFileStart(),
                        cl.quiet ? nullptr : stdout, played, error, &g_facts))
    return Fail(error, 1);
  const int status = PrintPlaybackEnd(played.stopped, played.ended_at, played.underruns);
  if (status != 0) return status;
  return Succeed(played.stopped ? "stopped" : "played");
}

// Plays the mix on the device as it is rendered.
int PlayMix(const CommandLine& cl) {
  sonbus::RenderOptions options;
  options.threads = cl.threads;
  sonbus::PlayRequest request;
  request.from = cl.has_from ? cl.from : -1;
  request.device = PlayDevice(cl);
  request.positions = cl.quiet ? nullptr : stdout;
  request.facts = &g_facts;
  sonbus::PlaySummary summary;
  std::string error;
  if (!sonbus::PlayMix(options, request, summary, error)) return Fail(error, 1);
  for (const std::string& warning : summary.warnings) Warn(warning);
  const int status = PrintPlaybackEnd(summary.stopped, summary.ended_at, summary.underruns);
  if (status != 0) return status;
  return Succeed(summary.stopped ? "stopped" : "played");
}

// The facts' stream on the descriptor --facts names: the standard streams
// are shared with what else goes there, any other is a stream of its own.
std::FILE* OpenFacts(int fd) {
  if (fd < 0) return nullptr;
  if (fd == STDOUT_FILENO) return stdout;
  if (fd == STDERR_FILENO) return stderr;
  return ::fdopen(fd, "w");
}

// Reads the project and checks what the command line asks of it; -1 to go
// on, else the exit status.
int LoadAndCheck(const CommandLine& cl) {
  std::string error;
  std::vector<std::string> held;
  if (!sonbus::LoadProject(error, &held)) return Fail(error, 1);
  const bool values_ok = sonbus::CheckProjectValues(held, error);
  for (const std::string& warning : held) Warn(warning);
  if (!values_ok) return Fail(error, 1);
  ApplyDeliveryOptions(cl);
  if (!cl.output.empty() && !sonbus::OutputNameFitsFormat(cl.output, OutputFormat, error))
    return Fail(error, 2);
  // a device is played on only by --play or play mode 1: never taken unsaid
  if (!cl.play && !cl.play_mix && (PlayMode != 1 || cl.no_play) && !cl.device.empty())
    return Fail(
        "--device goes with --play, or with play mode 1 in prefs.txt (the mix "
        "played once it is written); this project only writes the mix",
        2);
  if (cl.dual_mono && monoOn != 1)
    Warn("--dual-mono changes nothing here: it meters a mono mix, and this mix is stereo");
  if (cl.play && LoudnessOn == 1) Warn(PlaybackLeavesOut());
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of the output that has gone away (sonbus --help | true, or
  // sonbus | head) makes the next write fail instead of killing the
  // program: the exit status stays the one it reports (0, 1 or 2), and a
  // render ends like on any write error, removing its temporary file. Set
  // before the options are parsed, whose help and errors are output too.
  signal(SIGPIPE, SIG_IGN);
  CommandLine cl;
  const int status = ParseOptions(argc, argv, cl);
  if (status >= 0) return status;
  std::FILE* facts = OpenFacts(cl.facts_fd);
  if (cl.facts_fd >= 0 && !facts) {
    std::fprintf(stderr, "sonbus: cannot write the facts to descriptor %d: %s\n", cl.facts_fd,
                 std::strerror(errno));
    return 1;
  }
  g_facts = sonbus::FactsOut(facts);
  if (!cl.dir.empty() && ::chdir(cl.dir.c_str()) != 0)
    return Fail("cannot use project folder " + cl.dir + ": " + std::strerror(errno), 1);
  g_play_only = cl.play || cl.play_mix ? 1 : 0;
  InstallSignalHandlers();
  const int checked = LoadAndCheck(cl);
  if (checked >= 0) return checked;
  if (cl.analyze) return AnalyzeOnly(cl);
  if (cl.play_mix) return PlayWrittenMix(cl);
  return cl.play ? PlayMix(cl) : RenderToFile(cl);
}
