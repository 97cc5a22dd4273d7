// sonbus: renders the mix that a Faderwerk project folder describes.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checks.h"
#include "project.h"
#include "render.h"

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
               "  -j, --threads=N      use N threads (default: one per core)\n"
               "  -f, --force          replace a mix even when its file is read-only\n"
               "  -q, --quiet          print no progress, only the summary and errors\n"
               "  -h, --help           show this help and exit\n"
               "  -V, --version        show the version and exit\n"
               "\n"
               "Exit status: 0 when the mix was written, 1 when it failed (nothing is\n"
               "written then), 2 on a usage error, 130 when it was interrupted.\n");
}

// SIGINT, SIGTERM, SIGHUP: the program ends at once, whatever it is doing
// (reading the project, waiting on a file, rendering), and takes the
// render's temporary file with it. Only when the finished mix is already in
// place does the signal come too late; then the program ends normally.
void OnSignal(int) {
  sonbus::RequestCancel();
  if (!sonbus::RemoveUnfinishedOutput()) return;
  static const char kMessage[] = "sonbus: cancelled\n";
  const ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(130);
}

// What the command line asks for.
struct CommandLine {
  std::string dir, output;
  int threads = 0;
  bool quiet = false;
  bool force = false;
};

// Reads the options into cl; returns -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, CommandLine& cl) {
  static const option kOptions[] = {
      {"directory", required_argument, nullptr, 'C'},
      {"output", required_argument, nullptr, 'o'},
      {"threads", required_argument, nullptr, 'j'},
      {"force", no_argument, nullptr, 'f'},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  int opt;
  while ((opt = getopt_long(argc, argv, "C:o:j:fqhV", kOptions, nullptr)) != -1) {
    switch (opt) {
      case 'C':
        cl.dir = optarg;
        break;
      case 'o':
        cl.output = optarg;
        break;
      case 'j': {
        char* endp = nullptr;
        const long v = std::strtol(optarg, &endp, 10);
        if (!endp || *endp != '\0' || v < 1 || v > 64) {
          std::fprintf(stderr, "sonbus: --threads needs a number from 1 to 64, not \"%s\"\n",
                       optarg);
          return 2;
        }
        cl.threads = static_cast<int>(v);
        break;
      }
      case 'f':
        cl.force = true;
        break;
      case 'q':
        cl.quiet = true;
        break;
      case 'h':
        Usage(stdout);
        return 0;
      case 'V':
        std::printf("%s\n", kVersion);
        return 0;
      default:
        Usage(stderr);
        return 2;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "sonbus: unexpected argument \"%s\"\n", argv[optind]);
    Usage(stderr);
    return 2;
  }
  return -1;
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
  if (!cl.dir.empty() && ::chdir(cl.dir.c_str()) != 0) {
    std::fprintf(stderr, "sonbus: cannot use project folder %s: %s\n", cl.dir.c_str(),
                 std::strerror(errno));
    return 1;
  }
  InstallSignalHandlers();

  std::string error;
  if (!sonbus::LoadProject(error)) {
    std::fprintf(stderr, "sonbus: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> held;
  const bool values_ok = sonbus::CheckProjectValues(held, error);
  for (const std::string& warning : held)
    std::fprintf(stderr, "sonbus: warning: %s\n", warning.c_str());
  if (!values_ok) {
    std::fprintf(stderr, "sonbus: %s\n", error.c_str());
    return 1;
  }
  sonbus::RenderOptions options;
  options.output = cl.output;
  options.threads = cl.threads;
  options.force = cl.force;
  options.progress = cl.quiet ? nullptr : stdout;
  sonbus::RenderSummary summary;
  if (!sonbus::RenderMix(options, summary, error)) {
    std::fprintf(stderr, "sonbus: %s\n", error.c_str());
    return error == "cancelled" ? 130 : 1;
  }
  for (const std::string& warning : summary.warnings)
    std::fprintf(stderr, "sonbus: warning: %s\n", warning.c_str());
  std::printf("%s\n", sonbus::SummaryLine(summary).c_str());
  if (std::fflush(stdout) != 0)  // the mix is written all the same
    std::fprintf(stderr, "sonbus: cannot print the summary: %s\n", std::strerror(errno));
  return 0;
}
