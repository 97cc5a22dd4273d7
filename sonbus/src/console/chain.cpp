/*
 * Builds effect chains from a slot's rows and runs them in place on blocks of samples. Setup makes
 * a stage for each effect switched on; ProcessLanes then takes up to LANES chains at a time
 * through filters, compressors, look-ahead stages and gain, in that order. Chains in one call may
 * differ: one that has no stage j sits that pass out. Sound checks the output after a stage and
 * replaces what is not finite, so that an overflow doesn't spread to the next stage, and the
 * caller resets just the stage that failed.
 */
#include "console/chain.h"

#include <algorithm>

#include "model/model.h"

namespace sonbus {

namespace {
bool On(const float (&row)[EFFECT_ROW]) { return row[0] == 1.0f; }
}  // namespace

void EffectChain::Setup(int slot, double fs, int nch) {
  // The lane arrays below hold MAX_CH channels per chain, so nch_ must never exceed it.
  nch_ = std::clamp(nch, 1, MAX_CH);
  // Everything is cleared so that Setup can be called again for another slot without keeping old
  // stages, names or counts.
  biquads_.clear();
  comps_.clear();
  lookahead_.clear();
  biquad_names_.clear();
  comp_names_.clear();
  lookahead_names_.clear();
  overflows_ = 0;
  first_overflow_ = nullptr;
  latency_ = 0;
  gain_ = 1.0f;
  // Adds filter and name together: the same index j has to find both when a stage overflows.
  auto add_eq = [&](const char* name, BiquadKind kind, double hz, double db, double q) {
    Biquad b;
    b.Set(DesignBiquad(kind, fs, hz, db, q));
    biquads_.push_back(b);
    biquad_names_.push_back(name);
  };
  // A high pass has no gain, hence the 0; a Q of 1/sqrt(2) gives the flat Butterworth response.
  if (On(Php[slot])) add_eq("EQ high pass", BiquadKind::HighPass, Php[slot][1], 0, 0.70710678);
  if (On(Plshelf[slot]))
    add_eq("EQ low shelf", BiquadKind::LowShelf, Plshelf[slot][1], Plshelf[slot][2],
           Plshelf[slot][3]);
  if (On(Pband1[slot]))
    add_eq("EQ band 1", BiquadKind::Peaking, Pband1[slot][1], Pband1[slot][2], Pband1[slot][3]);
  if (On(Pband2[slot]))
    add_eq("EQ band 2", BiquadKind::Peaking, Pband2[slot][1], Pband2[slot][2], Pband2[slot][3]);
  if (On(Phshelf[slot]))
    add_eq("EQ high shelf", BiquadKind::HighShelf, Phshelf[slot][1], Phshelf[slot][2],
           Phshelf[slot][3]);
  // Both compressors read the same four columns; only the last argument tells peak from RMS.
  if (On(Pcomp[slot])) {
    comp_names_.push_back("Peak Comp");
    comps_.emplace_back();
    comps_.back().Setup(fs, Pcomp[slot][1], Pcomp[slot][2], Pcomp[slot][3], Pcomp[slot][4], false);
  }
  if (On(Prms[slot])) {
    comp_names_.push_back("RMS Comp");
    comps_.emplace_back();
    comps_.back().Setup(fs, Prms[slot][1], Prms[slot][2], Prms[slot][3], Prms[slot][4], true);
  }
  if (On(Pnlc[slot])) {
    lookahead_names_.push_back("Non Lin Comp");
    lookahead_.push_back(std::make_unique<LookAheadGain>());
    lookahead_.back()->SetupPeakWindow(fs, Pnlc[slot][1], static_cast<int>(Pnlc[slot][2]),
                                       Pnlc[slot][3]);
  }
  if (On(Plim[slot])) {
    lookahead_names_.push_back("Limiter");
    lookahead_.push_back(std::make_unique<LookAheadGain>());
    lookahead_.back()->SetupLimiter(fs, Plim[slot][1]);
  }
  // The stages run one after the other, so their delays add up: 64 and 48 samples make 112. This
  // has to follow the last push to lookahead_.
  for (const auto& l : lookahead_) latency_ += l->Latency();
  // A row of -6 dB gives about 0.5. At 0 dB the gain is 1 and RunGain skips it.
  if (On(Pfxg[slot])) gain_ = static_cast<float>(DbToGain(Pfxg[slot][1]));
}

void EffectChain::Process(float* const* ch, int n) {
  EffectChain* self = this;
  ProcessLanes(&self, &ch, 1, n);
}

void EffectChain::ProcessLanes(EffectChain* const* chains, float* const* const* ch, int count,
                               int n) {
  // The stage functions' arrays have room for LANES chains, so larger counts are split: with eight
  // lanes, 20 chains run as 8, 8 and 4.
  if (count > LANES) {
    ProcessLanes(chains, ch, LANES, n);
    ProcessLanes(chains + LANES, ch + LANES, count - LANES, n);
    return;
  }
  RunBiquads(chains, ch, count, n);
  // Peak Comp comes before RMS Comp: the order of the slot's rows
  RunCompressors(chains, ch, count, n);
  RunLookAheads(chains, ch, count, n);
  for (int k = 0; k < count; ++k) chains[k]->RunGain(ch[k], n);
}

// Filter stage j of every chain that has one, all side by side (each
// channel of a chain a lane of its own).
void EffectChain::RunBiquads(EffectChain* const* chains, float* const* const* ch, int count,
                             int n) {
  // When this returns false, samples and filters are as they were, so the loop below starts from
  // the same input.
  if (RunBiquadsInSeries(chains, ch, count, n)) return;
  std::size_t stages = 0;
  for (int k = 0; k < count; ++k) stages = std::max(stages, chains[k]->biquads_.size());
  for (std::size_t j = 0; j < stages; ++j) {
    Biquad* f[LANES * MAX_CH];
    int side[LANES * MAX_CH];
    float* x[LANES * MAX_CH];
    int lanes = 0;
    for (int k = 0; k < count; ++k)
      for (int c = 0; j < chains[k]->biquads_.size() && c < chains[k]->nch_; ++c, ++lanes) {
        // Both lanes of a stereo chain point to the same Biquad, and side tells which channel each
        // one is. Two stereo chains with one and three filters fill four lanes at stage 0, then
        // two at stages 1 and 2.
        f[lanes] = &chains[k]->biquads_[j];
        side[lanes] = c;
        x[lanes] = ch[k][c];
      }
    Biquad::ProcessLanes(f, side, x, lanes, n);
    for (int k = 0; k < count; ++k) {
      EffectChain& e = *chains[k];
      // The size test comes first: it guards the name's index and keeps a chain without this stage
      // from being checked again.
      if (j < e.biquads_.size() && !e.Sound(ch[k], n, e.biquad_names_[j])) e.biquads_[j].Reset();
    }
  }
}

// When every chain has the same filters, two or more, in groups of eight
// lanes: all the filters of a lane in one pass over the block (the same
// samples). When any output is not finite, the block and the filters are
// put back as they were and false returned, so that the filters run one at
// a time and the stage that overflowed is reset and named.
bool EffectChain::RunBiquadsInSeries(EffectChain* const* chains, float* const* const* ch, int count,
                                     int n) {
  if (count <= 0) return false;
  const std::size_t stages = chains[0]->biquads_.size();
  int lanes = 0;
  for (int k = 0; k < count; ++k) {
    if (chains[k]->biquads_.size() != stages) return false;
    lanes += chains[k]->nch_;
  }
  // Only full sets of lanes qualify: four stereo chains make 8 lanes and pass, three make 6 and
  // don't. The upper limit on stages is the room in f.
  if (stages < 2 || stages > Biquad::MOST_IN_SERIES || lanes % LANES != 0) return false;
  Biquad* f[Biquad::MOST_IN_SERIES * LANES * MAX_CH];
  int side[LANES * MAX_CH];
  float* x[LANES * MAX_CH];
  std::vector<Biquad> before;
  // The first chain lends its buffer for the copies of all lanes, so later blocks of the same size
  // need no new allocation.
  std::vector<float>& kept = chains[0]->kept_;
  kept.resize(static_cast<std::size_t>(lanes) * n);
  for (int k = 0, l = 0; k < count; ++k)
    for (int c = 0; c < chains[k]->nch_; ++c, ++l) {
      side[l] = c, x[l] = ch[k][c];
      std::copy(x[l], x[l] + n, kept.begin() + static_cast<std::ptrdiff_t>(l) * n);
    }
  // Saved chain by chain, each with its filters in order; the restore below walks the same way
  // with b.
  for (int k = 0; k < count; ++k)
    before.insert(before.end(), chains[k]->biquads_.begin(), chains[k]->biquads_.end());
  for (int set = 0; set < lanes; set += LANES) {
    // Pointers lie stage by stage: with eight lanes, stage 1 of lane 3 is f[11]. Each set of lanes
    // fills the array anew.
    for (std::size_t j = 0; j < stages; ++j)
      for (int l = 0; l < LANES; ++l) f[j * LANES + l] = FilterOfLane(chains, count, set + l, j);
    Biquad::ProcessSeries(f, side + set, x + set, LANES, static_cast<int>(stages), n);
  }
  bool finite = true;
  for (int l = 0; l < lanes; ++l) finite = AllFinite(x[l], n) && finite;
  if (finite) return true;
  // One bad lane puts all lanes back. Nothing is counted here, as the run stage by stage will do
  // that.
  for (int l = 0; l < lanes; ++l)
    std::copy(kept.begin() + static_cast<std::ptrdiff_t>(l) * n,
              kept.begin() + static_cast<std::ptrdiff_t>(l + 1) * n, x[l]);
  for (int k = 0, b = 0; k < count; ++k)
    for (Biquad& q : chains[k]->biquads_) q = before[b++];
  return false;
}

// Filter j of lane l: lanes count the chains' channels in turn.
Biquad* EffectChain::FilterOfLane(EffectChain* const* chains, int count, int l, std::size_t j) {
  // Takes each chain's channels off l until it falls within one: for chains of 2, 1 and 2
  // channels, lane 3 becomes 1, then 0, which is the third chain. The subtraction must come before
  // ++k, as it needs the chain just passed.
  for (int k = 0; k < count; l -= chains[k]->nch_, ++k)
    if (l < chains[k]->nch_) return &chains[k]->biquads_[j];
  return nullptr;
}

// Compressor stage j of every chain that has one, all side by side.
void EffectChain::RunCompressors(EffectChain* const* chains, float* const* const* ch, int count,
                                 int n) {
  std::size_t stages = 0;
  for (int k = 0; k < count; ++k) stages = std::max(stages, chains[k]->comps_.size());
  for (std::size_t j = 0; j < stages; ++j) {
    Compressor* c[LANES];
    float* const* x[LANES];
    int nch[LANES];
    int lanes = 0;
    for (int k = 0; k < count; ++k) {
      // Here a lane is a whole chain, its channel count passed along in nch. Chains without the
      // stage leave no gap, so lanes can fall behind k.
      if (j >= chains[k]->comps_.size()) continue;
      c[lanes] = &chains[k]->comps_[j];
      x[lanes] = ch[k];
      nch[lanes++] = chains[k]->nch_;
    }
    Compressor::ProcessLanes(c, x, nch, lanes, n);
    for (int k = 0; k < count; ++k) {
      EffectChain& e = *chains[k];
      if (j < e.comps_.size() && !e.Sound(ch[k], n, e.comp_names_[j])) e.comps_[j].Reset();
    }
  }
}

// Look-ahead stage j of every chain that has one (a non-linear compressor
// or a limiter), all side by side.
void EffectChain::RunLookAheads(EffectChain* const* chains, float* const* const* ch, int count,
                                int n) {
  std::size_t stages = 0;
  for (int k = 0; k < count; ++k) stages = std::max(stages, chains[k]->lookahead_.size());
  // Stage j need not be the same effect everywhere: a chain with only a limiter has it at 0,
  // beside another chain's non-linear compressor.
  for (std::size_t j = 0; j < stages; ++j) {
    LookAheadGain* g[LANES];
    float* const* x[LANES];
    int nch[LANES];
    int lanes = 0;
    for (int k = 0; k < count; ++k) {
      if (j >= chains[k]->lookahead_.size()) continue;
      g[lanes] = chains[k]->lookahead_[j].get();
      x[lanes] = ch[k];
      nch[lanes++] = chains[k]->nch_;
    }
    LookAheadGain::ProcessLanes(g, x, nch, lanes, n);
    for (int k = 0; k < count; ++k) {
      EffectChain& e = *chains[k];
      if (j < e.lookahead_.size() && !e.Sound(ch[k], n, e.lookahead_names_[j]))
        e.lookahead_[j]->Reset();
    }
  }
}

void EffectChain::RunGain(float* const* ch, int n) {
  if (gain_ != 1.0f) {
    for (int c = 0; c < nch_; ++c)
      for (int i = 0; i < n; ++i) ch[c][i] *= gain_;
    // The gain keeps no state, so there is nothing to reset and the result is not needed.
    Sound(ch, n, "Effects Gain");
  }
}

bool EffectChain::Sound(float* const* ch, int n, const char* stage) {
  bool finite = true;
  for (int c = 0; c < nch_; ++c) finite = AllFinite(ch[c], n) && finite;
  if (finite) return true;
  for (int c = 0; c < nch_; ++c) ZeroNonFinite(ch[c], n);
  // Counts once per stage and block, however many samples or channels were bad. The name is kept
  // as a bare pointer, which works because the names are string literals.
  if (overflows_++ == 0) first_overflow_ = stage;
  return false;
}

}  // namespace sonbus
