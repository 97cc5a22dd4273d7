// The facts for a program (--facts FD): every line one the catalogue
// takes, the figures those of the human summary, which stays as it was;
// the warnings and the failure there too; a stream that cannot be written
// fails the render like standard output.
#include "model/facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "render_fixture.h"

namespace sonbus {
namespace {

// The lines of a run with the render's speed taken out.
std::string WithoutSpeed(const std::string& text) {
  return std::regex_replace(text, std::regex(", [0-9.]+x real time"), "");
}

class FactsTest : public RenderTest {
 protected:
  // One second of channel 1 (a.wav, a constant 0.5); faders.txt and
  // prefs.txt get the extra lines given before their "end".
  void WriteProject(const std::string& name, const std::string& faders, const std::string& prefs) {
    WriteWav("a.wav", 1, Constant(0.5f, kRate));
    WriteFileText("faders.txt", name + "\n" + faders + "end\n");
    WriteFileText("prefs.txt", "pan\t0.0\ndither\t0\n" + prefs + "end\n");
    WriteFileText("tracks.txt", "1 a.wav +\nend\n");
  }
  // Runs the program with the facts on descriptor 3 into facts.txt; every
  // line must be one the catalogue takes. Its exit status.
  int Run(const std::string& args) {
    const std::string cmd =
        std::string(SONBUS_BINARY) + " -q --facts 3 " + args + " >run.out 2>run.err 3>facts.txt";
    const int status = std::system(cmd.c_str());
    out_ = FileBytes("run.out");
    err_ = FileBytes("run.err");
    lines_.clear();
    facts_.clear();
    std::istringstream in(FileBytes("facts.txt"));
    for (std::string line; std::getline(in, line);) {
      Fact fact;
      EXPECT_TRUE(ParseFactLine(line, fact)) << line;
      lines_.push_back(line);
      const std::size_t colon = line.find(": ");
      if (colon != std::string::npos)
        facts_[line.substr(0, colon)].push_back(line.substr(colon + 2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string One(const std::string& key) {
    const auto it = facts_.find(key);
    if (it == facts_.end() || it->second.size() != 1) return "(" + key + " not once)";
    return it->second[0];
  }
  std::string out_, err_;
  std::vector<std::string> lines_;
  std::map<std::string, std::vector<std::string>> facts_;
};

// A mix that clips, misses its target and has a name made safe: the facts
// say all three, with the human summary's figures; the summary is the one
// a run without --facts prints.
TEST_F(FactsTest, MixThatClipsAndMissesItsTarget) {
  // +12 dB on a 0.5 track: full scale twice over
  WriteProject("../escaped mix", "t\t0\t0.000\t0\nv\t1\t12.00\n", "loudness\t-6\nstems\n");
  ASSERT_EQ(Run(""), 0) << err_;
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.front(), "facts: 1");
  EXPECT_EQ(lines_.back(), "end: mixed");
  EXPECT_EQ(One("file"), "_._escaped mix.wav");
  EXPECT_EQ(One("rate"), "8000");
  EXPECT_EQ(One("seconds"), "1.000");
  EXPECT_EQ(One("container"), "wav");
  EXPECT_EQ(One("delivery.target"), "-6.0");
  EXPECT_EQ(One("delivery.limited"), "yes");
  EXPECT_NE(One("delivery.missed").find('.'), std::string::npos) << One("delivery.missed");
  EXPECT_EQ(One("delivery.missed-why"), "the limiter had to reduce the peaks");
  EXPECT_EQ(One("stem.1.file"), "_._escaped mix - direct.wav");
  EXPECT_NE(One("stem.1.clipped"), "0");
  // the channel's strip clipped; the master's figures are the file's
  EXPECT_NE(One("slot.1.clipped"), "0");
  EXPECT_EQ(One("slot.1.peak"), "6.0");
  EXPECT_EQ(One("slot.0.peak"), One("peak"));
  EXPECT_EQ(One("slot.0.clipped"), One("clipped"));
  ASSERT_EQ(facts_["warning"].size(), 1u);
  EXPECT_EQ(facts_["warning"][0],
            "the mix name \"../escaped mix\" is not a safe file name: the mix is written as "
            "\"_._escaped mix.wav\"");
  EXPECT_NE(err_.find("sonbus: warning: the mix name"), std::string::npos) << err_;
  // the summary's words hold the facts' figures
  const std::string summary = out_.substr(out_.rfind("Mixed "));
  for (const char* key : {"peak", "loudness", "true-peak"})
    EXPECT_NE(summary.find(" " + One(key) + " "), std::string::npos) << key << ": " << summary;
  EXPECT_NE(out_.find("MISSED the target by " + One("delivery.missed") + " LU"), std::string::npos)
      << out_;
  // and they are the lines of a run without the facts, speed aside
  ASSERT_EQ(std::system((std::string(SONBUS_BINARY) + " -q >plain.out 2>/dev/null").c_str()), 0);
  EXPECT_EQ(WithoutSpeed(FileBytes("plain.out")), WithoutSpeed(out_));
}

// A channel whose audio is missing: nothing is written, the facts end with
// the reason.
TEST_F(FactsTest, FailureEndsTheFactsWithItsReason) {
  WriteProject("out", "", "");
  WriteFileText("tracks.txt", "1 missing.wav +\nend\n");
  EXPECT_EQ(Run(""), 1);
  ASSERT_GE(lines_.size(), 3u);
  EXPECT_EQ(lines_.back(), "end: failed");
  EXPECT_NE(One("error").find("missing.wav"), std::string::npos) << One("error");
  EXPECT_EQ(facts_.count("file"), 0u);
  EXPECT_FALSE(FileExists("out.wav"));
}

// A stream of facts that cannot be written fails the render as standard
// output does: nothing is put in place.
TEST_F(FactsTest, FactsThatCannotBeWrittenFailTheRender) {
  WriteProject("out", "", "");
  const std::string cmd =
      std::string(SONBUS_BINARY) + " -q --facts 3 >run.out 2>run.err 3>/dev/full";
  const int status = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(FileBytes("run.err").find("cannot write the facts: No space left on device"),
            std::string::npos)
      << FileBytes("run.err");
  EXPECT_FALSE(FileExists("out.wav"));
}

// Play mode 1 plays the written mix; --no-play only writes it.
TEST_F(FactsTest, NoPlayOnlyWritesTheMix) {
  WriteProject("out", "", "play\t1\ndevice\tnosuch\n");
  EXPECT_EQ(Run(""), 1) << err_;
  EXPECT_NE(One("error").find("cannot be played"), std::string::npos) << One("error");
  EXPECT_EQ(Run("--no-play"), 0) << err_;
  EXPECT_EQ(lines_.back(), "end: mixed");
  EXPECT_TRUE(FileExists("out.wav"));
}

// The loudness report's facts, for the mix and each stem, hold the
// figures of its human line; a one-second mix has a momentary loudness but
// no range nor short-term loudness ("none"). An analysis gives the same
// facts, ends "analyzed" and writes nothing.
TEST_F(FactsTest, LoudnessReportOfARenderAndOfAnAnalysis) {
  WriteProject("out", "", "stems\n");
  ASSERT_EQ(Run(""), 0) << err_;
  EXPECT_EQ(One("loudness-range"), "none");
  EXPECT_EQ(One("max-short-term"), "none");
  const std::string momentary = One("max-momentary");
  EXPECT_NE(out_.find("max momentary " + momentary + " LUFS"), std::string::npos) << out_;
  EXPECT_EQ(One("stem.1.max-momentary"), momentary);
  EXPECT_EQ(One("stem.1.loudness-range"), "none");
  std::filesystem::remove("out.wav");
  std::filesystem::remove("out - direct.wav");
  ASSERT_EQ(Run("--analyze"), 0) << err_;
  EXPECT_EQ(lines_.back(), "end: analyzed");
  EXPECT_EQ(One("file"), "out.wav");
  EXPECT_EQ(One("max-momentary"), momentary);
  EXPECT_EQ(One("stem.1.file"), "out - direct.wav");
  EXPECT_FALSE(FileExists("out.wav"));
  EXPECT_FALSE(FileExists("out - direct.wav"));
}

// --play-mix plays the file the project's render wrote, to its end, and
// says so in its facts; with no file written it fails with the reason.
TEST_F(FactsTest, PlayMixPlaysTheWrittenFile) {
  WriteFileText("asoundrc", "pcm.!default { type null }\n");
  ::setenv("ALSA_CONFIG_PATH", (dir_ + "/asoundrc").c_str(), 1);
  WriteProject("out", "", "");
  EXPECT_EQ(Run("--play-mix"), 1);
  EXPECT_NE(One("error").find("cannot play out.wav"), std::string::npos) << One("error");
  ASSERT_EQ(Run(""), 0) << err_;
  EXPECT_EQ(Run("--play-mix"), 0) << err_;
  ::unsetenv("ALSA_CONFIG_PATH");
  EXPECT_EQ(lines_.back(), "end: played");
  EXPECT_NE(out_.find("Playback ended at 0:01.000"), std::string::npos) << out_;
  // the master's levels as they are heard
  EXPECT_GE(facts_["play.0.peak"].size(), 17u);
  EXPECT_EQ(facts_["play.1.peak"].size(), 0u);
}

// The strips' levels cost nothing to the mix: a render with the facts
// writes the bytes of one without.
TEST_F(FactsTest, MeteredMixHasTheBytesOfAPlainOne) {
  WriteProject("out", "t\t0\t0.000\t0\nv\t1\t3.00\n", "dither\t2\n");
  ASSERT_EQ(Run(""), 0) << err_;
  const std::string metered = FileBytes("out.wav");
  ASSERT_EQ(std::system((std::string(SONBUS_BINARY) + " -q >/dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(FileBytes("out.wav") == metered);
}

// While playing, the levels of what was just heard, about 20 times a
// second: every strip's peak, the master's momentary loudness, the time
// heard rising; from --from on.
TEST_F(FactsTest, PlaybackGivesTheLevelsAsTheyAreHeard) {
  WriteFileText("asoundrc", "pcm.!default { type null }\n");
  ::setenv("ALSA_CONFIG_PATH", (dir_ + "/asoundrc").c_str(), 1);
  WriteProject("out", "t\t0\t0.000\t0\nv\t1\t12.00\n", "");
  EXPECT_EQ(Run("--play"), 0) << err_;
  EXPECT_EQ(lines_.back(), "end: played");
  const std::vector<std::string>& at = facts_["play.at"];
  EXPECT_GE(at.size(), 17u);
  EXPECT_LE(at.size(), 25u);
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GT(std::stod(at[i]), std::stod(at[i - 1]));
  EXPECT_EQ(at.back(), "1.000");
  EXPECT_EQ(facts_["play.1.peak"].size(), at.size());
  EXPECT_EQ(facts_["play.1.peak"][1], "6.0");
  EXPECT_FALSE(facts_["play.1.clipped"].empty());
  EXPECT_EQ(facts_["play.momentary"].size(), at.size());
  EXPECT_EQ(Run("--play --from 0.5"), 0) << err_;
  ::unsetenv("ALSA_CONFIG_PATH");
  ASSERT_FALSE(facts_["play.at"].empty());
  EXPECT_GT(std::stod(facts_["play.at"].front()), 0.5);
  EXPECT_LE(facts_["play.at"].size(), 13u);
}

}  // namespace
}  // namespace sonbus
