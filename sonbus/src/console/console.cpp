#include "console/console.h"

#include <algorithm>
#include <cstdio>

#include "model/model.h"
#include "project/routing.h"

namespace sonbus {

namespace {
constexpr int SUM_CHUNK = 1024;  // frames summed over all channels at a time
}  // namespace

bool Console::Setup(Tracks tracks, const RenderPlan& plan, std::string& error) {
  end_ = plan.end;
  out_channels_ = plan.out_channels;
  rate_ = plan.rate;
  if (!SetupChannels(std::move(tracks), plan, error)) return false;
  SetupGroups(plan.threads);
  SetupSubmixes(plan);
  int align = 0;  // latency of the slowest submix
  for (const auto& s : subs_) align = std::max(align, s->Latency());
  for (auto& s : subs_) s->Align(align);
  for (DelayLine* d : {&align_direct_, &align_rev_, &align_trev_}) d->Setup(2, align);
  master_.Setup(plan, align, rev_used_, trev_used_);
  align_ = align;
  for (Stereo* s : {&buses_.direct, &buses_.rev_in, &buses_.trev_in}) s->Allocate(plan.block);
  buses_.sub_in.resize(subs_.size());
  for (Stereo& s : buses_.sub_in) s.Allocate(plan.block);
  if (plan.stems && plan.stem_source != STEMS_OF_BUSES) {
    SetupChannelStems(plan);
  } else if (plan.stems) {
    SetupStems(plan);
  }
  return true;
}

// One stem per submix that carries heard channels, per reverb in use, and
// one for the channels that feed no submix, when there are any.
void Console::SetupStems(const RenderPlan& plan) {
  for (const auto& s : subs_) stem_names_.push_back(NameBuffer[SubmixSlot(s->Index() + 1)]);
  if (rev_used_) {
    room_stem_ = static_cast<int>(stem_names_.size());
    stem_names_.push_back("Reverb");
  }
  if (trev_used_) {
    tap_stem_ = static_cast<int>(stem_names_.size());
    stem_names_.push_back("Tap Reverb");
  }
  for (const auto& ch : channels_)
    if (ch->Submixes().empty() && direct_stem_ < 0) {
      direct_stem_ = static_cast<int>(stem_names_.size());
      stem_names_.push_back("direct");
    }
  stems_.Setup(static_cast<int>(stem_names_.size()), plan.out_channels, master_.ChainLatency(),
               master_.Latency(), plan.block);
}

namespace {

// The name of a channel's stem: its number and its track's name without
// folder and extension ("07 bass"), so that no two are alike.
std::string ChannelStemName(const TrackSource& track) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", track.Slot());
  std::string name = track.Path();
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? number : std::string(number) + " " + name;
}

}  // namespace

// One stem per heard channel with a track: what it sends on (post-fader:
// after its fader and pan, what its submixes or the master take) or what
// leaves its effects (pre-fader). Taken before the channels' sums wait for
// the submixes, they wait as long themselves.
void Console::SetupChannelStems(const RenderPlan& plan) {
  channel_stems_ = plan.stem_source;
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    ChannelStrip& ch = *channels_[i];
    // a channel that feeds only submixes nobody hears is not in the mix
    if (ch.Submixes().size() == 1 && ch.Submixes()[0] < 0) continue;
    stem_channels_.push_back(static_cast<int>(i));
    stem_names_.push_back(ChannelStemName(ch.Source()));
    if (channel_stems_ == STEMS_PRE_FADER) ch.KeepPreFader(plan.block);
  }
  stems_.Setup(static_cast<int>(stem_names_.size()), plan.out_channels,
               align_ + master_.ChainLatency(), master_.Latency(), plan.block);
}

void Console::TakeChannelStems(int set, int n) {
  for (std::size_t i = 0; i < stem_channels_.size(); ++i) {
    ChannelStrip& ch = *channels_[stem_channels_[i]];
    stems_.Take(static_cast<int>(i),
                channel_stems_ == STEMS_PRE_FADER ? ch.PreFader(set) : ch.Out(set), n);
  }
}

bool Console::SetupChannels(Tracks tracks, const RenderPlan& plan, std::string& error) {
  bool sub_heard[NUM_GROUPS];
  for (int k = 0; k < NUM_GROUPS; ++k) sub_heard[k] = SubmixHeard(k + 1);
  for (auto& track : tracks) {
    auto ch =
        std::make_unique<ChannelStrip>(std::move(track), plan.fs, plan.law, sub_heard, plan.block);
    if (!ch->Prime(plan.start, plan.end, plan.block, error)) return false;
    rev_used_ = rev_used_ || ch->SendLevels().UsesRev();
    trev_used_ = trev_used_ || ch->SendLevels().UsesTrev();
    channels_.push_back(std::move(ch));
  }
  return true;
}

// A strip for every submix that a channel feeds.
void Console::SetupSubmixes(const RenderPlan& plan) {
  bool used[NUM_GROUPS] = {};
  for (const auto& ch : channels_)
    for (int k : ch->Submixes())
      if (k >= 0) used[k] = true;
  sub_index_.assign(NUM_GROUPS, -1);
  for (int k = 0; k < NUM_GROUPS; ++k) {
    if (!used[k]) continue;
    sub_index_[k] = static_cast<int>(subs_.size());
    subs_.push_back(std::make_unique<SubmixStrip>(k, plan.fs, plan.law, plan.block));
    rev_used_ = rev_used_ || subs_.back()->SendLevels().UsesRev();
    trev_used_ = trev_used_ || subs_.back()->SendLevels().UsesTrev();
  }
}

void Console::SetupGroups(int threads) {
  // With several other threads to share the strips, smaller groups spread
  // them more evenly; one or two threads take the widest groups, whose
  // effects cost the least per channel, and so do more threads when there
  // are enough channels for at least two wide groups each.
  const bool many = Channels() >= 2 * threads * LANES;
  const int most = threads <= 2 || many ? LANES : LANES / 2;
  groups_.clear();
  for (int i = 0; i < Channels(); ++i) {
    const bool lanes = channels_[i]->Groups();
    if (lanes && !groups_.empty() && groups_.back().second < most &&
        channels_[groups_.back().first]->Groups())
      ++groups_.back().second;
    else
      groups_.emplace_back(i, 1);
  }
}

void Console::ProcessGroup(int g, int set, long long clock, int n) {
  const auto [first, count] = groups_[g];
  ChannelStrip* strips[LANES];
  for (int k = 0; k < count; ++k) strips[k] = channels_[first + k].get();
  ChannelStrip::ProcessGroup(strips, count, set, clock, n, end_);
}

bool Console::TracksRead(std::string& error) const {
  for (const auto& ch : channels_)
    if (ch->Source().Failed()) {
      error = ch->Source().FailureMessage();
      return false;
    }
  return true;
}

void Console::Mix(int set, long long clock, int n, OutputBlock& out) {
  if (channel_stems_ != 0) TakeChannelStems(set, n);
  SumIntoBuses(set, n);
  align_direct_.Process(buses_.direct.Ptrs(), n);
  align_rev_.Process(buses_.rev_in.Ptrs(), n);
  align_trev_.Process(buses_.trev_in.Ptrs(), n);
  // the direct stem before the submixes join the master's sum
  if (direct_stem_ >= 0) stems_.Take(direct_stem_, buses_.direct, n);
  RunSubmixes(clock, n);
  master_.Reverbs(buses_.rev_in, buses_.trev_in, n);
  if (room_stem_ >= 0) stems_.Take(room_stem_, master_.RoomReturn(), n);
  if (tap_stem_ >= 0) stems_.Take(tap_stem_, master_.TapReturn(), n);
  master_.Process(buses_.direct, clock, n, out);
  if (stems_.Count() > 0) stems_.Deliver(n, out);
  if (level_tap_) TapLevels(set, clock, n, out);
}

void Console::SetLevelTap(LevelTap* tap) {
  level_tap_ = tap;
  block_levels_ = BlockLevels();
  if (!tap) return;
  const int chunk = LevelChunkFrames(rate_);
  master_levels_.frames = chunk;
  for (const auto& ch : channels_) {
    ch->MeterLevels(chunk);
    block_levels_.slots.push_back(ch->Source().Slot());
  }
  for (const auto& s : subs_) block_levels_.slots.push_back(SubmixSlot(s->Index() + 1));
  block_levels_.slots.push_back(MASTER_SLOT);
  sub_levels_.assign(subs_.size(), LevelChunks());
  for (LevelChunks& s : sub_levels_) s.frames = chunk;
  block_levels_.levels.assign(block_levels_.slots.size(), nullptr);
}

// The levels of the block just mixed (the channels' of buffer set `set`)
// to the tap.
void Console::TapLevels(int set, long long clock, int n, const OutputBlock& out) {
  master_levels_.MeasureInterleaved(out.frames.data(), out_channels_, out.n);
  std::size_t k = 0;
  for (const auto& ch : channels_) block_levels_.levels[k++] = &ch->Levels(set);
  for (const LevelChunks& s : sub_levels_) block_levels_.levels[k++] = &s;
  block_levels_.levels[k] = &master_levels_;
  block_levels_.clock = clock;
  block_levels_.n = n;
  level_tap_->Take(block_levels_, out);
}

// The bus sums, in channel order (so the result never depends on the
// threads), a chunk of frames at a time so the sums stay in the cache.
void Console::SumIntoBuses(int set, int n) {
  for (int a = 0; a < n; a += SUM_CHUNK) {
    const int b = std::min(n, a + SUM_CHUNK);
    buses_.direct.Zero(a, b);
    buses_.rev_in.Zero(a, b);
    buses_.trev_in.Zero(a, b);
    for (Stereo& st : buses_.sub_in) st.Zero(a, b);
    for (const auto& ch : channels_) {
      const Stereo& buf = ch->Out(set);
      if (ch->Submixes().empty()) AddScaled(buses_.direct, buf, 1.0f, a, b);
      for (int k : ch->Submixes())
        if (k >= 0) AddScaled(buses_.sub_in[sub_index_[k]], buf, 1.0f, a, b);
      ch->SendLevels().AddTo(set, buses_.rev_in, buses_.trev_in, buf, a, b);
    }
  }
}

// The submix strips; their outputs meet the channels' direct sums (already
// delayed by as much) in the master's input and the reverb sends.
void Console::RunSubmixes(long long clock, int n) {
  // their effect chains side by side first: a submix reads nothing the
  // others write
  std::vector<SubmixStrip*> subs;
  std::vector<Stereo*> ins;
  for (std::size_t i = 0; i < subs_.size(); ++i)
    subs.push_back(subs_[i].get()), ins.push_back(&buses_.sub_in[i]);
  SubmixStrip::ProcessAll(subs.data(), ins.data(), static_cast<int>(subs.size()), clock, n);
  for (std::size_t i = 0; i < subs_.size(); ++i) {
    Stereo& in = buses_.sub_in[i];
    if (level_tap_) sub_levels_[i].Measure(in.l.data(), in.r.data(), n);
    if (!stem_names_.empty() && channel_stems_ == 0) stems_.Take(static_cast<int>(i), in, n);
    AddScaled(buses_.direct, in, 1.0f, 0, n);
    subs_[i]->SendLevels().AddTo(0, buses_.rev_in, buses_.trev_in, in, 0, n);
  }
}

bool Console::StagesSound(std::string& error) const {
  std::string first;
  long long count = 0;
  auto note = [&](const std::string& strip, const Overflow& o) {
    if (o.count == 0) return;
    if (count == 0) first = strip + ": " + o.first + " overflowed";
    count += o.count;
  };
  for (const auto& ch : channels_)
    note("channel " + std::to_string(ch->Source().Slot()), ch->Overflows());
  for (const auto& s : subs_) note("submix " + std::to_string(s->Index() + 1), s->Overflows());
  note("master", master_.Overflows());
  if (count == 0) return true;
  error = first + " (its output was not finite";
  if (count > 1) error += ", " + std::to_string(count) + " times in all";
  error += "); the mix is not written";
  return false;
}

void Console::Report(RenderSummary& summary) const {
  for (const auto& ch : channels_) {
    if (ch->NonFinite() == 0) continue;
    summary.nonfinite += ch->NonFinite();
    summary.warnings.push_back(
        "track " + std::to_string(ch->Source().Slot()) + " \"" + ch->Source().Path() +
        "\": " + std::to_string(ch->NonFinite()) +
        " samples that are not numbers (NaN), infinite or beyond +60 dBFS were replaced by 0");
  }
}

}  // namespace sonbus
