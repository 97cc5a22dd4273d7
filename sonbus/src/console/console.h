// The console: the channel strips, the buses they are summed into, the
// submix strips and the master section, set up from the project's tables.
// The block loop drives it in two steps per block: the channel strips (side
// by side), then the mix of their outputs.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "console/levels.h"
#include "console/master.h"
#include "console/stems.h"
#include "console/strips.h"
#include "plan/plan.h"

namespace sonbus {

// The sums of one block that the strips feed: the master's direct input,
// the reverb sends and one input per submix.
struct Buses {
  Stereo direct, rev_in, trev_in;
  std::vector<Stereo> sub_in;
};

class Console {
 public:
  // Sets up the channels (starting their tracks at the range start), the
  // submixes they feed, the reverbs and the master.
  bool Setup(Tracks tracks, const RenderPlan& plan, std::string& error);
  int Channels() const { return static_cast<int>(channels_.size()); }
  // The channel strips in groups: up to LANES (LANES / 2 when more than two
  // threads render) consecutive ones whose filters and compressors run side
  // by side, each other strip alone. The groups are the strips' parallel
  // tasks.
  int ChannelGroups() const { return static_cast<int>(groups_.size()); }
  // The strips of group g on frames [clock, clock + n) into their buffer
  // set `set` (0 or 1: the block loop works on two blocks at once).
  void ProcessGroup(int g, int set, long long clock, int n);
  // A track that could not be read as far as it should; false with the
  // message when there is one.
  bool TracksRead(std::string& error) const;
  // Mixes the channels' buffer set `set` (frames [clock, clock + n)): sums
  // into the buses, the submix strips, the reverbs and the master; out gets
  // the frames the output stage takes.
  void Mix(int set, long long clock, int n, OutputBlock& out);
  // Samples by which the output trails project time.
  long long Latency() const { return master_.Latency(); }
  // Whether every stage of every strip kept its output finite; else false
  // with the first strip and stage that did not.
  bool StagesSound(std::string& error) const;
  // Damaged track samples replaced by 0: counts and warnings into the
  // summary.
  void Report(RenderSummary& summary) const;
  // The buses that stems are made of (with plan.stems), in the order of
  // OutputBlock::stems: the submixes, the reverbs' returns, "direct"; or,
  // with channel stems, one per channel ("07 bass"), in channel order.
  const std::vector<std::string>& StemNames() const { return stem_names_; }
  // Measures every strip's levels (channels, submixes, the master) and
  // hands them to tap once each block is mixed; none when null (the
  // default: nothing is measured).
  void SetLevelTap(LevelTap* tap);

 private:
  void SetupStems(const RenderPlan& plan);
  void SetupChannelStems(const RenderPlan& plan);
  void TakeChannelStems(int set, int n);
  bool SetupChannels(Tracks tracks, const RenderPlan& plan, std::string& error);
  void SetupSubmixes(const RenderPlan& plan);
  void SetupGroups(int threads);
  void SumIntoBuses(int set, int n);
  void RunSubmixes(long long clock, int n);
  std::vector<std::unique_ptr<ChannelStrip>> channels_;
  std::vector<std::unique_ptr<SubmixStrip>> subs_;
  std::vector<std::pair<int, int>> groups_;  // first channel, how many
  std::vector<int> sub_index_;               // submix k (0-based) -> its strip in subs_, or -1
  bool rev_used_ = false, trev_used_ = false;
  // The channels' direct and send sums are delayed to meet the submixes.
  DelayLine align_direct_, align_rev_, align_trev_;
  Buses buses_;
  MasterSection master_;
  long long end_ = 0;
  // stems: the tap, their names, and the stem numbers of the buses (-1: none)
  StemTap stems_;
  std::vector<std::string> stem_names_;
  int room_stem_ = -1, tap_stem_ = -1, direct_stem_ = -1;
  int align_ = 0;                   // the submixes' latency, which the channels' sums wait out
  int channel_stems_ = 0;           // STEMS_POST_FADER or STEMS_PRE_FADER; 0: the buses'
  std::vector<int> stem_channels_;  // the channel of each channel stem
  // levels for meters
  void TapLevels(int set, long long clock, int n, const OutputBlock& out);
  LevelTap* level_tap_ = nullptr;
  std::vector<LevelChunks> sub_levels_;
  LevelChunks master_levels_;
  BlockLevels block_levels_;
  int out_channels_ = 2, rate_ = 0;
};

}  // namespace sonbus
