/*
 * Makes random projects and random user actions for tests, and turns the project's global tables
 * into bytes that can be compared. MakeRandomProject writes straight into the model's tables,
 * while RandomAction works through widgets and commands, so that callbacks run as they would for a
 * user. ProjectBytes copies the tables into one flat snapshot, and DifferenceFrom and
 * FirstDifference compare two snapshots by offset. Random choices come from the caller's
 * generator, so adding, dropping or moving one draw changes what the later draws pick.
 */
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>

#include <cmath>
#include <cstring>
#include <string>

#include "app/commands.h"
#include "document/document.h"
#include "effects/effects.h"
#include "effects/effects_ui.h"
#include "faders/faders_test_support.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "settings/settings.h"
#include "settings/settings_ui.h"
#include "support/project_actions.h"

namespace {

// T is deduced as the whole array type, so sizeof covers the full table; a pointer passed here
// would have only its address copied. The copy is bitwise, so 0.0 and -0.0 count as different.
template <typename T>
void Append(Bytes& out, const T& table) {
  const auto* p = reinterpret_cast<const unsigned char*>(&table);
  out.insert(out.end(), p, p + sizeof table);
}

// Both ends can be drawn, and lo must not exceed hi.
int Pick(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Draws a whole number of tenths: Tenths(rng, -144, 12) picks from -1440 to 120, and a pick of -65
// gives -6.5.
double Tenths(std::mt19937& rng, int lo, int hi) { return Pick(rng, lo * 10, hi * 10) / 10.0; }

// Texts that names and cues meet: empty, plain, with blanks, UTF-8, and
// longer than every cell.
std::string Word(std::mt19937& rng) {
  static const char* const kWords[] = {"",        "Kick",   "Snare top", "Gesang für Hö",
                                       "Bass DI", "Chorus", "x"};
  // 0 to 6 index the seven entries of kWords and 7 stands for the long text, so a new word means
  // raising both sevens.
  const int n = Pick(rng, 0, 7);
  if (n == 7) return std::string(static_cast<std::size_t>(Pick(rng, 60, 300)), 'w');
  return kWords[n];
}

// Each entry points at a table's first row, so block[slot][e] writes into the model's table
// itself.
float (*const kBlocks[])[EFFECT_ROW] = {Pcomp,  Prms,    Pnlc, Plim, Plshelf, Pband1,
                                        Pband2, Phshelf, Php,  Pfxg, Prev,    Ptrev};

// Holds the addresses of the widget pointers, not the widgets. They are followed only when an
// action runs, so the windows can be built after this table is initialised.
Fl_Value_Slider** const kEffectSliders[] = {
    &comp1,   &comp2,   &comp3,   &comp4,   &rms1,    &rms2,     &rms3,
    &rms4,    &nlc1,    &nlc2,    &nlc3,    &lim1,    &lshelf1,  &lshelf2,
    &lshelf3, &band1_1, &band1_2, &band1_3, &band2_1, &band2_2,  &band2_3,
    &hshelf1, &hshelf2, &hshelf3, &hpass1,  &fxg1,    &rev_send, &trev_send};
Fl_Button** const kEffectToggles[] = {&comp0,   &rms0,    &nlc0,   &lim0, &lshelf0,   &band1_0,
                                      &band2_0, &hshelf0, &hpass0, &fxg0, &rev_state, &trev_state};
Fl_Value_Slider** const kReverbSliders[] = {
    &Rev_HP1, &Rev_LP1,  &rev_width, &rev_positionX, &rev_positionY, &rev_positionZ,
    &rev_rtn, &rev_size, &trev_rtn,  &trev_size,     &trev_taps};
Fl_Value_Input** const kPrefsNumbers[] = {
    &Preview_Min, &Preview_Sec, &Preview_Msec, &Preview_Length, &Xin_Min, &Xin_Sec, &Xin_Msec,
    &Xout_Min,    &Xout_Sec,    &Xout_Msec,    &head,           &tail,    &panlaw};
Fl_Input** const kPrefsTexts[] = {&PathDisplay, &LaunchDisplay, &WavDirDisplay, &MixDirDisplay};

// A slider let go somewhere in its range, as a drag leaves it.
void MoveSlider(std::mt19937& rng, Fl_Value_Slider* s) {
  const double lo = s->minimum(), hi = s->maximum();
  // Takes a whole percentage of the range, then snaps it to the slider's step: on a range of -20
  // to 0, a draw of 25 gives -15 before the snap.
  s->value(s->round(lo + (hi - lo) * Pick(rng, 0, 100) / 100.0));
  s->do_callback();
}

void Click(Fl_Button* b) {
  b->value(!b->value());
  // Setting value() does not run the callback, so it is called by hand once the new state is in
  // place.
  b->do_callback();
}

}  // namespace

Bytes ProjectBytes() {
  Bytes b;
  ProjectBytes(b);
  return b;
}

// Clearing keeps the capacity, so a caller that passes the same vector again avoids a new
// allocation. The order of the appends fixes each table's offset, which is what makes two
// snapshots comparable; a table that is not appended here is invisible to the comparisons.
void ProjectBytes(Bytes& b) {
  b.clear();
  b.reserve(1 << 21);
  Append(b, Volume), Append(b, Ramp), Append(b, Shape), Append(b, Offset);
  Append(b, ChanActive);
  Append(b, PanPoint), Append(b, PanRamp), Append(b, PanShape), Append(b, PanOffset);
  Append(b, PanActive);
  Append(b, Send1Level), Append(b, Send1Ramp), Append(b, Send1Shape), Append(b, Send1Offset);
  Append(b, Send1Active);
  Append(b, Send2Level), Append(b, Send2Ramp), Append(b, Send2Shape), Append(b, Send2Offset);
  Append(b, Send2Active);
  Append(b, IndexMin), Append(b, IndexSec), Append(b, IndexMsec);
  Append(b, IndexActiveArray), Append(b, CueNameBuffer);
  Append(b, Pan), Append(b, SoloArray), Append(b, MuteArray), Append(b, NameBuffer);
  Append(b, Pcomp), Append(b, Prms), Append(b, Pnlc), Append(b, Plim);
  Append(b, Plshelf), Append(b, Pband1), Append(b, Pband2), Append(b, Phshelf);
  Append(b, Php), Append(b, Pfxg), Append(b, Prev), Append(b, Ptrev);
  Append(b, Prtn), Append(b, Ptrtn), Append(b, Prhp), Append(b, Prlp);
  Append(b, Prev_width), Append(b, Prev_position);
  Append(b, SubAsn), Append(b, SubOn), Append(b, VcaAsn), Append(b, VcaOn);
  Append(b, MixName), Append(b, Path), Append(b, WavDirName), Append(b, MixDirName);
  Append(b, LaunchCommand), Append(b, PreviewOn), Append(b, PreviewArray);
  Append(b, XinArray), Append(b, XoutArray), Append(b, HeadTailArray);
  Append(b, OutbitsStore), Append(b, PanlawStore), Append(b, DitherBits);
  Append(b, monoOn), Append(b, PlayMode), Append(b, DeviceName), Append(b, color);
  Append(b, LoudnessOn), Append(b, LoudnessTarget), Append(b, TruePeakCeiling);
  Append(b, StemsOn), Append(b, DualMonoOn), Append(b, OutputFormat);
  Append(b, GainOnlyOn), Append(b, StemSource), Append(b, DitherShape);
}

// Lists the offset and new value of each byte that differs. The loop runs to the end of now and
// reads base at the same offsets, so base must be at least as long.
SparseBytes DifferenceFrom(const Bytes& base, const Bytes& now) {
  SparseBytes d;
  constexpr std::size_t kBlock = 4096;
  for (std::size_t at = 0; at < now.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, now.size() - at);
    // Equal blocks are skipped whole, so the byte loop runs only where something changed. The last
    // block may be short: with 10000 bytes it starts at 8192 and n is 1808.
    if (std::memcmp(base.data() + at, now.data() + at, n) == 0) continue;
    for (std::size_t i = at; i < at + n; ++i)
      if (base[i] != now[i]) d.emplace_back(static_cast<std::uint32_t>(i), now[i]);
  }
  return d;
}

// Equal inputs give their common size, and if one is a prefix of the other the result is the
// shorter size: {1, 2, 3} against {1, 2} gives 2.
std::size_t FirstDifference(const Bytes& a, const Bytes& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

void MakeRandomProject(std::mt19937& rng) {
  ClearInternalArrays();
  for (int k = 0; k < 24; ++k) {
    // Three in four indices are active, since only a draw of 0 gives 0.
    IndexActiveArray[k] = Pick(rng, 0, 3) ? 1 : 0;
    // Index k lies between k:00 and k:59, so the times rise with the index whatever seconds are
    // drawn.
    IndexMin[k] = static_cast<float>(k);
    IndexSec[k] = static_cast<float>(Tenths(rng, 0, 59));
    if (Pick(rng, 0, 3) == 0) CopyToCell(CueNameBuffer[k], Word(rng).c_str());
  }
  // The same cell can be drawn twice, and then the later values stay. About half the cells written
  // are inactive but still hold values.
  for (int n = 0; n < 400; ++n) {
    const int cell = TimelineCell(Pick(rng, 0, NUM_SLOTS - 1), Pick(rng, 0, 23));
    ChanActive[cell] = Pick(rng, 0, 1);
    Volume[cell] = static_cast<float>(Tenths(rng, -144, 12));
    Offset[cell] = static_cast<float>(Tenths(rng, -5, 5));
    Ramp[cell] = static_cast<float>(Tenths(rng, 0, 10));
    // Gives 0.125 to 8 in eighths, which a float holds exactly; 0 is left out because the shape
    // field refuses it.
    Shape[cell] = static_cast<float>(Pick(rng, 1, 64)) / 8;
  }
  // pan and send points on channels and submixes
  for (int n = 0; n < 120; ++n) {
    const PointParam kind = POINT_PARAMS[Pick(rng, 1, 3)];
    const PointTables t = TablesOf(kind);
    // Slot 0 and the slots past the last submix get no pan or send points.
    const int cell = TimelineCell(Pick(rng, 1, SubmixSlot(NUM_GROUPS)), Pick(rng, 0, 23));
    t.active[cell] = Pick(rng, 0, 1);
    t.value[cell] =
        static_cast<float>(kind == PointParam::Pan ? Pick(rng, -100, 100) : Tenths(rng, -40, 0));
    t.ramp[cell] = static_cast<float>(Tenths(rng, 0, 10));
  }
  for (int s = 0; s < NUM_SLOTS; ++s) {
    if (Pick(rng, 0, 3) == 0) Pan[s] = static_cast<float>(Pick(rng, -100, 100));
    if (s >= 1 && s <= 60 && Pick(rng, 0, 2) == 0) CopyToCell(NameBuffer[s], Word(rng).c_str());
    if (Pick(rng, 0, 9) == 0) MuteArray[s] = 1;
    if (Pick(rng, 0, 9) == 0) SoloArray[s] = 1;
  }
  for (float(*block)[EFFECT_ROW] : kBlocks)
    for (int s = 0; s <= SubmixSlot(NUM_GROUPS); ++s)
      if (Pick(rng, 0, 7) == 0) {
        // Element 0 of a row is the effect's on switch and element 1 its first parameter; the rest
        // keep their cleared values.
        block[s][0] = 1;
        block[s][1] = static_cast<float>(Tenths(rng, -12, 0));
      }
  for (int c = 0; c < NUM_CHANNELS; ++c) {
    // Rows here count channels from 0, while slots count them from 1, so row c belongs to slot c +
    // 1.
    if (Pick(rng, 0, 5) == 0) SubAsn[c][Pick(rng, 0, 7)] = 1;
    if (Pick(rng, 0, 5) == 0) VcaAsn[c][Pick(rng, 0, 7)] = 1;
  }
  // Must follow the loop above, because the in-use flags depend on the finished routing.
  RecomputeInUse(SubAsn, SubOn);
  RecomputeInUse(VcaAsn, VcaOn);
  Prev_width = static_cast<float>(Pick(rng, 0, 100));
  Prtn[0] = static_cast<float>(Tenths(rng, -24, 0));
  CopyToCell(MixName, ("Mix " + Word(rng)).c_str());
  DitherBits = Pick(rng, 0, 8);
  PanlawStore = static_cast<float>(Tenths(rng, 0, 6));
  CopyToCell(Path, Pick(rng, 0, 1) ? "/opt/sonbus/" : "");
}

// Performs one action chosen from 22. The windows must be built first, since the widget pointers
// are followed without a check. The strip is drawn on each call, even for actions that do not use
// it.
void RandomAction(std::mt19937& rng) {
  const int strip = Pick(rng, 1, NUM_STRIPS);
  switch (Pick(rng, 0, 21)) {
    case 0:  // a few indices and every bank, so that edits meet again
      SelectIndexAndBank(Pick(rng, 1, 12), Pick(rng, 1, NUM_BANKS));
      break;
    case 1:
      Enter(Vol(strip), Tenths(rng, -144, 12));
      break;
    case 2:
      Enter(Ofs(strip), Tenths(rng, -10, 10));
      break;
    case 3:  // a negative ramp is refused
      Enter(RampField(strip), Tenths(rng, -2, 10));
      break;
    case 4:  // so is a shape of 0
      // Steps of an eighth from 0 to 8, so one draw in 65 is the refused 0.
      Enter(ShapeField(strip), Pick(rng, 0, 64) / 8.0);
      break;
    case 5:  // and a pan past 100
      // 40 of the 241 possible values lie outside -100 to 100.
      Enter(PanField(strip), Pick(rng, -120, 120));
      break;
    case 6:
      Toggle(Auto(strip), Pick(rng, 0, 1));
      break;
    case 7:
      Toggle(Pick(rng, 0, 1) ? Solo(Pick(rng, 1, 12)) : Mute(Pick(rng, 1, 12)), Pick(rng, 0, 1));
      break;
    case 8:
      TypeText(Name(Pick(rng, 1, 12)), Word(rng).c_str());
      break;
    case 9:
      Toggle(IndexActive, Pick(rng, 0, 1));
      break;
    case 10: {
      Fl_Value_Input* const time[] = {GuiMin, GuiSec, GuiMsec};
      Enter(time[Pick(rng, 0, 2)], Tenths(rng, 0, 59));
      break;
    }
    case 11:
      TypeText(Pick(rng, 0, 1) ? CueName : MixNameInput, Word(rng).c_str());
      break;
    case 12: {
      void (*const commands[])() = {InsertIndex, RemoveIndex, Propagate};
      commands[Pick(rng, 0, 2)]();
      break;
    }
    case 13:  // the Effects window's channel
      if (Pick(rng, 0, 3) == 0) {
        Click(SelectMasterChannel);
      } else {
        // Click flips the button, so clicking it while lit would switch it off.
        if (!SelectRegularChannel->value()) Click(SelectRegularChannel);
        Enter(RegularNum, Pick(rng, 1, 110));
      }
      break;
    case 14:
      MoveSlider(rng, *kEffectSliders[Pick(rng, 0, std::size(kEffectSliders) - 1)]);
      break;
    case 15:
      Click(*kEffectToggles[Pick(rng, 0, std::size(kEffectToggles) - 1)]);
      break;
    case 16:
      if (Pick(rng, 0, 3) == 0)
        Click(Pick(rng, 0, 1) ? Rev_HP0 : Rev_LP0);
      else
        MoveSlider(rng, *kReverbSliders[Pick(rng, 0, std::size(kReverbSliders) - 1)]);
      break;
    case 17: {  // a matrix click, now and then on another page
      const bool sub = Pick(rng, 0, 1);
      Fl_Spinner* bank = sub ? SubBank : VcaBank;
      // The page changes before the click, so the click meets the buttons as the new page has set
      // them.
      if (Pick(rng, 0, 2) == 0) Enter(bank, Pick(rng, 1, 3));
      Click(*(sub ? SubButtons : VcaButtons)[Pick(rng, 0, 4)][Pick(rng, 0, 7)]);
      break;
    }
    case 18: {
      switch (Pick(rng, 0, 5)) {
        case 0:
          Enter(*kPrefsNumbers[Pick(rng, 0, std::size(kPrefsNumbers) - 1)], Tenths(rng, 0, 6));
          break;
        case 1:
          // 3 is the last index of kPrefsTexts and must grow with that table.
          TypeText(*kPrefsTexts[Pick(rng, 0, 3)], Word(rng).c_str());
          break;
        case 2:
          Click(Pick(rng, 0, 1) ? PreOn : PreOff);
          break;
        case 3:
          Click(Pick(rng, 0, 1) ? outbits16button : outbits24button);
          break;
        case 4:
          Enter(dither, Pick(rng, 0, 8));
          break;
        default:
          Enter(bgcolor, Pick(rng, 0, 255));
          break;
      }
      break;
    }
    case 19: {
      void (*const recalls[])() = {RecallAll, StageReadFromFile, ReadTracksFile,
                                   ReadPreferencesFile};
      recalls[Pick(rng, 0, 3)]();
      break;
    }
    case 21:  // a strip's pan point, or a send point of the Effects window's slot
      if (Pick(rng, 0, 2) == 0)
        Click(Pick(rng, 0, 1) ? rev_point : trev_point);
      else
        Toggle(panPointStrip[strip - 1], Pick(rng, 0, 1));
      break;
    // Only a draw of 20 gets here, as the other values have their own case.
    default:
      Click(monobutton);
      break;
  }
}
