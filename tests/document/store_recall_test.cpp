// "Store Faders / Effects" and "Recall Faders / Effects" on disk: reports,
// file creation, failures that must leave the old document whole, and a full
// project that survives a store and a recall.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/document.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

using StoreRecall = ProjectTest;

// Builds the expected status from the bytes read back from disk, so a count that differs from the
// real file length fails the comparison.
std::string WroteMessage(const std::string& text) {
  return "Wrote " + std::to_string(text.size()) + " bytes to faders.txt";
}

TEST_F(StoreRecall, FirstStoreWritesTheCurrentMixName) {
  CopyToCell(MixName, "First Mix");
  StageWriteToFile();
  const std::string text = ReadFileText("faders.txt");
  // Sixteen lines in all: the mix name, twelve blank lines, the time line of index 0, one more
  // blank line and "end".
  EXPECT_EQ(text, "First Mix\n" + std::string(12, '\n') + "t\t0\t0.000\t0\n\nend\n");
  EXPECT_EQ(StatusLine(), WroteMessage(text));
  EXPECT_EQ(reserve_fbuff, text);
  // A second store with no change writes the same bytes.
  StageWriteToFile();
  EXPECT_EQ(ReadFileText("faders.txt"), text);
}

TEST_F(StoreRecall, EmptyMixNameIsStoredAsTheNewFileName) {
  // An empty name is replaced in the file and in memory too: the store writes "mixFilename" into
  // MixName itself. That is why it has to be emptied again before the second store.
  MixName[0] = '\0';
  StageWriteToFile();
  EXPECT_EQ(ReadFileText("faders.txt").substr(0, 12), "mixFilename\n");
  EXPECT_STREQ(MixName, "mixFilename");
  // Also when the file exists already.
  MixName[0] = '\0';
  StageWriteToFile();
  EXPECT_EQ(ReadFileText("faders.txt").substr(0, 12), "mixFilename\n");
}

TEST_F(StoreRecall, ForeignLinesSurviveStoresAndTextAfterEndIsDropped) {
  WriteFileText("faders.txt", "Old\n# note\ncomp\t3\t1\t1\t1\t1\nend\nafter the end\n");
  StageWriteToFile();
  StageWriteToFile();
  const std::string text = ReadFileText("faders.txt");
  EXPECT_EQ(text.substr(0, 19), "mixFilename\n# note\n");
  EXPECT_EQ(text.find("after the end"), std::string::npos);
  EXPECT_EQ(text.find("comp"), std::string::npos);
}

TEST_F(StoreRecall, ForeignLinesAnotherProgramWroteAreCarriedByTheNextStore) {
  // A store carries the foreign lines it found into the new file and keeps
  // them for the next store of that same file. Another program's edit in
  // between, even one of the same size within the same clock tick, is
  // searched again, and its lines survive.
  WriteFileText("faders.txt", "Old\n# first\nend\n");
  StageWriteToFile();
  std::string text = ReadFileText("faders.txt");
  ASSERT_NE(text.find("# first\n"), std::string::npos);
  const std::string same_size = "# other\n";
  text.replace(text.find("# first\n"), same_size.size(), same_size);
  WriteFileText("faders.txt", text);
  StageWriteToFile();
  text = ReadFileText("faders.txt");
  EXPECT_EQ(text.find("# first"), std::string::npos) << text;
  EXPECT_NE(text.find("# other\n"), std::string::npos) << text;
  text.insert(text.find("# other\n"), "# added\n");
  WriteFileText("faders.txt", text);
  StageWriteToFile();
  StageWriteToFile();
  text = ReadFileText("faders.txt");
  EXPECT_NE(text.find("# added\n# other\n"), std::string::npos) << text;
}

TEST_F(StoreRecall, EmptyFileIsStoredFromTheMixNameLine) {
  WriteFileText("faders.txt", "");
  StageWriteToFile();
  EXPECT_EQ(ReadFileText("faders.txt"), ComposeMixDocument(""));
}

TEST_F(StoreRecall, RecallReportsAndRefreshes) {
  // The comp line carries slot 5 and four values but no flag. Its presence alone switches the
  // effect on, which sets element 0 to 1.
  const std::string text = "Recalled Mix\ncomp\t5\t-12\t10\t200\t2\nend\n";
  WriteFileText("faders.txt", text);
  StageReadFromFile();
  EXPECT_STREQ(MixName, "Recalled Mix");
  EXPECT_EQ(Pcomp[5][0], 1.0f);
  EXPECT_EQ(StatusLine(), "Read " + std::to_string(text.size()) + " bytes from faders.txt");
  EXPECT_EQ(reserve_fbuff, text);
}

// Missing, empty or unreadable: reported, no file made, project untouched.
TEST_F(StoreRecall, RecallWithoutADocumentChangesNothing) {
  const struct {
    const char* name;
    bool create;
    FileFault fault;
    const char* status;
  } cases[] = {
      {"missing", false, FileFault::NoFault, "Cannot read faders.txt: No such file or directory"},
      {"empty", true, FileFault::NoFault, "faders.txt file is empty"},
      {"unreadable", true, FileFault::ReadFails, "Cannot read faders.txt: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a file, so nothing from the case before can stand in for it.
    std::remove("faders.txt");
    // The unreadable file has real content with another mix name. If a failed read were applied
    // all the same, MixName would change from "Kept" to "Mix".
    if (c.create) WriteFileText("faders.txt", c.fault == FileFault::NoFault ? "" : "Mix\nend\n");
    Pcomp[4][0] = 1;
    CopyToCell(MixName, "Kept");
    reserve_fbuff = "previous";
    SetFileFaultForTesting(c.fault);
    testing::internal::CaptureStdout();
    StageReadFromFile();
    testing::internal::GetCapturedStdout();
    // The fault is lifted before the checks, so that it covers the recall alone and cannot reach
    // the next case.
    SetFileFaultForTesting(FileFault::NoFault);
    EXPECT_EQ(StatusLine(), c.status);
    EXPECT_EQ(FileExists("faders.txt"), c.create);
    EXPECT_EQ(Pcomp[4][0], 1.0f);
    EXPECT_STREQ(MixName, "Kept");
    EXPECT_EQ(reserve_fbuff, "previous");
  }
}

TEST_F(StoreRecall, FailedWritesKeepTheOldDocument) {
  const std::string old = "Old Mix\n# foreign\nend\n";
  // ReadFails belongs in this list because a store first reads the old document for its foreign
  // lines. If it went on after a failed read, "# foreign" would be lost.
  const FileFault faults[] = {FileFault::OpenFails, FileFault::WriteFailsHalfway,
                              FileFault::RenameFails, FileFault::ReadFails, FileFault::SyncFails};
  for (FileFault f : faults) {
    WriteFileText("faders.txt", old);
    // An emptied status line ensures that the message checked below comes from this fault and not
    // from the previous round.
    ClearStatus();
    SetFileFaultForTesting(f);
    StageWriteToFile();
    SetFileFaultForTesting(FileFault::NoFault);
    EXPECT_EQ(ReadFileText("faders.txt"), old);
    // No temporary file is left beside it.
    EXPECT_EQ(system("test \"$(ls -A)\" = faders.txt"), 0);
    const std::string status = StatusLine();
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(status.rfind("Cannot ", 0), 0u) << status;
    EXPECT_NE(status.find("faders.txt: "), std::string::npos) << status;
    EXPECT_EQ(status.find("Wrote"), std::string::npos) << status;
  }
}

// Values that the Faders window's controls do not take are brought within
// them when the document is recalled, and said so: the screen, the next
// store and the mix then agree. A time keeps its moment; values within the
// controls are read as they stand.
TEST_F(StoreRecall, RecalledValuesBeyondTheControlsAreLimitedAndReported) {
  WriteFileText("faders.txt",
                "Wide\np\t1\t150\np\t129\t-100\np\tG\t1\t-180\np\t137\t250\n"
                "t\t0\t0.000\t0\nv\t1\t20\nrmp\t-1\nshape\t9\nv\t2\t-200\nshape\t0.125\n"
                "t\t0.5\t1.000\t2.5\nv\tG\t3\t12\nend\n");
  StageReadFromFile();
  EXPECT_EQ(Pan[1], 100);
  EXPECT_EQ(Pan[SubmixSlot(2)], -100);
  EXPECT_EQ(Pan[SubmixSlot(1)], -100);
  EXPECT_EQ(Pan[VcaSlot(2)], 100);
  EXPECT_EQ(Volume[TimelineCell(1, 0)], 12);
  EXPECT_EQ(Ramp[TimelineCell(1, 0)], 0);
  EXPECT_EQ(Shape[TimelineCell(1, 0)], 8);
  EXPECT_EQ(Volume[TimelineCell(2, 0)], -200) << "silence is silence to every reader";
  EXPECT_EQ(Shape[TimelineCell(2, 0)], 0.125f);
  EXPECT_EQ(Volume[TimelineCell(SubmixSlot(3), 1)], 12);
  // Half a minute moves into the seconds; the milliseconds are rounded.
  EXPECT_EQ(IndexMin[1], 0);
  EXPECT_EQ(IndexSec[1], 31);
  EXPECT_EQ(IndexMsec[1], 3);
  EXPECT_EQ(StatusLine(),
            "faders.txt: 8 values were out of range; first: t (time index 2) 0.5 min read as 0 "
            "min 31 s");
  // The next store writes what the window shows.
  StageWriteToFile();
  const std::string text = ReadFileText("faders.txt");
  for (const char* line : {"\np\t1\t100\n", "\np\tG\t1\t-100\n", "\nv\t1\t12.00\nshape\t8.000\n",
                           "\nt\t0\t31.000\t3\n", "\nv\t2\t-200.00\nshape\t0.125\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("rmp"), std::string::npos) << text;

  // A document within the controls is read as it stands, with no report.
  const std::string plain = "Plain\np\t1\t-100\nt\t1\t2.500\t7\nv\t1\t12\nshape\t8\nend\n";
  WriteFileText("faders.txt", plain);
  StageReadFromFile();
  EXPECT_EQ(StatusLine(), "Read " + std::to_string(plain.size()) + " bytes from faders.txt");
  EXPECT_EQ(Pan[1], -100);
  EXPECT_EQ(IndexMin[0], 1);
  EXPECT_EQ(IndexSec[0], 2.5f);
  EXPECT_EQ(IndexMsec[0], 7);
}

TEST_F(StoreRecall, ReadOnlyDocumentIsNotReplaced) {
  WriteFileText("faders.txt", "Old Mix\nend\n");
  GiveFolderToTestUser();
  chmod("faders.txt", 0444);
  EXPECT_EQ(RunAsTestUser([] {
              StageWriteToFile();
              return StatusLine();
            }),
            "Cannot write faders.txt: Permission denied");
  EXPECT_EQ(ReadFileText("faders.txt"), "Old Mix\nend\n");
}

// Every index and point active, every effect of every slot on, routing, pans
// and state: store, clear, recall and store again gives the same bytes.
void FillWholeProject() {
  CopyToCell(MixName, "Everything On");
  float(*const blocks[])[EFFECT_ROW] = {Php,    Pcomp,   Prms,    Pnlc, Plim,  Pband1,
                                        Pband2, Phshelf, Plshelf, Prev, Ptrev, Pfxg};
  int b = 0;
  // Values run from -40.5 to 55.5 in whole steps, so one decimal holds them exactly. Slot 2,
  // element 1 of the first block gives (14 + 3 + 0) % 97 - 40.5 = -23.5. The block number b shifts
  // the pattern, so neighbouring blocks differ and a swap would show.
  for (auto block : blocks) {
    for (int s = 0; s < NUM_SLOTS; ++s) {
      block[s][0] = 1;
      for (int e = 1; e < 5; ++e)
        block[s][e] = static_cast<float>((s * 7 + e * 3 + b) % 97) - 40.5f;
    }
    ++b;
  }
  for (int s = 0; s < NUM_SLOTS; ++s) Pan[s] = static_cast<float>(s % 201 - 100);
  for (int n = 0; n < NUM_GROUPS; ++n) {
    SubOn[n] = VcaOn[n] = 1;
    // Mute and solo are opposites here: submix 1 is soloed and not muted, submix 2 the reverse.
    // Mixing up the two arrays would change the text.
    MuteArray[SubmixSlot(n + 1)] = n % 2;
    SoloArray[SubmixSlot(n + 1)] = (n + 1) % 2;
    for (int r = 0; r < NUM_CHANNELS; ++r) {
      SubAsn[r][n] = (r + n) % 3 == 0;
      VcaAsn[r][n] = (r + n) % 4 == 0;
    }
  }
  Prlp[0] = Prhp[0] = 1;
  // Index 125 becomes 2 minutes, 5.125 seconds and 125 milliseconds. The fraction 0.125 is exact
  // both in binary and in three decimals, so the round trip loses nothing.
  for (int k = 0; k < NUM_INDICES; ++k) {
    IndexActiveArray[k] = 1;
    IndexMin[k] = static_cast<float>(k / 60);
    IndexSec[k] = static_cast<float>(k % 60) + 0.125f;
    IndexMsec[k] = static_cast<float>(k % 1000);
    std::snprintf(CueNameBuffer[k], CUE_CELL, "cue %d", k);
    for (int s = 0; s < NUM_SLOTS; ++s) {
      const int cell = TimelineCell(s, k);
      ChanActive[cell] = 1;
      // Quarter steps down to -37.25 are exact in two decimals.
      Volume[cell] = static_cast<float>((s + k) % 150) * -0.25f;
      Offset[cell] = static_cast<float>(k % 3) * 0.5f;
      Ramp[cell] = static_cast<float>(s % 4);
      Shape[cell] = s % 5 == 0 ? 1.0f : 0.5f;
    }
  }
}

TEST_F(StoreRecall, FullProjectRoundTrips) {
  FillWholeProject();
  WriteFileText("faders.txt", "Old\n# kept foreign line\n");
  StageWriteToFile();
  const std::string first = ReadFileText("faders.txt");
  ASSERT_GT(first.size(), 2u * 1024 * 1024);  // far past the old 256 KiB buffer
  EXPECT_EQ(StatusLine(), WroteMessage(first));

  // Without this the checks below would pass on values still in memory, even if the recall had
  // read nothing.
  ClearInternalArrays();
  StageReadFromFile();
  EXPECT_EQ(StatusLine(), "Read " + std::to_string(first.size()) + " bytes from faders.txt");
  EXPECT_STREQ(MixName, "Everything On");
  // Slot 143 at index 511 gives 654 % 150 = 54, hence -13.5. A recall that stopped early in this
  // long document would miss it.
  EXPECT_EQ(Volume[TimelineCell(143, 511)], static_cast<float>((143 + 511) % 150) * -0.25f);
  StageWriteToFile();
  // EXPECT_TRUE is used because EXPECT_EQ would print both texts, megabytes of them, on a failure.
  EXPECT_TRUE(ReadFileText("faders.txt") == first);
}

// A rev line for a VCA used to switch that row's send on; the first store
// then wrote the reverb lines but no rev line, and the second dropped them.
TEST_F(StoreRecall, VcaSendDocumentSettlesAfterOneStore) {
  // Submix slots end at 135, so 140 lies among the VCAs, which have no effects. The line must not
  // count as a send.
  WriteFileText("faders.txt", "VcaSend\nrev\t140\t-3\nend\n");
  StageReadFromFile();
  StageWriteToFile();
  const std::string s1 = ReadFileText("faders.txt");
  EXPECT_EQ(s1.find("rtn"), std::string::npos) << s1;
  EXPECT_EQ(s1.find("pos"), std::string::npos) << s1;
  ClearInternalArrays();
  StageReadFromFile();
  StageWriteToFile();
  EXPECT_EQ(ReadFileText("faders.txt"), s1);
}

// What the engine refuses to mix, the recall reads as far as it can and
// names on the status line in the same words.
TEST_F(StoreRecall, RecallSaysWhatIsDamagedAsTheEngineDoes) {
  std::string many = "Many\n";
  for (int i = 0; i < 514; ++i) many += "t\t0\t" + std::to_string(i) + "\t0\n";
  const struct {
    const char* what;
    std::string text;
    const char* status;
  } cases[] = {
      {"binary", std::string("Mix\nhp\t1\t80\n\0\0\x01\nend\n", 20),
       "faders.txt is not text (line 3 holds the byte 0x00)"},
      {"cut off", "Mix\nhp\t1\t80\n", "faders.txt has no \"end\" line"},
      {"text for a level", "Mix\nt\t0\t0\t0\nv\t1\tabc\nend\n",
       "faders.txt: 1 value was not a number and read as 0: v 1 abc"},
      {"514 time lines", many + "end\n",
       "faders.txt: 2 time lines past the 512th (from line 514 on) have no time index; their "
       "points are not read"},
      {"a whole document", "Mix\nhp\t1\t80\nend\n", "Read 16 bytes from faders.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInternalArrays();
    WriteFileText("faders.txt", c.text);
    StageReadFromFile();
    EXPECT_EQ(StatusLine(), c.status);
  }
}

TEST_F(StoreRecall, RecallSaysWhichValuesWereNotNumbers) {
  WriteFileText("faders.txt", "Odd Numbers\nhp\t1\tnan\ncomp\t2\t1\tinf\t1\t1\nend\n");
  // A value other than 0 is placed here first, so the 0 expected below must come from the recall
  // and cannot be a leftover.
  Php[1][1] = 80;
  StageReadFromFile();
  EXPECT_EQ(StatusLine(), "faders.txt: 2 values were not numbers and read as 0; first: hp 1 nan");
  EXPECT_EQ(Php[1][1], 0.0f);
  EXPECT_EQ(Pcomp[2][2], 0.0f);
  // The store writes the zeros, never "nan".
  StageWriteToFile();
  const std::string text = ReadFileText("faders.txt");
  // The hp line still switches the effect on even though its value was not a number, so the store
  // writes the line with 0.0.
  EXPECT_NE(text.find("hp\t1\t0.0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

TEST_F(StoreRecall, DocumentThatIsNotARegularFileIsRefusedAtOnce) {
  // Opening a pipe for reading blocks until a writer appears. The recall must look at the file
  // type first, or this test would hang.
  ASSERT_EQ(mkfifo("faders.txt", 0644), 0);
  WriteFileText("keep", "x");
  StageReadFromFile();
  EXPECT_EQ(StatusLine(), "faders.txt is not a regular file");
  StageWriteToFile();
  EXPECT_EQ(StatusLine(), "faders.txt is not a regular file; not stored");
  struct stat st;
  // lstat shows that the store did not replace the pipe with a regular file.
  ASSERT_EQ(lstat("faders.txt", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(StoreRecall, DanglingLinkKeepsItsLinkAndGetsItsTarget) {
  ASSERT_EQ(mkdir("shared", 0755), 0);
  // The target does not exist yet, but its directory does. A rename onto faders.txt itself would
  // replace the link, so the store has to work on the path behind it.
  ASSERT_EQ(symlink("shared/mix.txt", "faders.txt"), 0);
  StageWriteToFile();
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and report the new target.
  ASSERT_EQ(lstat("faders.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const std::string text = ReadFileText("shared/mix.txt");
  EXPECT_NE(text.find("\nend\n"), std::string::npos) << text;
  EXPECT_EQ(StatusLine(), WroteMessage(text));
}

}  // namespace
