// A recall gives the project a fresh start gets from the same files, so that
// Store All after Recall All writes what a fresh program would write, and a
// second cycle writes the same bytes again. Files from other systems (CR LF
// line ends, tabs) and fields that are not numbers are read the same way in
// every path; a file counts as unstored exactly when a store would change
// its bytes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/control_ui.h"
#include "app/playback.h"
#include "document/document.h"
#include "faders/faders_test_support.h"
#include "history/history.h"
#include "history/history_ui.h"
#include "model/model.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace {

// Files are read, written and removed through this one list; a project file missing from it would
// neither be compared nor cleared between rows.
const char* const kFiles[] = {"faders.txt", "tracks.txt", "prefs.txt"};

using Files = std::map<std::string, std::string>;

// The project files that exist, with their bytes.
Files ReadProject() {
  // A file that does not exist gets no entry, so comparing two results also compares which files
  // are there, not just their text.
  Files f;
  for (const char* name : kFiles)
    if (FileExists(name)) f[name] = ReadFileText(name);
  return f;
}

void WriteProject(const Files& files) {
  for (const auto& [name, text] : files) WriteFileText(name, text);
}

void RemoveProject() {
  for (const char* name : kFiles) std::remove(name);
}

// The search goes on one character after each hit, so matches that share characters, such as a
// newline, are counted too.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each row in kRows fills either stored or replaced, not both: the files come from this program's
// own store or from text given byte by byte. An empty function means that the step is skipped.
struct RoundTripRow {
  const char* name;
  std::function<void()> stored;             // the project whose Store All makes the files
  Files replaced;                           // files then written by another program
  std::function<void()> edits;              // what the program holds at the recall
  // The checks use at(), which throws when the store did not write the file, so a missing file
  // fails the test.
  std::function<void(const Files&)> check;  // the store after the recall
};

void TwoTracks() {
  CopyToCell(NameBuffer[1], "a.wav");
  CopyToCell(NameBuffer[2], "b.wav");
}

const RoundTripRow kRows[] = {
    {"channel muted in the program, + in the file",
     TwoTracks,
     {},
     [] {
       MuteArray[2] = 1;
       SoloArray[1] = 1;
     },
     [](const Files& f) { EXPECT_EQ(f.at("tracks.txt"), "1 a.wav +\n2 b.wav +\nend\n"); }},
    {"active index after a gap",
     [] {
       TwoTracks();
       // Indices 1 to 4 stay unused. The check wants exactly two time lines, so a store that gave
       // the gap lines of its own would be caught.
       IndexActiveArray[5] = 1;
       IndexSec[5] = 10;
       ChanActive[TimelineCell(1, 5)] = 1;
       Volume[TimelineCell(1, 5)] = -6;
     },
     {},
     nullptr,
     [](const Files& f) { EXPECT_EQ(Count(f.at("faders.txt"), "\nt\t"), 2u); }},
    {"mono, solos and points only in the program",
     TwoTracks,
     {},
     [] {
       // Each of these has a counterpart in the check: a recall that merely added the files'
       // values to the tables would leave them standing, and the next store would write them.
       monoOn = 1;
       PanlawStore = 5;
       SoloArray[SubmixSlot(2)] = 1;
       ChanActive[TimelineCell(3, 0)] = 1;
       Pan[4] = 30;
       Pcomp[6][0] = 1;
       CopyToCell(CueNameBuffer[0], "intro");
     },
     [](const Files& f) {
       EXPECT_EQ(f.at("prefs.txt").find("mono"), std::string::npos);
       EXPECT_NE(f.at("prefs.txt").find("\npan\t3.0\n"), std::string::npos);
       for (const char* gone : {"subso", "\nv\t3\t", "\np\t4\t", "\ncomp\t", "intro"})
         EXPECT_EQ(f.at("faders.txt").find(gone), std::string::npos) << gone;
     }},
    {"routing only in the program",
     [] {
       TwoTracks();
       SubOn[0] = 1;
       SubAsn[0][0] = 1;
     },
     {},
     [] {
       // This adds channel 2 to a submix the files already hold with channel 1 alone. The expected
       // line ends right after that 1, so a leftover assignment would make the list longer and the
       // search fail.
       SubAsn[1][0] = 1;
       SubOn[3] = 1;
       SubAsn[1][3] = 1;
       VcaOn[1] = 1;
       VcaAsn[0][1] = 1;
     },
     [](const Files& f) {
       EXPECT_NE(f.at("faders.txt").find("\nsub\t1\t1\n"), std::string::npos);
       EXPECT_EQ(f.at("faders.txt").find("\nsub\t4"), std::string::npos);
       EXPECT_EQ(f.at("faders.txt").find("\nVCA:"), std::string::npos);
     }},
    {"CR LF files",
     nullptr,
     {{"faders.txt",
       "Take 2\r\n\r\nhp\t1\t80.0\r\nnote from another tool\r\nt\t0\t0.000\t0\r\n"
       "v\t1\t-3.00\r\nend\r\n"},
      {"tracks.txt", "1 kick.wav +\r\n2 snare.wav off\r\nend\r\n"},
      {"prefs.txt", "pre\ton\r\nmono\r\nwavdir\taudio\r\nend\r\n"}},
     [] { MuteArray[1] = 1; },
     [](const Files& f) {
       // Checks every file that was stored, so one carriage return carried over in a name, a title
       // or an unknown line is enough to fail.
       for (const auto& [name, text] : f) EXPECT_EQ(text.find('\r'), std::string::npos) << name;
       EXPECT_EQ(f.at("tracks.txt"), "1 kick.wav +\n2 snare.wav off\nend\n");
       EXPECT_EQ(f.at("faders.txt").compare(0, 7, "Take 2\n"), 0);
       EXPECT_NE(f.at("faders.txt").find("\nnote from another tool\n"), std::string::npos);
       EXPECT_NE(f.at("faders.txt").find("\nv\t1\t-3.00\n"), std::string::npos);
       for (const char* line : {"pre\ton\n", "\nmono\n", "\nwavdir\taudio\n"})
         EXPECT_NE(f.at("prefs.txt").find(line), std::string::npos) << line;
     }},
    {"tab-separated tracks",
     nullptr,
     {{"tracks.txt", "1\tkick.wav\t+\n2\tsnare.wav\toff\n3\tmy take.wav\t++\t\nend\n"}},
     nullptr,
     [](const Files& f) {
       // The third name holds a space and its line ends in a tab: the space must stay part of the
       // name, while the tabs between fields become single spaces and the last one goes.
       EXPECT_EQ(f.at("tracks.txt"), "1 kick.wav +\n2 snare.wav off\n3 my take.wav ++\nend\n");
     }},
    {"fields that are not numbers",
     nullptr,
     {{"faders.txt", "Mix\nv\tinf\t-20\nhp\tnan\t500\nsub\tx\t3\nsub\t2\t4,y\nend\n"},
      {"prefs.txt", "dither\tinf\ncolor\tnan\nend\n"}},
     [] {
       Volume[TimelineCell(MASTER_SLOT, 0)] = 4;
       DitherBits = 5;
     },
     [](const Files& f) {
       // An inf reads as 0, not as the 5 the program held. In the list "4,y" the entry that is no
       // number drops out and the 4 before it stays.
       EXPECT_NE(f.at("prefs.txt").find("\ndither\t0\n"), std::string::npos);
       EXPECT_NE(f.at("faders.txt").find("\nsub\t2\t4\n"), std::string::npos);
     }},
};

class RecallFresh : public ProjectTest {};

TEST_F(RecallFresh, StoreAfterRecallIsWhatAFreshStartStores) {
  for (const RoundTripRow& row : kRows) {
    SCOPED_TRACE(row.name);
    // The previous row's files must go first, because a row that writes only tracks.txt would
    // otherwise be tested with an old faders.txt beside it.
    RemoveProject();
    ClearInternalArrays();
    if (row.stored) {
      row.stored();
      SaveAll();
    }
    WriteProject(row.replaced);
    // Kept because the store of the fresh start overwrites these files, and the second pass must
    // begin from the same bytes, including any CR LF.
    const Files on_disk = ReadProject();

    // A fresh start on the files.
    ClearInternalArrays();
    StartupRecall();
    HistoryResetKeepingRecalls();
    SaveAll();
    const Files fresh = ReadProject();

    // The same files recalled into a program that holds something else.
    RemoveProject();
    WriteProject(on_disk);
    ClearInternalArrays();
    // The program first holds the project as it was stored and then the row's edits on top, like a
    // user who went on working after Store All.
    if (row.stored) row.stored();
    if (row.edits) row.edits();
    RecallAll();
    SaveAll();
    const Files first = ReadProject();
    // The fresh start is the reference for the whole content; row.check then looks at single
    // lines, so that both paths being wrong in the same way is noticed as well.
    EXPECT_EQ(first, fresh);
    row.check(first);

    // The second cycle starts from the files of the first store and a program already in step with
    // them, so any difference means that storing is not stable.
    RecallAll();
    SaveAll();
    EXPECT_EQ(ReadProject(), first);
  }
}

// One status line must carry the warnings of three files, joined by semicolons in the order
// faders, tracks, prefs; a later file must not replace what an earlier one reported.
TEST_F(RecallFresh, RecallAllShowsTheWarningsOfEveryFile) {
  WriteFileText("faders.txt", "Mix\nv\tinf\t-20\nend\n");
  WriteFileText("tracks.txt", "1 a.wav +\r\nend\r\n");
  WriteFileText("prefs.txt", "dither\tinf\nend\n");
  RecallAll();
  EXPECT_EQ(StatusLine(),
            "faders.txt: 1 value was not a number and read as 0: v inf; tracks.txt had Windows "
            "line endings (CR LF); the next store writes LF; prefs.txt: 1 value was not a number "
            "and read as 0: dither inf");
  // Read alone, a file says it once.
  ReadTracksFile();
  EXPECT_EQ(StatusLine(), "tracks.txt had Windows line endings (CR LF); the next store writes LF");
}

TEST_F(RecallFresh, UndoTakesARecallBack) {
  TwoTracks();
  SaveAll();
  MuteArray[2] = 1;
  PanlawStore = 5;
  Pan[3] = 20;
  UpdateGUI();
  // Taken after the edits, so that the state with the mute, pan law and pan is what the undo
  // returns to. The recall becomes a step of its own at the checkpoint below.
  HistoryReset();
  RecallAll();
  HistoryCheckpoint();
  // Shows that the recall really changed the tables; otherwise the checks after the undo would
  // pass without any undo.
  EXPECT_EQ(MuteArray[2], 0);
  EXPECT_EQ(Pan[3], 0);
  UndoStep();
  EXPECT_EQ(MuteArray[2], 1);
  EXPECT_EQ(PanlawStore, 5.0f);
  EXPECT_EQ(Pan[3], 20.0f);
}

// After a recall a file is unstored exactly when a store would change its
// bytes: one stored by the program is not, one from Windows or with odd
// numbers is; an edit that a store does not write leaves a file stored.
TEST_F(RecallFresh, AFileIsUnstoredWhenAStoreWouldChangeIt) {
  TwoTracks();
  SaveAll();
  ClearInternalArrays();
  RecallAll();
  HistoryResetKeepingRecalls();
  EXPECT_EQ(UnstoredFilesText(), "");

  // The names and signs are those already stored, so the line ends alone make this file count as
  // unstored.
  WriteFileText("tracks.txt", "1 a.wav +\r\n2 b.wav +\r\nend\r\n");
  WriteFileText("prefs.txt", "pre\toff\nstart\t0\t0\t0\nend\n");
  RecallAll();
  HistoryCheckpoint();
  EXPECT_EQ(UnstoredFilesText(), "prefs.txt and tracks.txt");
  SaveAll();
  EXPECT_EQ(UnstoredFilesText(), "");
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 a.wav +\n2 b.wav +\nend\n");

  // A level at a time index without an automation point is not written.
  SelectIndexAndBank(1, 1);
  Enter(Vol(3), -6);
  HistoryCheckpoint();
  EXPECT_EQ(UnstoredFilesText(), "");
  // The switch makes the level of channel 3 something a store writes, so the same -6 that did not
  // count a moment ago now does.
  Toggle(Auto(3), true);
  HistoryCheckpoint();
  EXPECT_EQ(UnstoredFilesText(), "faders.txt");
  // The checkpoint between the two edits keeps them apart: this takes back the switch, and a level
  // left without its point is again not written.
  UndoStep();
  EXPECT_EQ(UnstoredFilesText(), "");
}

TEST_F(RecallFresh, LargestFloatAsPrintedReadsAsIt) {
  const struct {
    const char* field;
    float value;
    int bad;
  } cases[] = {
      {"3.4028235e38", FLT_MAX, 0},
      {"-3.4028235e38", -FLT_MAX, 0},
      {"3.40282356e38", FLT_MAX, 0},
      {"3.4028236e38", 0, 1},
      {"1e39", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    BadNumbers bad;
    ApplyMixDocument(std::string("Mix\nrtn\t") + c.field + "\t150\nend\n", &bad);
    EXPECT_EQ(Prtn[0], c.value);
    EXPECT_EQ(bad.count, c.bad);
  }
}

// What is reported is text that is no number, not a number out of range or with a fraction: -2 as
// a channel, 200 in a submix list and 16.9 output bits bring no report.
TEST_F(RecallFresh, WholeNumberFieldsThatAreNotNumbersAreReported) {
  const struct {
    const char* text;
    const char* report;
  } faders[] = {
      {"v\tinf\t-20", "faders.txt: 1 value was not a number and read as 0: v inf"},
      {"hp\tnan\t500", "faders.txt: 1 value was not a number and read as 0: hp nan"},
      {"p\tx\t10", "faders.txt: 1 value was not a number and read as 0: p x"},
      {"comp\tG\tinf\t1\t1\t1\t1", "faders.txt: 1 value was not a number and read as 0: comp inf"},
      {"sub\t1\t3,x,200", "faders.txt: 1 value was not a number and read as 0: sub x"},
      {"submu\tnan", "faders.txt: 1 value was not a number and read as 0: submu nan"},
      {"vca\tinf\t-3", "faders.txt: 1 value was not a number and read as 0: vca inf"},
      {"v\t-2\t-20", ""},
      {"v\t+3\t-20", ""},
  };
  for (const auto& c : faders) {
    SCOPED_TRACE(c.text);
    // A new counter for each case, as the expected text names one value and a count carried over
    // would change it.
    BadNumbers bad;
    ApplyMixDocument(std::string("Mix\nt\t0\t0\t0\n") + c.text + "\nend\n", &bad);
    EXPECT_EQ(DescribeBadNumbers("faders.txt", bad), c.report);
  }
  const struct {
    const char* text;
    const char* report;
  } prefs[] = {
      {"dither\tinf", "prefs.txt: 1 value was not a number and read as 0: dither inf"},
      {"color\tnan", "prefs.txt: 1 value was not a number and read as 0: color nan"},
      {"play\tx", "prefs.txt: 1 value was not a number and read as 0: play x"},
      {"outbits\tabc", "prefs.txt: 1 value was not a number and read as 0: outbits abc"},
      {"dither\t4", ""},
      {"outbits\t16.9", ""},
  };
  for (const auto& c : prefs) {
    SCOPED_TRACE(c.text);
    BadNumbers bad;
    ApplyPreferencesText(std::string(c.text) + "\nend\n", &bad);
    EXPECT_EQ(DescribeBadNumbers("prefs.txt", bad), c.report);
  }
}

TEST_F(RecallFresh, HomeFolderInTheWavefileDirectoryOfThePlayedProject) {
  const char* home = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. After that, home serves
  // only to tell whether the variable was set.
  const std::string old_home = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  CopyToCell(WavDirName, "~/w");
  const PlaybackSnapshot s = ComposePlaybackSnapshot("/project");
  EXPECT_NE(s.prefs.find("\nwavdir\t/home/someone/w\n"), std::string::npos) << s.prefs;
  EXPECT_STREQ(WavDirName, "~/w");  // the project keeps the user's setting
  // A variable that was not set is removed again rather than left empty, so later tests see the
  // environment as it was. The checks above are EXPECTs, which do not return early and skip this.
  if (home)
    setenv("HOME", old_home.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
