// tracks.txt: the writer with its placeholders, the reader's slots, state
// words and markers, and a failed store that must change nothing.
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effects/effects_ui.h"
#include "faders/faders_test_support.h"
#include "model/model.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace {

using TracksFileTest = ProjectTest;

void Name(int slot, const char* name) { CopyToCell(NameBuffer[slot], name); }

TEST_F(TracksFileTest, FreshProjectStoresOnePlaceholderAndMarksIt) {
  WriteTracksFile();
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 ---- off\nend\n");
  EXPECT_EQ(StatusLine(), "Wrote 15 bytes to tracks.txt");
  EXPECT_STREQ(NameBuffer[1], "----");
  EXPECT_EQ(MuteArray[1], 1);
  EXPECT_STREQ(NameBuffer[2], "");
  EXPECT_EQ(MuteArray[2], 0);
}

// A muted channel above the last unmuted one is still written: muting the
// last channel of a project must not delete it from the file.
TEST_F(TracksFileTest, WritesUpToTheLastNamedChannelMutedOrNot) {
  Name(1, "kick.wav");
  Name(3, "snare.wav");
  Name(5, "muted.wav");
  MuteArray[5] = 1;
  WriteTracksFile();
  EXPECT_EQ(ReadFileText("tracks.txt"),
            "1 kick.wav +\n2 ---- off\n3 snare.wav +\n4 ---- off\n5 muted.wav off\nend\n");
  EXPECT_STREQ(NameBuffer[2], "----");
  EXPECT_EQ(MuteArray[2], 1);
  EXPECT_STREQ(NameBuffer[4], "----");
  EXPECT_EQ(MuteArray[4], 1);
  EXPECT_STREQ(NameBuffer[6], "");
  EXPECT_EQ(MuteArray[6], 0);

  // Every channel muted: all of them are written, none dropped.
  ClearInternalArrays();
  Name(1, "a.wav");
  Name(2, "b.wav");
  MuteArray[1] = MuteArray[2] = 1;
  EXPECT_EQ(ComposeTracksText(), "1 a.wav off\n2 b.wav off\nend\n");
  // Channel 127, muted, is the last line.
  ClearInternalArrays();
  Name(127, "last.wav");
  MuteArray[127] = 1;
  const std::string text = ComposeTracksText();
  EXPECT_NE(text.find("\n127 last.wav off\nend\n"), std::string::npos);
}

// The store names unnamed channels "----" and mutes them: the strips show
// it at once, so a name typed there afterwards is seen to be muted.
TEST_F(TracksFileTest, StoreShowsThePlaceholdersItGives) {
  SelectIndexAndBank(1, 1);
  TypeText(::Name(1), "kick.wav");
  TypeText(::Name(4), "bass.wav");
  WriteTracksFile();
  EXPECT_STREQ(::Name(2)->value(), "----");
  EXPECT_STREQ(::Name(3)->value(), "----");
  EXPECT_EQ(Mute(2)->value(), 1);
  EXPECT_EQ(Mute(3)->value(), 1);
  EXPECT_EQ(Mute(1)->value(), 0);
  EXPECT_STREQ(sub_text_B->value(), "----");  // the matrices show names too
  // A click on another mute stores what the toggles show: still muted.
  Toggle(Mute(5), true);
  EXPECT_EQ(MuteArray[2], 1);
  EXPECT_EQ(MuteArray[3], 1);
}

TEST_F(TracksFileTest, StateWordsAndSoloWinningOverMute) {
  Name(1, "a");
  Name(2, "b");
  MuteArray[2] = 1;
  Name(3, "c");
  SoloArray[3] = 1;
  Name(4, "d");
  SoloArray[4] = 1;
  MuteArray[4] = 1;
  Name(5, "e");
  EXPECT_EQ(ComposeTracksText(), "1 a +\n2 b off\n3 c ++\n4 d ++\n5 e +\nend\n");

  WriteTracksFile();
  ClearInternalArrays();
  ReadTracksFile();
  EXPECT_EQ(StatusLine(), "Read 38 bytes from tracks.txt");
  EXPECT_EQ(SoloArray[4], 1);
  EXPECT_EQ(MuteArray[4], 0);
  EXPECT_EQ(MuteArray[2], 1);
  EXPECT_EQ(SoloArray[3], 1);
  EXPECT_EQ(MuteArray[1] + SoloArray[1], 0);
}

// The file alone gives the states of the regular channels: what the project
// held before the recall does not mix in, as after a fresh start.
TEST_F(TracksFileTest, ReaderGivesTheFileStatesAlone) {
  MuteArray[1] = 1;
  MuteArray[2] = 1;
  SoloArray[3] = 1;
  CopyToCell(NameBuffer[5], "old.wav");
  MuteArray[5] = 1;
  MuteArray[SubmixSlot(1)] = 1;  // not the file's: kept
  ApplyTracksText("1 a +\n2 b ++\n3 c +\nend\n");
  EXPECT_EQ(MuteArray[1], 0);  // "+" is neither muted nor soloed
  EXPECT_EQ(MuteArray[2], 0);
  EXPECT_EQ(SoloArray[2], 1);
  EXPECT_EQ(SoloArray[3], 0);
  EXPECT_STREQ(NameBuffer[5], "");
  EXPECT_EQ(MuteArray[5], 0);
  EXPECT_EQ(MuteArray[SubmixSlot(1)], 1);
}

struct SlotCase {
  const char* name;
  const char* text;
  int slot;
  const char* expected_name;
  int mute;
  int solo;
};

TEST_F(TracksFileTest, ReaderLinesAndMarkers) {
  const SlotCase cases[] = {
      {"slot from line order", "7 seven.wav +\nend\n", 1, "seven.wav", 0, 0},
      {"begin line", "header text\nbegin\n1 after.wav +\nend\n", 1, "after.wav", 0, 0},
      {"text before begin is ignored", "1 before +\nbegin\n1 after +\nend\n", 1, "after", 0, 0},
      {"begin inside a name is a name", "1 beginning.wav +\n2 b.wav +\nend\n", 1, "beginning.wav",
       0, 0},
      {"line after a begin-like name", "1 beginning.wav +\n2 b.wav +\nend\n", 2, "b.wav", 0, 0},
      {"name with blanks", "1 my lead vocal.wav +\nend\n", 1, "my lead vocal.wav", 0, 0},
      {"blanked name soloed", "1 two  blanks ++\nend\n", 1, "two  blanks", 0, 1},
      {"number and one word", "1 solo\nend\n", 1, "solo", 1, 0},
      {"other state word mutes", "1 a maybe\nend\n", 1, "a", 1, 0},
      {"end stops the reading", "1 a +\nend\n2 b +\n", 2, "", 0, 0},
      {"a track named end", "1 end +\n2 b +\nend\n", 2, "b", 0, 0},
      {"blank lines take no slot", "1 a +\n\n2 b +\nend\n", 2, "b", 0, 0},
      {"no end line", "1 a +\n2 b off", 2, "b", 1, 0},
      {"trailing blanks and tabs after the state", "6 trailing.wav + \t \nend\n", 1, "trailing.wav",
       0, 0},
      {"trailing blank after a solo", "1 a ++ \nend\n", 1, "a", 0, 1},
      {"blanks before the number", "   3 x.wav +\nend\n", 1, "x.wav", 0, 0},
      {"a tab and blanks before the number", "\t  3 x.wav off\n   end\n2 b +\n", 1, "x.wav", 1, 0},
      {"an indented end line ends", "1 a +\n  end\n2 b +\n", 2, "", 0, 0},
      {"long name cut",
       "1 "
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx +\nend\n",
       1,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       0, 0},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    ApplyTracksText(c.text);
    EXPECT_STREQ(NameBuffer[c.slot], c.expected_name);
    EXPECT_EQ(MuteArray[c.slot], c.mute);
    EXPECT_EQ(SoloArray[c.slot], c.solo);
  }
}

TEST_F(TracksFileTest, NamesWithBlanksAndMarkerWordsSurviveStoreAndRecall) {
  Name(1, "beginning.wav");
  Name(2, "/audio/lead vocal take 3.wav");
  Name(3, "end");
  Name(4, " padded ");
  SoloArray[2] = 1;
  WriteTracksFile();
  ClearInternalArrays();
  ReadTracksFile();
  EXPECT_STREQ(NameBuffer[1], "beginning.wav");
  EXPECT_STREQ(NameBuffer[2], "/audio/lead vocal take 3.wav");
  EXPECT_STREQ(NameBuffer[3], "end");
  EXPECT_STREQ(NameBuffer[4], " padded ");
  for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(MuteArray[slot], 0) << slot;
  EXPECT_EQ(SoloArray[2], 1);
}

TEST_F(TracksFileTest, LinesPastTheLastChannelAreIgnored) {
  std::string text;
  for (int i = 1; i <= 140; ++i) text += std::to_string(i) + " t" + std::to_string(i) + " +\n";
  text += "end\n";
  ApplyTracksText(text);
  EXPECT_STREQ(NameBuffer[127], "t127");
  EXPECT_STREQ(NameBuffer[SubmixSlot(1)], "Submix 1");
  EXPECT_STREQ(NameBuffer[VcaSlot(8)], "VCA 8");
  EXPECT_EQ(MuteArray[SubmixSlot(1)], 0);
}

TEST_F(TracksFileTest, AllChannelsNamedGrowPastFourKilobytes) {
  for (int slot = 1; slot <= NUM_CHANNELS; ++slot)
    Name(slot, std::string(100, 'a' + slot % 26).c_str());
  WriteTracksFile();
  const std::string text = ReadFileText("tracks.txt");
  EXPECT_GT(text.size(), 12000u);
  ClearInternalArrays();
  ReadTracksFile();
  EXPECT_STREQ(NameBuffer[127], std::string(100, 'a' + 127 % 26).c_str());
}

TEST_F(TracksFileTest, FailedStoreChangesNeitherFileNorProject) {
  const std::string old = "1 old.wav +\nend\n";
  const FileFault faults[] = {FileFault::OpenFails, FileFault::WriteFailsHalfway,
                              FileFault::RenameFails};
  for (FileFault fault : faults) {
    WriteFileText("tracks.txt", old);
    SetFileFaultForTesting(fault);
    WriteTracksFile();
    SetFileFaultForTesting(FileFault::NoFault);
    EXPECT_EQ(ReadFileText("tracks.txt"), old);
    EXPECT_EQ(StatusLine().rfind("Could not write tracks.txt: ", 0), 0u) << StatusLine();
    EXPECT_STREQ(NameBuffer[1], "");
    EXPECT_EQ(MuteArray[1], 0);
  }
}

TEST_F(TracksFileTest, NamesTooLongForTheirCellAreReportedWhenCut) {
  struct Case {
    std::size_t length;
    int cut;
  } cases[] = {{126, 0}, {127, 0}, {128, 1}, {200, 1}};
  for (const Case& c : cases) {
    ClearInternalArrays();
    const std::string name = "/" + std::string(c.length - 5, 'T') + ".wav";
    WriteFileText("tracks.txt", "1 short.wav +\n2 " + name + " +\nend\n");
    CutNames cut;
    ApplyTracksText(ReadFileText("tracks.txt"), &cut);
    EXPECT_EQ(cut.count, c.cut) << c.length;
    EXPECT_EQ(std::string(NameBuffer[2]), name.substr(0, NAME_CELL - 1)) << c.length;
    ReportStatus("before");
    ReadTracksFile();
    if (c.cut == 0) {
      EXPECT_EQ(StatusLine(),
                "Read " + std::to_string(name.size() + 23) + " bytes from tracks.txt");
      continue;
    }
    EXPECT_EQ(cut.first_slot, 2);
    EXPECT_EQ(cut.first_line, 2);
    EXPECT_EQ(cut.first, name);
    EXPECT_EQ(StatusLine(),
              "tracks.txt: 1 name was longer than 127 characters and was cut: track 2 (line 2) /" +
                  std::string(36, 'T') + "\xE2\x80\xA6")
        << c.length;
  }
  // several: counted, the first named
  ClearInternalArrays();
  const std::string a(130, 'a'), b(140, 'b');
  CutNames cut;
  ApplyTracksText("begin\n1 " + a + " +\n2 " + b + " off\nend\n", &cut);
  EXPECT_EQ(cut.count, 2);
  EXPECT_EQ(cut.first_line, 2);
  EXPECT_EQ(DescribeCutNames(cut).rfind("tracks.txt: 2 names were longer than 127 characters "
                                        "and were cut; first: track 1 (line 2) aaa",
                                        0),
            0u)
      << DescribeCutNames(cut);
  EXPECT_EQ(MuteArray[2], 1);  // the state word is still read
}

// At the limit (a multi-byte character last) a name goes in whole; one byte
// past it the character goes and the cut is said; a NUL byte cuts the name
// there and a carriage return is read as a blank, both said.
TEST_F(TracksFileTest, NamesThatDoNotGoInAsTheyStandAreSaid) {
  const std::string e = "\xe2\x82\xac";  // "€", three bytes
  const std::string fits = std::string(124, 't') + e, past = std::string(125, 't') + e;
  const struct {
    const char* name;
    std::string text;
    std::string stored;
    std::string status;
  } cases[] = {
      {"at the limit", "1 " + fits + " +\nend\n", fits, "Read 136 bytes from tracks.txt"},
      {"one past", "1 " + past + " +\nend\n", std::string(125, 't'),
       "tracks.txt: 1 name was longer than 127 characters and was cut: track 1 (line 1) " +
           std::string(37, 't') + "\xE2\x80\xA6"},
      {"a NUL byte", std::string("1 a.w\0av +\n2 b +\nend\n", 21), "a.w",
       "tracks.txt: the name of track 1 (line 1) held a NUL byte and was cut there"},
      {"a carriage return", "1 x +\n2 a\rb.wav off\r\nend\r\n", "x",
       "tracks.txt: the name of track 2 (line 2) held a carriage return, read as a blank; "
       "tracks.txt had Windows line endings (CR LF); the next store writes LF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    WriteFileText("tracks.txt", c.text);
    ReadTracksFile();
    EXPECT_EQ(std::string(NameBuffer[1]), c.stored);
    EXPECT_EQ(StatusLine(), c.status);
  }
  EXPECT_STREQ(NameBuffer[2], "a b.wav");
  EXPECT_EQ(MuteArray[2], 1);
}

TEST_F(TracksFileTest, CutNameIsStoredWholeUntilItsFieldChanges) {
  const std::string whole = "/" + std::string(150, 'p') + "/take.wav";
  WriteFileText("tracks.txt", "1 " + whole + " +\n2 b.wav +\nend\n");
  ReadTracksFile();
  EXPECT_EQ(std::string(NameBuffer[1]), whole.substr(0, 127));
  // a store gives the file back as it was, not the path of another file
  WriteTracksFile();
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 " + whole + " +\n2 b.wav +\nend\n");
  // a name typed over it is the name
  Name(1, "short.wav");
  WriteTracksFile();
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 short.wav +\n2 b.wav +\nend\n");
  // and a later recall of a short name forgets the long one
  WriteFileText("tracks.txt", "1 " + whole + " +\nend\n");
  ReadTracksFile();
  WriteFileText("tracks.txt", "1 x.wav +\nend\n");
  ReadTracksFile();
  Name(1, whole.substr(0, 127).c_str());
  WriteTracksFile();
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 " + whole.substr(0, 127) + " +\nend\n");
}

TEST_F(TracksFileTest, NoFileMeansNoReadAndNoReport) {
  ReportStatus("before");
  Name(1, "keep");
  ReadTracksFile();
  EXPECT_EQ(StatusLine(), "before");
  EXPECT_STREQ(NameBuffer[1], "keep");
}

// What the engine refuses as a cut-off tracks.txt, the recall reads as far
// as it goes and names on the status line; every channel named, the reading
// ends without its end line.
TEST_F(TracksFileTest, RecallSaysAFileWithoutItsEndLine) {
  WriteFileText("tracks.txt", "1 a.wav +\n");
  ReadTracksFile();
  EXPECT_EQ(StatusLine(), "tracks.txt has no \"end\" line");
  EXPECT_STREQ(NameBuffer[1], "a.wav");
  std::string all;
  for (int n = 1; n <= NUM_CHANNELS; ++n) all += std::to_string(n) + " t.wav +\n";
  WriteFileText("tracks.txt", all);
  ReadTracksFile();
  EXPECT_EQ(StatusLine(), "Read " + std::to_string(all.size()) + " bytes from tracks.txt");
}

}  // namespace
