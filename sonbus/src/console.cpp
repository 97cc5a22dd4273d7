/*
 * Mixes a block of the channel strips' output down to the master. Setup builds the strips, the
 * submixes they feed and the master, and gives all paths one common delay. Each Mix then sums one
 * buffer set of the channels into the shared buses, delays the direct and reverb sums, adds the
 * submixes' output to them and hands the result to the master. The buses start from zero with each
 * block, but strips and delay lines carry state over, so blocks have to come in order. TracksRead,
 * StagesSound and Report tell what went wrong.
 */
#include "console.h"

#include <algorithm>

#include "model/model.h"

namespace sonbus {

namespace {
constexpr int SUM_CHUNK = 1024;  // frames summed over all channels at a time
}  // namespace

bool Console::Setup(Tracks tracks, const RenderPlan& plan, std::string& error) {
  end_ = plan.end;
  // Channels come first: SetupSubmixes reads which groups they feed, and both steps may switch on
  // rev_used_ and trev_used_, which master_.Setup takes.
  if (!SetupChannels(std::move(tracks), plan, error)) return false;
  SetupSubmixes(plan);
  int align = 0;  // latency of the slowest submix
  for (const auto& s : subs_) align = std::max(align, s->Latency());
  // With submix latencies of 0, 64 and 256 frames, align is 256 for every submix and for the three
  // sums that bypass them. Without submixes it stays 0.
  for (auto& s : subs_) s->Align(align);
  for (DelayLine* d : {&align_direct_, &align_rev_, &align_trev_}) d->Setup(2, align);
  master_.Setup(plan, align, rev_used_, trev_used_);
  for (Stereo* s : {&buses_.direct, &buses_.rev_in, &buses_.trev_in}) s->Allocate(plan.block);
  buses_.sub_in.resize(subs_.size());
  for (Stereo& s : buses_.sub_in) s.Allocate(plan.block);
  return true;
}

bool Console::SetupChannels(Tracks tracks, const RenderPlan& plan, std::string& error) {
  bool sub_heard[NUM_GROUPS];
  // Array index k counts from 0, SubmixHeard from 1.
  for (int k = 0; k < NUM_GROUPS; ++k) sub_heard[k] = SubmixHeard(k + 1);
  for (auto& track : tracks) {
    auto ch = std::make_unique<ChannelStrip>(std::move(track), plan.fs, plan.law, sub_heard,
                                             plan.block);
    // The first track that can't be primed ends the setup; the strips before it stay in channels_.
    if (!ch->Prime(plan.start, plan.end, plan.block, error)) return false;
    rev_used_ = rev_used_ || ch->SendLevels().rev > 0;
    trev_used_ = trev_used_ || ch->SendLevels().trev > 0;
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
  // Maps a group to its place in subs_, or -1 without a strip: if channels feed groups 1 and 4,
  // sub_index_[1] is 0 and sub_index_[4] is 1.
  sub_index_.assign(NUM_GROUPS, -1);
  for (int k = 0; k < NUM_GROUPS; ++k) {
    if (!used[k]) continue;
    sub_index_[k] = static_cast<int>(subs_.size());
    subs_.push_back(std::make_unique<SubmixStrip>(k, plan.fs, plan.law, plan.block));
    rev_used_ = rev_used_ || subs_.back()->SendLevels().rev > 0;
    trev_used_ = trev_used_ || subs_.back()->SendLevels().trev > 0;
  }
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
  SumIntoBuses(set, n);
  // The sums are delayed before RunSubmixes adds to them; afterwards, the submixes' output would
  // be delayed a second time. The reverbs wait for RunSubmixes because submixes send to them too.
  align_direct_.Process(buses_.direct.Ptrs(), n);
  align_rev_.Process(buses_.rev_in.Ptrs(), n);
  align_trev_.Process(buses_.trev_in.Ptrs(), n);
  RunSubmixes(clock, n);
  master_.Reverbs(buses_.rev_in, buses_.trev_in, n);
  master_.Process(buses_.direct, clock, n, out);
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
      // Only an empty list means direct. A channel whose entries are all negative reaches neither
      // the direct bus nor a submix, though its reverb sends still count.
      if (ch->Submixes().empty()) AddScaled(buses_.direct, buf, 1.0f, a, b);
      for (int k : ch->Submixes())
        if (k >= 0) AddScaled(buses_.sub_in[sub_index_[k]], buf, 1.0f, a, b);
      const Sends& s = ch->SendLevels();
      if (s.rev > 0) AddScaled(buses_.rev_in, buf, s.rev, a, b);
      if (s.trev > 0) AddScaled(buses_.trev_in, buf, s.trev, a, b);
    }
  }
}

// The submix strips; their outputs meet the channels' direct sums (already
// delayed by as much) in the master's input and the reverb sends.
void Console::RunSubmixes(long long clock, int n) {
  for (std::size_t i = 0; i < subs_.size(); ++i) {
    Stereo& in = buses_.sub_in[i];
    // Works in place: from here on, in holds the strip's output.
    subs_[i]->Process(in, clock, n);
    AddScaled(buses_.direct, in, 1.0f, 0, n);
    const Sends& s = subs_[i]->SendLevels();
    if (s.rev > 0) AddScaled(buses_.rev_in, in, s.rev, 0, n);
    if (s.trev > 0) AddScaled(buses_.trev_in, in, s.trev, 0, n);
  }
}

bool Console::StagesSound(std::string& error) const {
  std::string first;
  long long count = 0;
  // Keeps the first strip in the order channels, submixes, master, which need not be the first in
  // time, and adds up the counts of all.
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
    // Adds to the summary, so a second call with the same one would count twice.
    summary.nonfinite += ch->NonFinite();
    summary.warnings.push_back(
        "track " + std::to_string(ch->Source().Slot()) + " \"" + ch->Source().Path() +
        "\": " + std::to_string(ch->NonFinite()) +
        " samples that are not numbers (NaN), infinite or beyond +60 dBFS were replaced by 0");
  }
}

}  // namespace sonbus
