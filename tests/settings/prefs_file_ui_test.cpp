// prefs.txt: the writer's lines and conditions, the reader's handlers, the
// carried-over foreign lines and the failures that must keep the old file.
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "settings/settings.h"
#include "settings/settings_ui.h"
#include "support/test_support.h"
#include "widgets/widgets_ui.h"

namespace {

using PrefsFileTest = ProjectTest;

// What a project with nothing set writes, 82 bytes in all.
// DeliveryLinesSettleAndAreWrittenOnlyWhenSet cuts the last 4 bytes ("end" and its line feed) off
// this text to put its own lines in, so "end" has to stay last.
const char kDefaultPrefs[] =
    "pre\toff\n"
    "start\t0.000\t0.000\t0\n"
    "length\t0.000\n"
    "pan\t3.0\n"
    "outbits\t24\n"
    "dither\t1\n"
    "color\t97\n"
    "end\n";

TEST_F(PrefsFileTest, FreshProjectWritesTheEightDefaultLines) {
  WritePreferencesFile();
  EXPECT_EQ(ReadFileText("prefs.txt"), kDefaultPrefs);
  EXPECT_EQ(std::strlen(kDefaultPrefs), 82u);
  // The number on the status line is the file's size in bytes, with tabs and line feeds counted.
  EXPECT_EQ(StatusLine(), "Wrote 82 bytes to prefs.txt");
}

// One row of the writer's test: set changes the defaults, and line is then searched for in the
// text composed. As the search is for a plain piece of text, line may span several lines and so
// fix their order, as "color", "launch" does.
struct WriteCase {
  const char* name;
  std::function<void()> set;
  const char* line;  // expected line, or the key that must be absent
  bool present;
};

TEST_F(PrefsFileTest, EachLineIsWrittenOnlyUnderItsCondition) {
  // Conditions go by the value as it would be printed. A pan law of 6.04 prints as 6.0 and is
  // kept, 6.05 would print as 6.1 and is left out; 0.0004 prints as 0.000 and counts as zero,
  // 0.0006 prints as 0.001 and is written. A path or launch text needs two characters, a mixdir or
  // wavdir one.
  const WriteCase cases[] = {
      {"one-char path", [] { std::strcpy(Path, "/"); }, "path\t", false},
      {"two-char path", [] { std::strcpy(Path, "/a"); }, "path\t/a\n", true},
      {"one-char launch", [] { std::strcpy(LaunchCommand, "x"); }, "launch\t", false},
      {"two-char launch", [] { std::strcpy(LaunchCommand, "xy"); }, "color\t97\nlaunch\txy\n",
       true},
      {"one-char mixdir", [] { std::strcpy(MixDirName, "m"); }, "mixdir\tm\n", true},
      {"one-char wavdir", [] { std::strcpy(WavDirName, "w"); }, "wavdir\tw\n", true},
      // The engine takes 0 as a pan law, so it is written.
      {"pan law 0", [] { PanlawStore = 0; }, "pan\t0.0\n", true},
      {"pan law 6.1", [] { PanlawStore = 6.1f; }, "pan\t", false},
      {"pan law 6", [] { PanlawStore = 6; }, "pan\t6.0\n", true},
      {"pan law 6.04", [] { PanlawStore = 6.04f; }, "pan\t6.0\n", true},
      {"pan law 6.05", [] { PanlawStore = 6.05f; }, "pan\t", false},
      {"pan law below 0", [] { PanlawStore = -0.5f; }, "pan\t", false},
      // Values written as zero read back as zero: left out like zero.
      {"xin written as zero", [] { XinArray[2] = 0.0004f; }, "xin\t", false},
      {"head written as zero", [] { HeadTailArray[0] = -0.0004f; }, "head\t", false},
      {"tail just above zero", [] { HeadTailArray[1] = 0.0006f; }, "tail\t0.001\n", true},
      {"msec 12.5 to even", [] { PreviewArray[2] = 12.5f; }, "start\t0.000\t0.000\t12\n", true},
      {"msec 13.5 to even", [] { PreviewArray[2] = 13.5f; }, "start\t0.000\t0.000\t14\n", true},
      {"xin zero", [] {}, "xin\t", false},
      {"xin set", [] { XinArray[1] = 2.5f; }, "xin\t0.000\t2.500\t0.000\n", true},
      {"xout set", [] { XoutArray[0] = 1; }, "xout\t1.000\t0.000\t0.000\n", true},
      {"head set", [] { HeadTailArray[0] = 0.25f; }, "head\t0.250\n", true},
      {"tail set", [] { HeadTailArray[1] = 3; }, "tail\t3.000\n", true},
      {"mono on", [] { monoOn = 1; }, "dither\t1\nmono\ncolor\t97\n", true},
      {"preview on", [] { PreviewOn = 1; }, "pre\ton\n", true},
      {"16 bit", [] { OutbitsStore = 16; }, "outbits\t16\n", true},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the defaults, otherwise a value set by an earlier row would add its
    // line to the later ones.
    ClearInternalArrays();
    c.set();
    // The argument is the old file's text, from which foreign lines are carried over. Empty means
    // that there are none.
    const std::string text = ComposePreferencesText("");
    EXPECT_EQ(text.find(c.line) != std::string::npos, c.present) << text;
  }
}

TEST_F(PrefsFileTest, OwnedLinesComeInOrderBeforeTheEnd) {
  std::strcpy(Path, "/opt/engine");
  std::strcpy(MixDirName, "/mix");
  std::strcpy(WavDirName, "/wav");
  std::strcpy(LaunchCommand, "aplay");
  XinArray[0] = 1;
  XoutArray[0] = 2;
  HeadTailArray[0] = 1;
  HeadTailArray[1] = 2;
  monoOn = 1;
  // The whole text is compared, so a line that moves, a changed number of decimals or an
  // additional line shows up. Each optional line among the settings set above is switched on to
  // fix its place.
  EXPECT_EQ(ComposePreferencesText(""),
            "pre\toff\nstart\t0.000\t0.000\t0\nlength\t0.000\n"
            "xin\t1.000\t0.000\t0.000\nxout\t2.000\t0.000\t0.000\n"
            "head\t1.000\ntail\t2.000\npath\t/opt/engine\nmixdir\t/mix\n"
            "wavdir\t/wav\npan\t3.0\noutbits\t24\ndither\t1\nmono\ncolor\t97\n"
            "launch\taplay\nend\n");
}

TEST_F(PrefsFileTest, ForeignLinesSurviveAheadOfTheNewEnd) {
  WriteFileText("prefs.txt",
                "tool-header\tv1\n"  // first line: never carried over
                "pre\ton\n"
                "mytool\tgain\t3\n"
                "\n"
                "hp\t1\n"  // a mix-document key is owned too
                "other\tline with blanks\n"
                "end\n"
                "after\tend\n");
  WritePreferencesFile();
  const std::string text = ReadFileText("prefs.txt");
  // The piece searched for runs from the last owned line to "end". It shows that the two foreign
  // lines keep their order and that the blank line and the owned "hp" between them are gone.
  EXPECT_NE(text.find("color\t97\nmytool\tgain\t3\nother\tline with blanks\nend\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("tool-header"), std::string::npos);
  // Reading the old file stops at its "end" line, so what stands behind it is not carried over.
  EXPECT_EQ(text.find("after"), std::string::npos);
  EXPECT_EQ(text.find("hp\t"), std::string::npos);
  // The old file said "on", but the project's state is "off": an owned line comes from the state
  // and not from the old file.
  EXPECT_EQ(text.find("pre\ton"), std::string::npos);
}

TEST_F(PrefsFileTest, BigFilesGrowPastFourKilobytes) {
  // The first line is not carried over, so a line that may be lost stands there and foreign0 is
  // not the one to go.
  std::string old = "first\n";
  // Each line has 50 to 52 bytes, about 20 kB for the 400, so the text composed cannot fit in a
  // few kilobytes. The last one, foreign399, is looked for below to show that none is cut off at
  // the end.
  for (int i = 0; i < 400; ++i)
    old += "foreign" + std::to_string(i) + "\t" + std::string(40, 'x') + "\n";
  old += "end\n";
  WriteFileText("prefs.txt", old);
  std::strcpy(Path, std::string(255, 'p').c_str());
  WritePreferencesFile();
  const std::string text = ReadFileText("prefs.txt");
  EXPECT_GT(text.size(), 16000u);
  EXPECT_NE(text.find("foreign399\t"), std::string::npos);
  EXPECT_NE(text.find("path\t" + std::string(255, 'p') + "\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "end\n");
}

// One row of the reader's test: text is applied to a project at its defaults, then check looks at
// the cells it should have changed and at those it should not.
struct ReadCase {
  const char* name;
  const char* text;
  std::function<void()> check;
};

TEST_F(PrefsFileTest, ReaderHandlersAndLineRules) {
  const ReadCase cases[] = {
      {"outbits 16.9 truncates", "outbits\t16.9\nend\n", [] { EXPECT_EQ(OutbitsStore, 16); }},
      {"color limited to its spinner", "color\t300\nend\n", [] { EXPECT_EQ(color, 255); }},
      {"integers stop at other characters", "dither\t4x\nplay\t2.9\nend\n",
       [] {
         // Reading a whole number stops at the first character that does not belong to it, so "4x"
         // gives 4 and "2.9" gives 2 without rounding.
         EXPECT_EQ(DitherBits, 4);
         EXPECT_EQ(PlayMode, 2);
       }},
      {"bad number reads as 0", "length\tabc\npan\t4.5\nend\n",
       [] {
         // The bad number costs its own value alone: the pan line behind it is still read.
         EXPECT_EQ(PreviewArray[3], 0.0f);
         EXPECT_EQ(PanlawStore, 4.5f);
       }},
      {"three fields", "start\t1.5\t2.25\t300\nxin\t1\t2\t3\nxout\t4\t5\t6\nend\n",
       [] {
         EXPECT_EQ(PreviewArray[0], 1.5f);
         EXPECT_EQ(PreviewArray[1], 2.25f);
         EXPECT_EQ(PreviewArray[2], 300.0f);
         EXPECT_EQ(XinArray[2], 3.0f);
         EXPECT_EQ(XoutArray[0], 4.0f);
       }},
      {"a run of tabs is one separator", "start\t\t1\t\t2\t3\nxin\t\t\t4\t5\t\t6\nend\n",
       [] {
         // Tabs in a row count as one separator, so an empty field cannot be written by doubling a
         // tab. In "start", two tabs, "1", the 1 is still the first value.
         EXPECT_EQ(PreviewArray[0], 1.0f);
         EXPECT_EQ(PreviewArray[1], 2.0f);
         EXPECT_EQ(PreviewArray[2], 3.0f);
         EXPECT_EQ(XinArray[0], 4.0f);
         EXPECT_EQ(XinArray[1], 5.0f);
         EXPECT_EQ(XinArray[2], 6.0f);
       }},
      {"pre on, off, other", "pre\ton\nend\n", [] { EXPECT_EQ(PreviewOn, 1); }},
      {"pre other word leaves it", "pre\tmaybe\nend\n", [] { EXPECT_EQ(PreviewOn, 0); }},
      {"pre in another case", "pre\tOn\nend\n", [] { EXPECT_EQ(PreviewOn, 1); }},
      {"text fields keep tabs and blanks", "path\t/my dir\tx\nlaunch\tplay -q\nend\n",
       [] {
         // A text value runs to the end of its line, so tabs and blanks inside it belong to it;
         // the number lines split at tabs instead.
         EXPECT_STREQ(Path, "/my dir\tx");
         EXPECT_STREQ(LaunchCommand, "play -q");
       }},
      {"read-only keys", "oname\tMy Mix\ndevice\thw:1\nplay\t3\nend\n",
       [] {
         EXPECT_STREQ(MixName, "My Mix");
         EXPECT_STREQ(DeviceName, "hw:1");
         EXPECT_EQ(PlayMode, 3);
       }},
      {"path 'mono' is a path", "path\tmono\nend\n",
       [] {
         // A word counts as a key when it opens its line. Here "mono" is the value of path and
         // must not switch mono on.
         EXPECT_STREQ(Path, "mono");
         EXPECT_EQ(monoOn, 0);
       }},
      {"key word inside a foreign line", "mytool\tmono\tpath\t/evil\nend\n",
       [] {
         // The first word is foreign, so the whole line is skipped, with the words in it that
         // would be keys elsewhere.
         EXPECT_EQ(monoOn, 0);
         EXPECT_STREQ(Path, "");
       }},
      {"handler stops at its line", "start\t7\nmono\nend\n",
       [] {
         // With one field of three, the handler must stop at the line feed. If it went on for its
         // missing fields it would swallow the "mono" line; instead the other values stay 0 and
         // mono is read.
         EXPECT_EQ(PreviewArray[0], 7.0f);
         EXPECT_EQ(PreviewArray[1], 0.0f);
         EXPECT_EQ(monoOn, 1);
       }},
      {"text key without fields", "path\nmono\nend\n",
       [] {
         // The same rule for a text key: without a field the path stays empty and does not take
         // the next line as its value.
         EXPECT_STREQ(Path, "");
         EXPECT_EQ(monoOn, 1);
       }},
      {"end stops the reading", "end\ncolor\t5\n", [] { EXPECT_EQ(color, 97); }},
      {"no end line, cut inside fields", "color\t12\nstart\t5",
       [] {
         // The text ends inside a line, with neither a line feed nor "end". What is there is still
         // read, up to the last byte.
         EXPECT_EQ(color, 12);
         EXPECT_EQ(PreviewArray[0], 5.0f);
       }},
      {"long text cut to its cell",
       "wavdir\t"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
       [] { EXPECT_EQ(std::strlen(WavDirName), 255u); }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    // Sets the colour that the "end stops the reading" row expects to find unchanged.
    color = 97;
    ApplyPreferencesText(c.text);
    c.check();
  }
}

// A word followed by NUL bytes is another word: the comparison never reads
// past the word it looks for (the fuzz target found "pre\ton\0\0").
TEST_F(PrefsFileTest, AWordFollowedByNulBytesIsAnotherWord) {
  // The string is built by count, since a literal would end at its first NUL. Joined into the
  // text, the two bytes become part of the word: "on" followed by NULs is not "on".
  const std::string nul(2, '\0');
  ClearInternalArrays();
  ApplyPreferencesText("pre\ton" + nul + "\nend\n");
  EXPECT_EQ(PreviewOn, 0);
  ApplyPreferencesText("format\tflac" + nul + "\nend\n");
  EXPECT_EQ(OutputFormat, FORMAT_WAV);
  // The second line is neither "off" nor a number, so the target set by the line before it stands.
  // Had the word been taken for "off", LoudnessOn would be 0.
  ApplyPreferencesText("loudness\t-16\nloudness\toff" + nul + "\nend\n");
  EXPECT_EQ(LoudnessOn, 1);
  EXPECT_EQ(LoudnessTarget, -16.0f);
}

// A value outside its control's range is limited when read and reported,
// so the window never shows what the writer would drop or the engine
// would not use; values within the range are read as they stand.
TEST_F(PrefsFileTest, OutOfRangeValuesAreLimitedAndReported) {
  WriteFileText("prefs.txt",
                "pan\t7\nhead\t-1\ntail\t2.5\nlength\t-4\ndither\t12\nxin\t-1\t3\t0\nend\n");
  ReadPreferencesFile();
  EXPECT_EQ(PanlawStore, 6.0f);
  EXPECT_EQ(HeadTailArray[0], 0.0f);
  EXPECT_EQ(HeadTailArray[1], 2.5f);
  EXPECT_EQ(PreviewArray[3], 0.0f);
  EXPECT_EQ(DitherBits, 8);
  EXPECT_EQ(XinArray[0], 0.0f);
  EXPECT_EQ(XinArray[1], 3.0f);
  // The five are pan, head, length, dither and the first xin value; tail 2.5 lies within its range
  // and is not counted. The line gives the number and spells out the first in the file's order.
  EXPECT_EQ(StatusLine(), "prefs.txt: 5 values were out of range; first: pan 7 read as 6");
  // The control must show the limited value too, as the recall brings the window up to date.
  EXPECT_EQ(panlaw->value(), 6.0);
  // The next store writes what the window shows.
  WritePreferencesFile();
  EXPECT_NE(ReadFileText("prefs.txt").find("\npan\t6.0\n"), std::string::npos);

  std::vector<std::string> limited;
  // These values lie within their ranges, 0 for pan and dither among them, so nothing may be
  // noted. The second argument, for values that are not numbers, is not wanted here.
  ApplyPreferencesText("pan\t0\nhead\t9999\ndither\t0\nend\n", nullptr, &limited);
  EXPECT_TRUE(limited.empty());
}

// A recall gives what a fresh start gets from the same file: a setting the
// file leaves out takes its default, whatever the project held before.
TEST_F(PrefsFileTest, MissingKeysGiveTheirDefaults) {
  // Values unlike the defaults, so that a setting the text leaves out cannot look right by chance.
  // The reset is part of ApplyPreferencesText itself: no ClearInternalArrays comes before it.
  monoOn = 1;
  std::strcpy(Path, "/keep");
  PanlawStore = 5.0f;
  color = 12;
  ApplyPreferencesText("pre\ton\nend\n");
  EXPECT_EQ(PreviewOn, 1);
  EXPECT_EQ(monoOn, 0);
  EXPECT_STREQ(Path, "");
  EXPECT_EQ(PanlawStore, 3.0f);
  EXPECT_EQ(color, kDefaultColor);
}

// The preferences reader takes "oname", but the writer has no line for it. Since it is an owned
// key, it is not carried over as a foreign line either, and so the store drops it.
TEST_F(PrefsFileTest, HandAddedMixNameWorksOnceThenDisappears) {
  WriteFileText("prefs.txt", "pre\toff\noname\tLive Take\nend\n");
  ReadPreferencesFile();
  EXPECT_STREQ(MixName, "Live Take");
  WritePreferencesFile();
  EXPECT_EQ(ReadFileText("prefs.txt").find("oname"), std::string::npos);
}

// Texts of prefs.txt that do not go into their cells as they stand are said
// with their line: the mix name at its 127 bytes (a two-byte character
// last) goes in whole, one byte more is cut; a NUL byte cuts the device.
TEST_F(PrefsFileTest, TextsThatDoNotFitTheirCellsAreSaid) {
  const std::string e = "\xc3\xa9";
  // The letter takes two bytes. 125 + 2 gives 127 and fits; 126 + 2 gives 128, one too many.
  // Cutting at 127 would leave half a letter, so the whole letter goes and 126 bytes remain.
  const std::string fits = std::string(125, 'o') + e, past = std::string(126, 'o') + e;
  const struct {
    const char* name;
    std::string text;
    const char* cell;
    std::string stored;
    std::string status;
  } cases[] = {
      {"mix name at the limit", "pre\toff\noname\t" + fits + "\nend\n", MixName, fits, ""},
      {"mix name one past", "pre\toff\noname\t" + past + "\nend\n", MixName, std::string(126, 'o'),
       "prefs.txt: the mix name (line 2) was longer than 127 characters and was cut"},
      {"a NUL in the device",
       std::string("pre\toff\n\ndevice\thw:\0"
                   "1\nend\n",
                   26),
       DeviceName, "hw:", "prefs.txt: the play device (line 3) held a NUL byte and was cut there"},
      {"a long mix folder", "mixdir\t/" + std::string(300, 'd') + "\nend\n", MixDirName,
       "/" + std::string(254, 'd'),
       "prefs.txt: the mix folder (line 1) was longer than 255 characters and was cut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    WriteFileText("prefs.txt", c.text);
    ReadPreferencesFile();
    // Reads the cell up to its first NUL, so for the device this compares what stood before the
    // NUL in the file.
    EXPECT_EQ(std::string(c.cell), c.stored);
    EXPECT_EQ(StatusLine(), c.status.empty()
                                ? "Read " + std::to_string(c.text.size()) + " bytes from prefs.txt"
                                : c.status);
  }
}

// The playback settings survive a store, right after "launch" and before
// the foreign lines; at their defaults they are left out, so a project that
// never set them keeps its bytes.
TEST_F(PrefsFileTest, PlaybackSettingsAreWrittenWhenSet) {
  // Taken before anything is set, to compare with the text composed after the last reset. A
  // playback setting that outlived the reset would show there.
  const std::string fresh = ComposePreferencesText("");
  // Play mode 0 and the device "default" are the defaults and give no line. Each of the two is
  // left out by itself, so one can be written without the other.
  struct Case {
    int play;
    const char* device;
    const char* lines;  // expected after "launch", "" for none
  } cases[] = {
      {0, "default", ""},
      {1, "default", "play\t1\n"},
      {0, "plughw:1,0", "device\tplughw:1,0\n"},
      {2, "hw:5", "play\t2\ndevice\thw:5\n"},
      {-1, "my dev\twith tab", "play\t-1\ndevice\tmy dev\twith tab\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ClearInternalArrays();
    color = 97;
    std::strcpy(LaunchCommand, "run me");
    PlayMode = c.play;
    std::strcpy(DeviceName, c.device);
    // The first line of the old text is not carried over, so the foreign line stands second.
    const std::string text = ComposePreferencesText("pre\toff\nmytool\tx\nend\n");
    const std::string launch = "launch\trun me\n";
    const std::size_t at = text.find(launch);
    ASSERT_NE(at, std::string::npos);
    // Everything behind "launch" is compared, so the playback lines, the foreign line and "end"
    // have to follow in just this order with nothing between them.
    EXPECT_EQ(text.substr(at + launch.size()), std::string(c.lines) + "mytool\tx\nend\n");
    // and they read back
    ClearInternalArrays();
    // Applies the text just composed, which shows that a negative play mode and a device with a
    // blank and a tab survive both ways.
    ApplyPreferencesText(text);
    EXPECT_EQ(PlayMode, c.play);
    EXPECT_STREQ(DeviceName, c.device);
  }
  ClearInternalArrays();
  color = 97;
  EXPECT_EQ(ComposePreferencesText(""), fresh);
}

TEST_F(PrefsFileTest, HandAddedDeviceAndPlayLinesSurviveAStore) {
  WriteFileText("prefs.txt", "pre\toff\ndevice\thw:2\nplay\t1\nend\n");
  ReadPreferencesFile();
  WritePreferencesFile();
  const std::string text = ReadFileText("prefs.txt");
  // The file had the device before the play mode. The store writes its own order, play first,
  // since both lines are composed anew and not copied.
  EXPECT_NE(text.find("play\t1\ndevice\thw:2\nend\n"), std::string::npos) << text;
}

TEST_F(PrefsFileTest, ReadingReportsAndClampsTheColourOnRefresh) {
  WriteFileText("prefs.txt", "pre\ton\ncolor\t300\nend\n");
  ReadPreferencesFile();
  EXPECT_EQ(StatusLine(), "prefs.txt: 1 value was out of range: color 300 read as 255");
  EXPECT_EQ(color, 255);
  // The colour on the window is the limited 255, so the recall has passed it on to the window and
  // not just to the variable.
  EXPECT_EQ(PrefsWindow->color(), 255u);
  EXPECT_EQ(PreviewOn, 1);
}

TEST_F(PrefsFileTest, NoFileMeansNoReadAndNoReport) {
  // A mark on the status line: if the read reported anything at all, this text would be gone.
  ReportStatus("before");
  std::strcpy(Path, "/keep");
  ReadPreferencesFile();
  EXPECT_EQ(StatusLine(), "before");
  // Without a file nothing is reset. This differs from a file that lacks the path line, which
  // would empty the path, as MissingKeysGiveTheirDefaults shows.
  EXPECT_STREQ(Path, "/keep");
}

// The values can be written exactly with the decimals the file has (2.500, 250, 4.5), so they must
// come back equal. DitherBits 0 and OutbitsStore 16 differ from the defaults 1 and 24, so a line
// left out would show.
TEST_F(PrefsFileTest, StoreAndRecallRoundTrip) {
  PreviewOn = 1;
  PreviewArray[0] = 1;
  PreviewArray[1] = 2.5f;
  PreviewArray[2] = 250;
  PreviewArray[3] = 30;
  std::strcpy(Path, "/usr/local/bin");
  std::strcpy(WavDirName, "/audio/takes with blanks");
  OutbitsStore = 16;
  DitherBits = 0;
  monoOn = 1;
  PanlawStore = 4.5f;
  WritePreferencesFile();
  ClearInternalArrays();
  ReadPreferencesFile();
  EXPECT_EQ(PreviewOn, 1);
  EXPECT_EQ(PreviewArray[1], 2.5f);
  EXPECT_EQ(PreviewArray[2], 250.0f);
  EXPECT_EQ(PreviewArray[3], 30.0f);
  EXPECT_STREQ(Path, "/usr/local/bin");
  EXPECT_STREQ(WavDirName, "/audio/takes with blanks");
  EXPECT_EQ(OutbitsStore, 16);
  EXPECT_EQ(DitherBits, 0);
  EXPECT_EQ(monoOn, 1);
  EXPECT_EQ(PanlawStore, 4.5f);
}

TEST_F(PrefsFileTest, FailedWritesKeepTheOldFileAndSayWhy) {
  const std::string old = "pre\ton\nmine\tkeep\nend\n";
  // The faults stand for different steps of a store: opening, writing, syncing and renaming. The
  // old file must be whole after each, so the new text cannot be written over it in place.
  const FileFault faults[] = {FileFault::OpenFails, FileFault::WriteFailsHalfway,
                              FileFault::RenameFails, FileFault::SyncFails};
  for (FileFault fault : faults) {
    WriteFileText("prefs.txt", old);
    // The fault is set just for the store and taken back before the file is looked at, so the
    // test's own reading and writing stays out of it.
    SetFileFaultForTesting(fault);
    WritePreferencesFile();
    SetFileFaultForTesting(FileFault::NoFault);
    EXPECT_EQ(ReadFileText("prefs.txt"), old);
    // rfind with position 0 looks at the start alone, so this asks whether the line begins with
    // these words; the reason behind them may differ from fault to fault.
    EXPECT_EQ(StatusLine().rfind("Could not write prefs.txt: ", 0), 0u) << StatusLine();
  }
}

TEST_F(PrefsFileTest, AnUnreadableOldFileIsNotReplacedWithoutItsLines) {
  const std::string old = "pre\ton\nmine\tkeep\nend\n";
  WriteFileText("prefs.txt", old);
  // The store has to read the old file first to carry its foreign lines over. If a failed read
  // passed for an empty file, the store would succeed and "mine" would be lost.
  SetFileFaultForTesting(FileFault::ReadFails);
  WritePreferencesFile();
  SetFileFaultForTesting(FileFault::NoFault);
  EXPECT_EQ(ReadFileText("prefs.txt"), old);
  EXPECT_EQ(StatusLine().rfind("Could not write prefs.txt: the old file cannot be read", 0), 0u)
      << StatusLine();
}

// Two store generations: what the first store writes, a recall and a
// second store write again, byte for byte. A pan law the file cannot hold
// (it would be written as 6.1) is left out, so the recall gives the
// default, as a fresh start on that file would.
TEST_F(PrefsFileTest, PanLawSettlesThroughTwoStores) {
  const struct {
    float law;
    const char* line;  // nullptr: no pan line
  } cases[] = {
      {6.0f, "pan\t6.0\n"}, {6.04f, "pan\t6.0\n"}, {6.05f, nullptr},
      {6.1f, nullptr},      {0.0f, "pan\t0.0\n"},  {0.04f, "pan\t0.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.law);
    ClearInternalArrays();
    PanlawStore = c.law;
    WritePreferencesFile();
    const std::string s1 = ReadFileText("prefs.txt");
    // For 6.05 and 6.1 the first store must leave the pan line out altogether, since the key
    // itself is searched for and not a value.
    EXPECT_EQ(s1.find("pan\t") != std::string::npos, c.line != nullptr) << s1;
    if (c.line != nullptr) {
      EXPECT_NE(s1.find(c.line), std::string::npos) << s1;
    }
    // Replaces the law set above by what the file gives. For 0.04 that is the 0.0 that was
    // written, so the second store has nothing left to round.
    ReadPreferencesFile();
    WritePreferencesFile();
    const std::string s2 = ReadFileText("prefs.txt");
    if (c.line != nullptr) {
      EXPECT_EQ(s2, s1);
    } else {
      // Without a pan line the recall gave the default 3.0, and the second store writes it. The
      // two files therefore differ here, and one more round has to show that it now stays the
      // same.
      EXPECT_NE(s2.find("pan\t3.0\n"), std::string::npos) << s2;
      ReadPreferencesFile();
      WritePreferencesFile();
      EXPECT_EQ(ReadFileText("prefs.txt"), s2);
    }
  }
}

// What the engine refuses as a damaged prefs.txt, the recall reads as far
// as it can and names on the status line in the same words.
TEST_F(PrefsFileTest, RecallSaysWhatIsDamagedAsTheEngineDoes) {
  const struct {
    const char* what;
    std::string text;
    const char* status;
  } cases[] = {
      {"empty", "", "prefs.txt is empty"},
      {"binary", std::string("pan\t4.5\n\x01\x02\nend\n", 13),
       "prefs.txt is not text (line 2 holds the byte 0x01)"},
      {"cut off", "pre\toff\npan\t4.5\n", "prefs.txt has no \"end\" line"},
      {"whole", "pan\t4.5\nend\n", "Read 12 bytes from prefs.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Differs from the 4.5 in the texts and from the default 3.0, so 4.5 afterwards shows that the
    // line was read before the damage stopped or spoilt the rest.
    PanlawStore = 0;
    WriteFileText("prefs.txt", c.text);
    ReadPreferencesFile();
    EXPECT_EQ(StatusLine(), c.status);
    if (!c.text.empty()) {
      EXPECT_EQ(PanlawStore, 4.5f);  // read as far as it goes
    }
  }
}

TEST_F(PrefsFileTest, NumbersThatAreNotFiniteReadAsZeroAndAreReported) {
  PanlawStore = 4.5f;
  HeadTailArray[0] = 2;
  // 1e39 is a proper number but larger than a float can hold (about 3.4e38), so it is treated like
  // inf. With nan and inf that makes three; length 2 behind them is still read.
  WriteFileText("prefs.txt", "pre\toff\npan\tnan\nhead\t1e39\noutbits\tinf\nlength\t2\nend\n");
  ReadPreferencesFile();
  EXPECT_EQ(PanlawStore, 0.0f);
  EXPECT_EQ(HeadTailArray[0], 0.0f);
  // The 0 comes from the bad value: a file without an outbits line would have given the default
  // 24.
  EXPECT_EQ(OutbitsStore, 0);
  EXPECT_EQ(PreviewArray[3], 2.0f);
  EXPECT_EQ(StatusLine(), "prefs.txt: 3 values were not numbers and read as 0; first: pan nan");
  // a target that is not a number leaves the one the project had, and the
  // status line says so
  WriteFileText("prefs.txt", "loudness\t-16\nloudness\tabc\nend\n");
  // Here the first line sets -16 and the second fails to change it. A target read as 0 would ask
  // for a far louder mix, so a bad one is passed over instead of being read as 0.
  ReadPreferencesFile();
  EXPECT_EQ(LoudnessOn, 1);
  EXPECT_EQ(LoudnessTarget, -16.0f);
  EXPECT_EQ(StatusLine(), "prefs.txt: 1 value was not a number: loudness abc; kept -16 LUFS");
}

TEST_F(PrefsFileTest, FileThatIsNotRegularOrTooLargeIsRefusedPromptly) {
  // A named pipe with no writer would block a plain open for ever (the
  // test would hang).
  ASSERT_EQ(mkfifo("prefs.txt", 0644), 0);
  PanlawStore = 4.5f;
  ReadPreferencesFile();
  EXPECT_EQ(StatusLine(), "prefs.txt is not a regular file");
  WritePreferencesFile();
  EXPECT_EQ(StatusLine(), "prefs.txt is not a regular file; not stored");
  struct stat st;
  // lstat shows the path itself: the pipe must still be there, as a store that ended in a rename
  // would have put a regular file in its place.
  ASSERT_EQ(lstat("prefs.txt", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(unlink("prefs.txt"), 0);

  // A device behind a link is no file either.
  ASSERT_EQ(symlink("/dev/zero", "prefs.txt"), 0);
  // The link leads to a device that gives bytes without end. The check has to look at what the
  // link points to, and before the reading starts.
  ReadPreferencesFile();
  EXPECT_EQ(StatusLine(), "prefs.txt is not a regular file");
  ASSERT_EQ(unlink("prefs.txt"), 0);

  // 65 MiB, sparse, so the test costs no disk.
  WriteFileText("prefs.txt", "pan\t1.0\nend\n");
  // Lengthens the file to 65 MiB, one above the limit. The text at its start is valid, so its pan
  // 1.0 would show up if the file were read after all.
  ASSERT_EQ(truncate("prefs.txt", 65L * 1024 * 1024), 0);
  ReadPreferencesFile();
  EXPECT_EQ(StatusLine(), "prefs.txt is larger than 64 MiB");
  // Neither the file's 1.0 nor the default 3.0: the refusal comes before anything is reset, so the
  // project keeps what it held.
  EXPECT_EQ(PanlawStore, 4.5f);
  WritePreferencesFile();
  EXPECT_EQ(StatusLine(), "prefs.txt is larger than 64 MiB; not stored");
  struct stat big;
  ASSERT_EQ(stat("prefs.txt", &big), 0);
  // The size is unchanged, so the store left the file alone. Replacing it would have dropped
  // whatever foreign lines it holds.
  EXPECT_EQ(big.st_size, 65L * 1024 * 1024);
}

}  // namespace

namespace {

// The delivery settings: written only when they differ from their
// defaults, after every other owned line; each settles through a store, a
// recall and a store again, and a project without them keeps its bytes.
TEST_F(PrefsFileTest, DeliveryLinesSettleAndAreWrittenOnlyWhenSet) {
  // Numbers are compared as they print: a ceiling of -1.04 prints as -1.0, the default, and is
  // left out, while -0.95 as a float lies just above -0.95 and prints as -0.9. A target is written
  // while it is switched on; set alone, it gives no line.
  const struct {
    const char* name;
    void (*set)();
    const char* lines;  // expected before "end", "" for none
  } cases[] = {
      {"defaults", [] {}, ""},
      {"target",
       [] {
         LoudnessOn = 1;
         LoudnessTarget = -23;
       },
       "loudness\t-23.0\n"},
      {"target and ceiling",
       [] {
         // A target that does not print exactly: -24.04 goes into the file as -24.0. The second
         // store must then write -24.0 again, which is what settling means here.
         LoudnessOn = 1;
         LoudnessTarget = -24.04f;
         TruePeakCeiling = -2;
       },
       "loudness\t-24.0\nceiling\t-2.0\n"},
      {"a value kept while the target is off", [] { LoudnessTarget = -16; }, ""},
      {"ceiling that writes as the default", [] { TruePeakCeiling = -1.04f; }, ""},
      {"ceiling just off the default", [] { TruePeakCeiling = -0.95f; }, "ceiling\t-0.9\n"},
      {"stems", [] { StemsOn = 1; }, "stems\n"},
      {"dual mono", [] { DualMonoOn = 1; }, "dualmono\n"},
      {"gain only", [] { GainOnlyOn = 1; }, "gainonly\n"},
      {"noise-shaped dither", [] { DitherShape = DITHER_SHAPED; }, "noiseshaping\n"},
      {"channel stems post-fader", [] { StemSource = STEMS_POST_FADER; }, "channelstems\tpost\n"},
      {"channel stems pre-fader",
       [] {
         StemsOn = 1;
         StemSource = STEMS_PRE_FADER;
       },
       "stems\nchannelstems\tpre\n"},
      {"flac", [] { OutputFormat = FORMAT_FLAC; }, "format\tflac\n"},
      {"float", [] { OutputFormat = FORMAT_FLOAT; }, "format\tfloat\n"},
      {"mp3 vbr",
       [] {
         OutputFormat = FORMAT_MP3;
         Mp3Vbr = 1;
       },
       "vbr\nformat\tmp3\n"},
      {"cue sheet", [] { CueSheetOn = 1; }, "cuesheet\n"},
      {"opus at a rate",
       [] {
         OutputFormat = FORMAT_OPUS;
         MixRate = 48000;
       },
       "rate\t48000\nformat\topus\n"},
      {"all",
       [] {
         // With several settings on at once, the order of their lines is fixed, whatever order
         // they are set in.
         LoudnessOn = 1;
         LoudnessTarget = -14;
         TruePeakCeiling = -1.5f;
         StemsOn = 1;
         DualMonoOn = 1;
         OutputFormat = FORMAT_FLAC;
       },
       "loudness\t-14.0\nceiling\t-1.5\nstems\ndualmono\nformat\tflac\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    // Removes the file of the row before, so that each first store starts without an old file.
    std::remove("prefs.txt");
    c.set();
    WritePreferencesFile();
    const std::string first = ReadFileText("prefs.txt");
    const std::string defaults = kDefaultPrefs;
    // The default text without its last 4 bytes, then the expected lines, then "end". For the
    // first row this gives the 82 default bytes again.
    EXPECT_EQ(first, defaults.substr(0, defaults.size() - 4) + c.lines + "end\n");
    ClearInternalArrays();
    ReadPreferencesFile();
    WritePreferencesFile();
    EXPECT_EQ(ReadFileText("prefs.txt"), first);
  }
}

TEST_F(PrefsFileTest, DeliveryLinesReadAndLimit) {
  std::vector<std::string> limited;
  ApplyPreferencesText("loudness\t-80\nceiling\t3\nstems\ndualmono\nformat\tflac\nend\n", nullptr,
                       &limited);
  EXPECT_EQ(LoudnessOn, 1);
  EXPECT_EQ(DualMonoOn, 1);
  EXPECT_EQ(LoudnessTarget, -60.0f);
  EXPECT_EQ(TruePeakCeiling, 0.0f);
  EXPECT_EQ(StemsOn, 1);
  EXPECT_EQ(OutputFormat, FORMAT_FLAC);
  // -80 is below the lowest target and 3 above the highest ceiling, so they are held to -60 and 0
  // and noted in the order of the lines.
  ASSERT_EQ(limited.size(), 2u);
  EXPECT_EQ(limited[0], "loudness -80 read as -60");
  // A recall starts from the defaults: "off" turns the target off; an
  // unknown format and a key without its field leave the defaults
  ApplyPreferencesText("loudness\toff\nformat\taac\nceiling\nend\n");
  EXPECT_EQ(LoudnessOn, 0);
  EXPECT_EQ(DualMonoOn, 0);
  // The format was FLAC before this text. An unknown word gives the default and does not keep what
  // the project held.
  EXPECT_EQ(OutputFormat, FORMAT_WAV);
  // The ceiling was 0 after the text before. A key without a field must lead back to the default,
  // not to that 0.
  EXPECT_EQ(TruePeakCeiling, DEFAULT_CEILING);
  ApplyPreferencesText("format\tflac\nend\n");
  EXPECT_EQ(OutputFormat, FORMAT_FLAC);
  ApplyPreferencesText("format\twav\nend\n");
  EXPECT_EQ(OutputFormat, FORMAT_WAV);
  BadNumbers bad;
  ApplyPreferencesText("loudness\tnan\nend\n", &bad);
  EXPECT_EQ(bad.count, 1);
}

// Mistyped delivery lines: a word in another case is the word; a value that
// is not a number, or a format that does not exist, is reported and leaves
// the default, never the loudest target or a ceiling of 0 dBTP.
TEST_F(PrefsFileTest, MistypedDeliveryLinesAreReportedAndKeepTheDefaults) {
  // bad collects what is not a number, limited what was read as something else; an empty text in
  // either column means that nothing was reported there. A unit may follow the number if it is the
  // right one: "-16 LUFS" is a target, "-16 dBTP" is not, and "-2 dBTP" is a ceiling. A switch
  // such as stems goes on whatever its word says, and the odd word is noted.
  const struct {
    const char* line;
    int on;
    float target, ceiling;
    int format;
    const char* bad;      // the first value that is not a number
    const char* limited;  // the first value noted as read otherwise
  } cases[] = {
      {"loudness\tOff", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "", ""},
      {"loudness\tOFF ", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "", ""},
      {"loudness\tabc", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "loudness abc",
       ""},
      {"loudness\t", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "loudness (empty)",
       ""},
      {"loudness\t-16 LUFS", 1, -16, DEFAULT_CEILING, FORMAT_WAV, "", ""},
      {"loudness\t-16lufs ", 1, -16, DEFAULT_CEILING, FORMAT_WAV, "", ""},
      // "-1O" for -10 is not -1 held to -5
      {"loudness\t-1O", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "loudness -1O",
       ""},
      {"loudness\t-16 dBTP", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV,
       "loudness -16 dBTP", ""},
      {"ceiling\t-2 dBTP", 0, DEFAULT_LOUDNESS_TARGET, -2, FORMAT_WAV, "", ""},
      {"ceiling\t-2,5", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "ceiling -2,5",
       ""},
      {"ceiling\tabc", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "ceiling abc", ""},
      {"ceiling\t", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "ceiling (empty)", ""},
      {"format\tFLAC", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_FLAC, "", ""},
      {"format\tWav", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "", ""},
      {"format\tfloat", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_FLOAT, "", ""},
      {"format\tMP3", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_MP3, "", ""},
      {"format\topus ", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_OPUS, "", ""},
      {"rate\t96000.5", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "", ""},
      {"rate\t4000", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "rate 4000 read as 8000"},
      {"rate\tfast", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "rate fast", ""},
      {"vbr\toff", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "vbr off read as on"},
      {"format\taac", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "format aac read as wav"},
      {"format\tfloats", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "format floats read as wav"},
      {"format\t", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "format (empty) read as wav"},
      {"pre\tmaybe", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "pre maybe read as off"},
      {"stems\toff", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "stems off read as on"},
      {"mono\tno", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "mono no read as on"},
      {"dualmono\tOn", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "", ""},
      {"mono\t", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "", ""},
      {"gainonly\tyes", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "gainonly yes read as on"},
      {"channelstems\tPOST", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "", ""},
      {"channelstems\tpost-fader", 0, DEFAULT_LOUDNESS_TARGET, DEFAULT_CEILING, FORMAT_WAV, "",
       "channelstems post-fader read as the buses' stems"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    BadNumbers bad;
    std::vector<std::string> limited;
    ApplyPreferencesText(std::string(c.line) + "\nend\n", &bad, &limited);
    EXPECT_EQ(LoudnessOn, c.on);
    // The target matters while it is switched on, so the rows that expect "off" have theirs left
    // unchecked.
    if (c.on == 1) {
      EXPECT_EQ(LoudnessTarget, c.target);
    }
    EXPECT_EQ(TruePeakCeiling, c.ceiling);
    EXPECT_EQ(OutputFormat, c.format);
    EXPECT_EQ(bad.first, c.bad);
    EXPECT_EQ(limited.empty() ? "" : limited.front(), c.limited);
  }
  // a rate is a whole number of Hz; 0 is the tracks' own
  for (const auto& [line, rate] : {std::pair<const char*, int>{"rate\t96000.5", 96000},
                                   {"rate\t4000", LOWEST_MIX_RATE},
                                   {"rate\t0", 0},
                                   {"rate\t44100\nrate\t0", 0}}) {
    // Each text starts from the default rate. The last row sets 44100 and then 0, so the later
    // line wins, and 0 is kept as a value of its own and not raised to the lowest rate as 4000 is.
    ApplyPreferencesText(std::string(line) + "\nend\n");
    EXPECT_EQ(MixRate, rate) << line;
  }
  // Case and a blank at the end do not matter; a word that is neither leaves the stems of the
  // buses.
  const struct {
    const char* word;
    int source;
  } stems[] = {{"Pre", STEMS_PRE_FADER},
               {"pre ", STEMS_PRE_FADER},
               {"post", STEMS_POST_FADER},
               {"nonsense", STEMS_OF_BUSES}};
  for (const auto& c : stems) {
    SCOPED_TRACE(c.word);
    StemSource = STEMS_OF_BUSES;
    ApplyPreferencesText(std::string("channelstems\t") + c.word + "\nend\n");
    EXPECT_EQ(StemSource, c.source);
  }
  // the report says what became of the value: a target or ceiling is left
  // as it was, other values read as 0
  const struct {
    const char* text;
    // The end of the message follows the first bad value alone. With a ceiling first and a pan
    // second it says what was kept; with the two exchanged it says "read as 0". A target that was
    // never switched on is reported as "kept off".
    const char* said;
  } reports[] = {
      {"loudness\tabc\n", "prefs.txt: 1 value was not a number: loudness abc; kept off"},
      {"loudness\t-16\nloudness\tx\n",
       "prefs.txt: 1 value was not a number: loudness x; kept -16 LUFS"},
      {"ceiling\t\n", "prefs.txt: 1 value was not a number: ceiling (empty); kept -1 dBTP"},
      {"ceiling\tabc\npan\tnan\n",
       "prefs.txt: 2 values were not numbers; first: ceiling abc; kept -1 dBTP"},
      {"pan\tnan\nceiling\tabc\n",
       "prefs.txt: 2 values were not numbers; first: pan nan; read as 0"},
      {"pan\tnan\n", "prefs.txt: 1 value was not a number and read as 0: pan nan"},
  };
  for (const auto& r : reports) {
    BadNumbers said;
    ApplyPreferencesText(std::string(r.text) + "end\n", &said);
    EXPECT_EQ(DescribeBadNumbers("prefs.txt", said), r.said) << r.text;
  }
  // a preview start that is text is reported where it stands
  BadNumbers bad;
  ApplyPreferencesText("pre\ton\nstart\t0\tabc\t0\nend\n", &bad);
  EXPECT_EQ(bad.first, "start abc");
  // The position is that of the line and not of the bad field: "pre", tab, "on" and a line feed
  // are 7 bytes, and the start line begins right behind them.
  EXPECT_EQ(bad.first_at, 7u);
  // so is a time that lacks its milliseconds
  BadNumbers short_time;
  ApplyPreferencesText("xin\t1\t30\nend\n", &short_time);
  // The third of the three fields is absent and is reported like an empty one. The second was
  // there, so its 30 is stored all the same.
  EXPECT_EQ(short_time.first, "xin (empty)");
  EXPECT_EQ(XinArray[1], 30.0f);
}

}  // namespace
