// The catalogue of the project's data against model.h: every table and
// setting declared there has entries, and only it; the entries of a table
// cover it once, no two entries share memory; the undo names fit each
// entry; and each file's reset gives its entries their defaults and leaves
// every other entry alone.
#include "model/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/effect_params.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

// What model.h declares that is the program's state, not the project's:
// never stored, never undone.
const std::set<std::string> kOutsideTheProject = {
    "CNL",           // the slot the Effects window shows
    "tbuffer",       // the status text
    "BrowseNumber",  // the field the next chooser pick goes to
    "RecallWarning"  // the warnings of the last recall
};

// The names of every object model.h declares extern, however it is written:
// a type of several words ("unsigned int"), a template, several names in
// one declaration ("extern float A[2], B;"), a pointer to a function.
std::vector<std::string> DeclaredInModel() {
  std::ifstream in(std::string(FADERWERK_SOURCE) + "/model/model.h");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::regex declaration(R"(^\s*extern\s+([^;"]*);)", std::regex::multiline);
  // What a declarator holds besides its name: the bounds of an array, an
  // initialiser, template arguments (whose commas are not the list's).
  const std::regex noise(R"(\[[^\]]*\]|=[^,]*|<[^<>]*>)");
  const std::regex last_name(R"(([A-Za-z_]\w*)\W*$)");
  const std::regex function_pointer(R"(\(\s*\*\s*([A-Za-z_]\w*)\s*\))");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(all.begin(), all.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    std::string list = (*it)[1];
    for (std::string before; before != list;) {
      before = list;
      list = std::regex_replace(list, noise, "");
    }
    std::stringstream parts(list);
    std::smatch m;
    for (std::string part; std::getline(parts, part, ',');) {
      if (std::regex_search(part, m, function_pointer) ||
          (part.find('(') == std::string::npos && std::regex_search(part, m, last_name)))
        names.push_back(m[1]);
      else
        ADD_FAILURE() << "a declaration of model.h the test cannot read: extern " << (*it)[1];
    }
  }
  return names;
}

TEST(Catalogue, HoldsEveryTableAndSettingThatModelDeclares) {
  const std::vector<std::string> declared = DeclaredInModel();
  ASSERT_FALSE(declared.empty()) << "model.h was not read";
  std::set<std::string> in_catalogue;
  for (const CatalogueEntry& e : ProjectCatalogue()) in_catalogue.insert(e.where.name);
  std::set<std::string> seen;
  for (const std::string& name : declared) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(seen.insert(name).second) << "declared twice";
    const bool outside = kOutsideTheProject.count(name) > 0;
    EXPECT_NE(in_catalogue.count(name) > 0, outside)
        << (outside ? "listed as outside the project, yet in the catalogue"
                    : "declared in model.h, missing from the catalogue");
  }
  for (const std::string& name : in_catalogue)
    EXPECT_EQ(seen.count(name), 1u) << name << " is in the catalogue, not declared in model.h";
  for (const std::string& name : kOutsideTheProject)
    EXPECT_EQ(seen.count(name), 1u) << name << " is no longer declared in model.h";
}

TEST(Catalogue, EntriesOfATableCoverItOnceAndNoTwoEntriesOverlap) {
  std::map<std::string, std::vector<const CatalogueEntry*>> tables;
  std::vector<const CatalogueEntry*> by_address;
  for (const CatalogueEntry& e : ProjectCatalogue()) {
    tables[e.where.name].push_back(&e);
    by_address.push_back(&e);
  }
  for (auto& [name, parts] : tables) {
    SCOPED_TRACE(name);
    std::sort(parts.begin(), parts.end(), [](const CatalogueEntry* a, const CatalogueEntry* b) {
      return a->where.first < b->where.first;
    });
    std::size_t next = 0;  // the element the next part must start at
    for (const CatalogueEntry* e : parts) {
      EXPECT_EQ(e->where.table, parts[0]->where.table);
      EXPECT_EQ(e->where.first, next) << "a gap or an overlap (listed twice?)";
      next = e->where.first + e->where.count;
    }
    EXPECT_EQ(next * parts[0]->where.element, parts[0]->where.table_bytes)
        << "the entries do not cover the whole table";
  }
  std::sort(by_address.begin(), by_address.end(),
            [](const CatalogueEntry* a, const CatalogueEntry* b) { return a->Data() < b->Data(); });
  for (std::size_t i = 1; i < by_address.size(); ++i)
    EXPECT_LE(by_address[i - 1]->Data() + by_address[i - 1]->Bytes(), by_address[i]->Data())
        << by_address[i - 1]->where.name << " overlaps " << by_address[i]->where.name;
}

std::size_t NamesIn(const char* const* names) {
  std::size_t n = 0;
  while (names != nullptr && names[n] != nullptr) ++n;
  return n;
}

// The history names element u of an entry by its kind (see UndoKind): the
// entry must have as many elements as its kind counts on, and a name for
// each.
TEST(Catalogue, EveryEntryHasTheNamesAndShapeItsUndoKindNeeds) {
  for (const CatalogueEntry& e : ProjectCatalogue()) {
    const Location& w = e.where;
    SCOPED_TRACE(std::string(w.name) + " from " + std::to_string(w.first));
    if (w.type != CellType::Text) {
      EXPECT_EQ(w.element, w.type == CellType::Float ? sizeof(float) : sizeof(int));
    }
    // An effect block's steps are named by the effect table.
    const EffectBlock* effect = FindEffectBlock(static_cast<const float(*)[EFFECT_ROW]>(w.table));
    EXPECT_TRUE(e.what != nullptr || NamesIn(e.elements) > 0 ||
                (e.undo == UndoKind::Effect && effect != nullptr))
        << "no name for undo steps";
    switch (e.undo) {
      case UndoKind::Timeline:
        EXPECT_EQ(w.count, std::size_t{TIMELINE_SIZE});
        break;
      case UndoKind::Index:
        EXPECT_EQ(w.count, std::size_t{NUM_INDICES});
        break;
      case UndoKind::Slot:
        EXPECT_LE(w.first + w.count, std::size_t{NUM_SLOTS});
        break;
      case UndoKind::Effect:
        EXPECT_EQ(w.count, std::size_t{NUM_SLOTS * EFFECT_ROW});
        EXPECT_NE(effect, nullptr) << "not in the effect table";
        break;
      case UndoKind::Routing:
        EXPECT_EQ(w.count, std::size_t{(NUM_CHANNELS + 1) * NUM_GROUPS});
        break;
      case UndoKind::InUse:
        EXPECT_EQ(w.count, std::size_t{NUM_GROUPS});
        break;
      case UndoKind::Global:
        // Without element names the entry is one value, named by what.
        EXPECT_EQ(e.elements != nullptr ? NamesIn(e.elements) : 1u, w.count);
        break;
    }
    // What no file stores goes with the mix document.
    EXPECT_TRUE(!(e.flags & kInNoFile) || e.file == ProjectFile::Faders);
  }
}

using CatalogueResets = ProjectTest;

std::vector<unsigned char> BytesOf(const CatalogueEntry& e) {
  return std::vector<unsigned char>(e.Data(), e.Data() + e.Bytes());
}

// An entry as its default gives it: a setting's text keeps what stood after
// it in the cell, so only the text counts there.
bool AtDefault(const CatalogueEntry& e, const std::vector<unsigned char>& defaults) {
  if (e.initial.kind != DefaultKind::Text) return BytesOf(e) == defaults;
  for (std::size_t i = 0; i < e.where.count; ++i) {
    const std::size_t at = i * e.where.element;
    if (std::strcmp(reinterpret_cast<const char*>(e.Data() + at),
                    reinterpret_cast<const char*>(defaults.data() + at)) != 0)
      return false;
  }
  return true;
}

constexpr unsigned char kGarbage = 0xA5;

void FillWithGarbage() {
  for (const CatalogueEntry& e : ProjectCatalogue()) std::memset(e.Data(), kGarbage, e.Bytes());
}

bool IsGarbage(const CatalogueEntry& e) {
  return BytesOf(e) == std::vector<unsigned char>(e.Bytes(), kGarbage);
}

TEST_F(CatalogueResets, EachResetGivesItsEntriesTheirDefaultsAndLeavesTheRest) {
  ClearInternalArrays();
  color = kDefaultColor;
  std::vector<std::vector<unsigned char>> defaults;
  for (const CatalogueEntry& e : ProjectCatalogue()) defaults.push_back(BytesOf(e));

  struct ResetCase {
    const char* name;
    void (*reset)();
    bool (*resets)(const CatalogueEntry&);
  };
  const ResetCase cases[] = {
      {"ResetMixDocumentTables", ResetMixDocumentTables,
       [](const CatalogueEntry& e) { return e.file == ProjectFile::Faders; }},
      {"ResetTrackTables", ResetTrackTables,
       [](const CatalogueEntry& e) { return e.file == ProjectFile::Tracks; }},
      {"ResetRenderSettings", ResetRenderSettings,
       [](const CatalogueEntry& e) { return e.file == ProjectFile::Prefs; }},
      {"ClearInternalArrays", ClearInternalArrays,
       [](const CatalogueEntry& e) { return !(e.flags & kKeptByClear); }},
  };
  for (const ResetCase& c : cases) {
    FillWithGarbage();
    c.reset();
    std::size_t i = 0;
    for (const CatalogueEntry& e : ProjectCatalogue()) {
      SCOPED_TRACE(std::string(c.name) + ": " + e.where.name + " from " +
                   std::to_string(e.where.first));
      if (c.resets(e))
        EXPECT_TRUE(AtDefault(e, defaults[i])) << "not reset to its default";
      else
        EXPECT_TRUE(IsGarbage(e)) << "reset by another file's reset";
      ++i;
    }
  }
  ClearInternalArrays();
  color = kDefaultColor;
}

}  // namespace
