// The strip mapping: which slot each strip loads and stores at each bank,
// the number displays and names, and the strips without a slot.
#include <FL/Fl.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Output.H>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "faders/faders_test_support.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "support/test_support.h"
#include "widgets/meter_ui.h"
#include "widgets/meters.h"

namespace {

struct BankCase {
  int bank;
  int first_channel;  // channel of strip 1
  int submix_slot;    // -1: strip 11 has no slot
  int vca_slot;
};

const BankCase kBanks[] = {
    {1, 1, 128, 136}, {3, 21, 130, 138}, {8, 71, 135, 143},
    {9, 81, -1, -1},  {12, 111, -1, -1}, {13, 121, -1, -1},
};

TEST(StripSlot, MapsEveryStripAtEveryBank) {
  for (const BankCase& c : kBanks) {
    SCOPED_TRACE(c.bank);
    for (int k = 1; k <= 10; ++k) {
      const int channel = c.first_channel + k - 1;
      EXPECT_EQ(StripSlot(c.bank, k), channel <= 127 ? channel : -1);
    }
    EXPECT_EQ(StripSlot(c.bank, 11), c.submix_slot);
    EXPECT_EQ(StripSlot(c.bank, 12), c.vca_slot);
    EXPECT_EQ(StripSlot(c.bank, 13), 0);
  }
  EXPECT_EQ(StripSlot(1, 0), -1);
  EXPECT_EQ(StripSlot(1, 14), -1);
  EXPECT_EQ(StripSlot(0, 1), -1);
  EXPECT_EQ(StripSlot(14, 1), -1);
}

// Bank 13 shows channels 121..127 on strips 1..7: every channel has a strip,
// and no strip reaches past 127 (slot 128 is submix 1).
TEST(StripSlot, EveryChannelHasExactlyOneStrip) {
  std::multiset<int> reached;
  for (int b = 1; b <= NUM_BANKS; ++b)
    for (int k = 1; k <= REGULAR_STRIPS; ++k) reached.insert(StripSlot(b, k));
  for (int c = 1; c <= 127; ++c) EXPECT_EQ(reached.count(c), 1u) << c;
  EXPECT_EQ(reached.count(-1), 3u);  // strips 8..10 of bank 13
  EXPECT_EQ(*reached.rbegin(), 127);
}

TEST(StripSlot, SpinnerValuesStayInTheTables) {
  EXPECT_EQ(BankFromValue(0), 1);
  EXPECT_EQ(BankFromValue(12.9), 12);
  EXPECT_EQ(BankFromValue(13.5), 13);
  EXPECT_EQ(BankFromValue(40), 13);
  EXPECT_EQ(StoredIndexFromValue(1), 0);
  EXPECT_EQ(StoredIndexFromValue(5.7), 4);
  EXPECT_EQ(StoredIndexFromValue(512), 511);
  EXPECT_EQ(StoredIndexFromValue(9999), 511);
  EXPECT_EQ(StoredIndexFromValue(-3), 0);
}

using StripMapping = ProjectTest;

// Gives every slot's cells at stored index 2 values that tell the slot apart.
void MarkSlots() {
  for (int s = 0; s < NUM_SLOTS; ++s) {
    const int c = TimelineCell(s, 2);
    Volume[c] = -static_cast<float>(s);
    Offset[c] = s + 0.5f;
    Ramp[c] = s + 1.0f;
    Shape[c] = s + 2.0f;
    ChanActive[c] = s % 2;
    Pan[s] = static_cast<float>(s % 100);
    SoloArray[s] = s % 3 == 0;
    MuteArray[s] = s % 3 == 1;
    if (s >= 1 && s <= NUM_CHANNELS) std::snprintf(NameBuffer[s], NAME_CELL, "ch %d", s);
  }
}

TEST_F(StripMapping, LoadsTheSlotsOfTheBank) {
  MarkSlots();
  for (const BankCase& c : kBanks) {
    SCOPED_TRACE(c.bank);
    SelectIndexAndBank(3, c.bank);
    for (int k = 1; k <= NUM_STRIPS; ++k) {
      const int s = StripSlot(c.bank, k);
      if (s < 0) continue;
      SCOPED_TRACE(k);
      EXPECT_EQ(Vol(k)->value(), -s);
      EXPECT_FLOAT_EQ(Ofs(k)->value(), s + 0.5);
      EXPECT_EQ(RampField(k)->value(), s + 1);
      EXPECT_EQ(ShapeField(k)->value(), s + 2);
      EXPECT_EQ(Auto(k)->value(), s % 2);
      EXPECT_EQ(PanField(k)->value(), s % 100);
      if (k <= 12) {
        EXPECT_EQ(Solo(k)->value(), s % 3 == 0);
        EXPECT_EQ(Mute(k)->value(), s % 3 == 1);
        EXPECT_STREQ(Name(k)->value(), NameBuffer[s]);
      }
    }
    for (int k = 1; k <= 10; ++k) {
      if (StripSlot(c.bank, k) < 0) continue;
      EXPECT_EQ((*dispStrip[k - 1])->value(), c.first_channel + k - 1);
    }
    EXPECT_EQ(DispNum11->value(), c.bank);
    EXPECT_EQ(DispNum12->value(), c.bank);
    EXPECT_STREQ(name13->value(), "Master");
    if (c.submix_slot < 0) {
      EXPECT_STREQ(name11->value(), "(unavailable)");
      EXPECT_STREQ(name12->value(), "(unavailable)");
    }
  }
}

// The meters show the slots of the bank's strips (none where a strip has
// no slot), and a click on one clears its hold and light alone.
TEST_F(StripMapping, MetersShowTheBanksSlotsAndAClickClearsOne) {
  for (const BankCase& c : kBanks) {
    SCOPED_TRACE(c.bank);
    SelectIndexAndBank(1, c.bank);
    for (int k = 1; k <= NUM_STRIPS; ++k)
      EXPECT_EQ(meterStrip[k - 1]->slot(), StripSlot(c.bank, k));
  }
  SelectIndexAndBank(1, 3);
  MeterTakeMix(21, 2.0, 40);
  MeterTakeMix(22, 1.0, 7);
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  EXPECT_EQ(meterStrip[0]->handle(FL_PUSH), 1);
  EXPECT_EQ(SlotMeters[21].clipped, 0);
  EXPECT_EQ(SlotMeters[22].clipped, 7);
  MeterClearAll();
}

// A strip without a slot is greyed and shows neutral values, never those of
// the slot it showed before; it comes back when its slot does.
TEST_F(StripMapping, StripsWithoutSlotAreGreyedNotLeftShowingAnotherSlot) {
  MarkSlots();
  SelectIndexAndBank(3, 8);
  SelectIndexAndBank(3, 9);
  for (int k : {11, 12}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Vol(k)->value(), 0);
    EXPECT_EQ(PanField(k)->value(), 0);
    EXPECT_EQ(Mute(k)->value(), 0);
    EXPECT_EQ(Auto(k)->value(), 0);
    EXPECT_FALSE(Vol(k)->active());
    EXPECT_FALSE(PanField(k)->active());
    EXPECT_FALSE(Name(k)->active());
    EXPECT_STREQ(Name(k)->value(), "(unavailable)");
  }
  EXPECT_TRUE(Vol(10)->active());

  // Bank 13: channels 121..127 on strips 1..7, strips 8..10 without a slot.
  SelectIndexAndBank(3, 13);
  for (int k = 1; k <= 7; ++k) {
    EXPECT_TRUE(Vol(k)->active()) << k;
    EXPECT_EQ(Vol(k)->value(), -(120 + k)) << k;
    EXPECT_EQ((*dispStrip[k - 1])->value(), 120 + k);
  }
  for (int k = 8; k <= 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(Vol(k)->active());
    EXPECT_FALSE(Mute(k)->active());
    EXPECT_FALSE((*browseStrip[k - 1])->active());
    EXPECT_FALSE((*dispStrip[k - 1])->visible());
    EXPECT_EQ(Vol(k)->value(), 0);
    EXPECT_STREQ(Name(k)->value(), "(unavailable)");
  }
  // A level on a greyed strip reaches no slot (slots 128..130 are submixes).
  const float submix1 = Volume[TimelineCell(SubmixSlot(1), 2)];
  Vol(1)->do_callback();
  EXPECT_EQ(Volume[TimelineCell(SubmixSlot(1), 2)], submix1);

  SelectIndexAndBank(3, 1);
  for (int k = 1; k <= 12; ++k) EXPECT_TRUE(Vol(k)->active()) << k;
  EXPECT_TRUE((*dispStrip[9])->visible());
  EXPECT_EQ(Vol(11)->value(), -128);
  // The VCA strip's solo and mute are stored in no file and mixed by nothing.
  EXPECT_FALSE(Solo(12)->active());
  EXPECT_FALSE(Mute(12)->active());
  EXPECT_TRUE(Mute(11)->active());
}

TEST_F(StripMapping, StoresIntoTheSlotsOfTheBank) {
  for (const BankCase& c : kBanks) {
    SCOPED_TRACE(c.bank);
    ClearInternalArrays();
    SelectIndexAndBank(3, c.bank);
    for (int k = 1; k <= NUM_STRIPS; ++k) {
      Vol(k)->value(-k);
      (*autoStrip[k - 1])->value(1);
      if (k <= 12) Solo(k)->value(1);
    }
    Vol(1)->do_callback();
    Auto(1)->do_callback();
    Solo(1)->do_callback();
    Enter(PanField(5), 40);
    Enter(PanField(11), 41);

    std::set<int> expected;
    for (int k = 1; k <= NUM_STRIPS; ++k) {
      const int s = StripSlot(c.bank, k);
      if (s < 0) continue;
      expected.insert(s);
      EXPECT_EQ(Volume[TimelineCell(s, 2)], -k) << k;
      EXPECT_EQ(ChanActive[TimelineCell(s, 2)], 1) << k;
      if (k <= 12) {
        EXPECT_EQ(SoloArray[s], 1) << k;
      }
    }
    EXPECT_EQ(Pan[c.first_channel + 4], 40);
    if (c.submix_slot >= 0) {
      EXPECT_EQ(Pan[c.submix_slot], 41);
    }
    // Nothing else was touched: no other slot, no other index.
    for (int s = 0; s < NUM_SLOTS; ++s) {
      if (expected.count(s) == 0) {
        EXPECT_EQ(ChanActive[TimelineCell(s, 2)], 0) << s;
        EXPECT_EQ(SoloArray[s], 0) << s;
      }
      if (s != c.first_channel + 4 && s != c.submix_slot) {
        EXPECT_EQ(Pan[s], 0) << s;
      }
      EXPECT_EQ(ChanActive[TimelineCell(s, 1)], 0) << s;
      EXPECT_EQ(ChanActive[TimelineCell(s, 3)], 0) << s;
    }
    EXPECT_EQ(SoloArray[0], 0);  // the master strip has no solo
  }
}

TEST_F(StripMapping, NamesAreStoredForTheBankOnly) {
  for (const BankCase& c : kBanks) {
    SCOPED_TRACE(c.bank);
    ClearInternalArrays();
    SelectIndexAndBank(1, c.bank);
    for (int k = 1; k <= 12; ++k) Name(k)->value(("n" + std::to_string(k)).c_str());
    Name(4)->do_callback();
    for (int k = 1; k <= 10; ++k) {
      if (StripSlot(c.bank, k) < 0) continue;
      EXPECT_EQ(std::string(NameBuffer[c.first_channel + k - 1]), "n" + std::to_string(k));
    }
    if (c.submix_slot >= 0) {
      EXPECT_STREQ(NameBuffer[c.submix_slot], "n11");
      EXPECT_STREQ(NameBuffer[c.vca_slot], "n12");
    }
    // Typed into an unavailable field: no slot takes it.
    for (int n = 1; n <= NUM_GROUPS; ++n) {
      if (SubmixSlot(n) != c.submix_slot) {
        EXPECT_EQ(std::string(NameBuffer[SubmixSlot(n)]), "Submix " + std::to_string(n));
      }
      if (VcaSlot(n) != c.vca_slot) {
        EXPECT_EQ(std::string(NameBuffer[VcaSlot(n)]), "VCA " + std::to_string(n));
      }
    }
    if (c.bank != 13) {
      for (int ch = 121; ch <= 127; ++ch) EXPECT_STREQ(NameBuffer[ch], "");
    }
    EXPECT_STREQ(NameBuffer[0], "Master");
  }
}

// A typed name that fits its cell is stored as typed and leaves the status
// line alone; one past it is cut between whole UTF-8 characters, the cut is
// said on the status line, and the field shows what was stored.
TEST_F(StripMapping, NameIsStoredAsTypedAndACutIsSaid) {
  const std::string e = "\xc3\xa9";  // "é", two bytes
  struct Case {
    int strip;
    int slot;
    std::string typed;
    std::string stored;
    const char* status;  // nullptr: left alone
  };
  const std::string fits = std::string(125, 'a') + e;  // 127 bytes
  const std::string past = std::string(126, 'a') + e;  // 128: the "é" goes
  const Case cases[] = {
      {3, 3, fits, fits, nullptr},
      {3, 3, past, std::string(126, 'a'),
       "The name of track 3 was longer than 127 characters and was cut"},
      {11, SubmixSlot(1), fits, fits, nullptr},
      {11, SubmixSlot(1), past, std::string(126, 'a'),
       "The name of submix 1 was longer than 127 characters and was cut"},
      {12, VcaSlot(1), fits, fits, nullptr},
      {12, VcaSlot(1), "100% " + std::string(200, 'x'), "100% " + std::string(122, 'x'),
       "The name of VCA 1 was longer than 127 characters and was cut"},
  };
  SelectIndexAndBank(1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.size());
    ReportStatus("Read 9 bytes from faders.txt");
    TypeText(Name(c.strip), c.typed.c_str());
    EXPECT_EQ(std::string(NameBuffer[c.slot]), c.stored);
    EXPECT_EQ(std::string(Name(c.strip)->value()), c.stored);
    EXPECT_EQ(StatusLine(), c.status ? c.status : "Read 9 bytes from faders.txt");
  }
}

using FileNaming = ProjectTest;

// The chooser itself needs a display; its pick reaches the project through
// NameChannelFromPick, which Set_File calls with the chooser's value.
TEST_F(FileNaming, APickedPathTooLongForTheNameIsCutAndSaid) {
  const std::string path = dir_ + "/" + std::string(200, 'p') + ".wav";
  SelectIndexAndBank(1, 1);
  BrowseNumber = 2;
  NameChannelFromPick(path.c_str());
  EXPECT_EQ(std::string(NameBuffer[2]), path.substr(0, 127));
  EXPECT_EQ(StatusLine(), "The name of track 2 was longer than 127 characters and was cut");
}

TEST_F(FileNaming, PickedPathNamesTheChannelOfTheBankAtPickTime) {
  const std::string path = dir_ + "/take_04.wav";
  SelectIndexAndBank(1, 2);
  BrowseNumber = 4;  // as ChooseFile(4) leaves it
  NameChannelFromPick(path.c_str());
  EXPECT_EQ(std::string(NameBuffer[14]), path);
  EXPECT_EQ(std::string(Name(4)->value()), path);

  // The bank counts when the pick arrives.
  SelectIndexAndBank(1, 12);
  NameChannelFromPick(path.c_str());
  EXPECT_EQ(std::string(NameBuffer[114]), path);
  // At bank 13 strip 4 is channel 124; strip 9 has no channel.
  SelectIndexAndBank(1, 13);
  NameChannelFromPick(path.c_str());
  EXPECT_EQ(std::string(NameBuffer[124]), path);
  BrowseNumber = 9;
  NameChannelFromPick("/y.wav");
  for (int s = 0; s < NUM_SLOTS; ++s) EXPECT_NE(std::string(NameBuffer[s]), "/y.wav") << s;
}

TEST_F(FileNaming, NothingIsNamedWithoutAFileOrARegularStrip) {
  SelectIndexAndBank(1, 2);
  BrowseNumber = 4;
  NameChannelFromPick(nullptr);
  NameChannelFromPick("");
  EXPECT_STREQ(NameBuffer[14], "");
  // A number left by another kind of chooser names nothing.
  for (int n : {0, 11, 12, 13, 200}) {
    BrowseNumber = n;
    NameChannelFromPick("/x.wav");
  }
  for (int s = 0; s < NUM_SLOTS; ++s) EXPECT_NE(std::string(NameBuffer[s]), "/x.wav") << s;

  // A click on a folder while browsing names nothing.
  BrowseNumber = 4;
  NameChannelFromPick(dir_.c_str());
  NameChannelFromPick((dir_ + "/").c_str());
  EXPECT_STREQ(NameBuffer[14], "");
}

TEST_F(FileNaming, LongPathIsCutTo127) {
  const std::string path = "/" + std::string(300, 'd') + "/f.wav";
  SelectIndexAndBank(1, 12);
  BrowseNumber = 10;
  NameChannelFromPick(path.c_str());
  EXPECT_EQ(std::string(NameBuffer[120]), path.substr(0, 127));
}

}  // namespace
