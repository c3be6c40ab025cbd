// The opening screen and the catalogue of savefiles, byte for byte, and the
// order in which the catalogue lists them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/console.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

// The UTF-8 form of the catalogue's rule character.
const std::string kRule = "\u2500";

// The rule character takes three bytes in UTF-8, so the fill constructor of std::string, which
// repeats a single char, cannot draw the rule.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::string kCatalogueHeader =
    "   Savefilename          Your name of the mission        Money\n" +
    Repeat(kRule, 15) + "     " + Repeat(kRule, 33) + "    " +
    Repeat(kRule, 6) + "\n";

class CatalogueTest : public ScratchDirTest {
 protected:
  // Calls ListSavefiles itself, not the tool, so the output can be compared whole, with no opening
  // screen or prompt to cut away.
  std::string Catalogue() { return RunInChild(ListSavefiles, "").output; }
};

TEST_F(CatalogueTest, WithoutSavefilesItIsTheHeaderAndAnEmptyLine) {
  WriteFile("army3-1.txt", "[MERCA");
  WriteFile("savegame", "no extension");
  EXPECT_EQ(Catalogue(), kCatalogueHeader + "\n");
}

// A row is the name set right in 15 characters, an arrow, the mission in 32 and the money set
// right in 10: here 5 + 10, 13 + 19 and 6 + 4.
TEST_F(CatalogueTest, ARowShowsTheNameMissionAndMoneyInTheirFields) {
  WriteFile("savegame.3", SaveWith("Siege of Kell", 1234));
  EXPECT_EQ(Catalogue(), kCatalogueHeader +
                             "     savegame.3 ->  Siege of Kell" +
                             std::string(19, ' ') + "      1234\n\n");
}

// The field is 32 characters, not bytes: a glyph may take three bytes in UTF-8 and still counts as
// one. The third name has 9 characters, so 23 blanks follow; the second fills the field and leaves
// no room for a closing zero.
TEST_F(CatalogueTest, MissionNamesAreShownAsThirtyTwoCharacters) {
  struct Case {
    std::string mission;
    std::string shown;
  };
  const Case cases[] = {
      {"zero padded", "zero padded" + std::string(21, ' ')},
      {std::string(32, 'n'), std::string(32, 'n')},
      {"a\tb\x01\x1b[2J\xC4",
       "a\u25CBb\u263A\u2190[2J\u2500" + std::string(23, ' ')},
  };
  for (const Case& c : cases) {
    WriteFile("savegame.1", SaveWith(c.mission, 7));
    EXPECT_EQ(Catalogue(), kCatalogueHeader + "     savegame.1 ->  " + c.shown +
                               "         7\n\n")
        << c.mission;
  }
}

// Read as a signed word, 65535 would show as -1 and 0x8000 as -32768. The 33 blanks are the one
// that ends the arrow's gap and an empty mission of 32.
TEST_F(CatalogueTest, MoneyIsAnUnsignedWordInAFieldOfTen) {
  WriteFile("savegame.1", SaveWith("", 0));
  WriteFile("savegame.2", SaveWith("", 65535));
  WriteFile("savegame.3", SaveWith("", 0x8000));
  const std::string mission = std::string(33, ' ');
  EXPECT_EQ(Catalogue(), kCatalogueHeader + "     savegame.1 -> " + mission +
                             "         0\n" + "     savegame.2 -> " + mission +
                             "     65535\n" + "     savegame.3 -> " + mission +
                             "     32768\n" + "\n");
}

// The name has 18 characters, 3 more than its field, so it gets no blanks before it and moves the
// rest of the row 3 to the right.
TEST_F(CatalogueTest, ALongNameIsWrittenWholeAndPushesItsRow) {
  WriteFile("savegame.campaign7", SaveWith("Far march", 50));
  EXPECT_EQ(Catalogue(), kCatalogueHeader + "savegame.campaign7 ->  Far march" +
                             std::string(23, ' ') + "        50\n\n");
}

TEST_F(CatalogueTest, AShortFileShowsTheBytesItHasAndBlanksForTheRest) {
  const std::string full = SaveWith("Harrowmere ford", 300);
  struct Case {
    std::size_t size;
    std::string mission;
    std::string money;
  };
  // The mission begins at offset 20 and the money at 240. A file of 25 bytes thus has 5 letters of
  // the mission, and one of 241 has half the money: 300 is 0x012C, whose low byte alone would show
  // as 44, but the row must say 0. At 242 the word is complete.
  const Case cases[] = {
      {0, std::string(32, ' '), "0"},
      {25, "Harro" + std::string(27, ' '), "0"},
      {241, "Harrowmere ford" + std::string(17, ' '), "0"},
      {242, "Harrowmere ford" + std::string(17, ' '), "300"},
  };
  for (const Case& c : cases) {
    WriteFile("savegame.5", full.substr(0, c.size));
    EXPECT_EQ(Catalogue(),
              kCatalogueHeader + "     savegame.5 ->  " + c.mission +
                  std::string(10 - c.money.size(), ' ') + c.money + "\n\n")
        << c.size << " bytes";
  }
}

TEST_F(CatalogueTest, EverySavefileInAnyCaseAndOnlyRegularFilesAreListed) {
  // The names differ in more than case, so they stay five files where the file system ignores
  // case. Each save has its own name as its mission, which shows whether a row took its mission
  // from the right file.
  for (const char* name : {"savegame.10", "SAVEGAME.3", "savegame.2",
                           "Savegame.x", "savegame.02"}) {
    WriteFile(name, SaveWith(name, 1));
  }
  std::filesystem::create_directory("savegame.dir");
#ifndef _WIN32
  // Making a symbolic link on Windows needs a privilege that tests lack.
  std::filesystem::create_symlink("nowhere", "savegame.9");
#endif
  std::string expected = kCatalogueHeader;
  for (std::string name : {"savegame.02", "savegame.2", "SAVEGAME.3",
                           "savegame.10", "Savegame.x"}) {
    const std::string mission = name + std::string(32 - name.size(), ' ');
    expected += std::string(15 - name.size(), ' ') + name + " ->  " + mission +
                "         1\n";
  }
  EXPECT_EQ(Catalogue(), expected + "\n");
}

// An install's backups are savefiles, though their names hold no save
// number: each is listed beside its save, so that the player sees which
// mission and money each holds before putting one back.
TEST_F(CatalogueTest, BackupsOfAnInstallAreListedBesideTheirSave) {
  // The saves numbered 3 share a mission, so the money tells their rows apart. savegame.3.2.bak
  // has 16 characters, one more than the name's field, and gets no blanks.
  WriteFile("savegame.3", SaveWith("Siege of Kell", 900));
  WriteFile("savegame.3.bak", SaveWith("Siege of Kell", 1200));
  WriteFile("savegame.3.2.bak", SaveWith("Siege of Kell", 1100));
  WriteFile("savegame.4", SaveWith("Far march", 50));
  const std::string kell = "Siege of Kell" + std::string(19, ' ');
  const std::string march = "Far march" + std::string(23, ' ');
  EXPECT_EQ(Catalogue(), kCatalogueHeader + "     savegame.3 ->  " + kell +
                             "       900\n" + " savegame.3.bak ->  " + kell +
                             "      1200\n" + "savegame.3.2.bak ->  " + kell +
                             "      1100\n" + "     savegame.4 ->  " + march +
                             "        50\n\n");
}

// A player in the wrong directory is told so; a script finds no row in
// either form, and the document is an empty array alone.
TEST_F(CatalogueTest, ListWithoutASavefileSaysSoAndSucceeds) {
  WriteFile("army3-1.txt", "[MERCA");
  WriteFile("savegame", "no extension");
  // Unlike ListSavefiles, the list command prints no header here: the hint goes to the error
  // stream and the output stays empty.
  RunResult list = RunToolWith({"list"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(list.output, "");
  EXPECT_EQ(list.errors,
            "vortrane: no savefile (savegame.N) in this directory; run it "
            "where the game keeps its saves, or give -C with that "
            "directory.\n");
  RunResult json = RunToolWith({"list", "--json"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.output, "[]\n");
  EXPECT_EQ(json.errors, "");
}

TEST(CatalogueOrder, NamesSortAsAPersonReadsThem) {
  struct Case {
    const char* before;
    const char* after;
  };
  // Digits compare by value, so 2 comes before 10 and 0007 before 8; of equal values the one with
  // more zeros comes first. Case decides when nothing else does: SAVEGAME.4 follows savegame.3,
  // yet SAVEGAME.3 precedes it. A backup without a number comes before the numbered ones, though
  // '2' sorts before 'b' as a character.
  const Case cases[] = {
      {"savegame.2", "savegame.10"},   {"savegame.9", "savegame.10a"},
      {"savegame.1", "savegame.1a"},   {"savegame.01", "savegame.1"},
      {"SAVEGAME.2", "savegame.3"},    {"savegame.3", "SAVEGAME.4"},
      {"SAVEGAME.3", "savegame.3"},    {"savegame.10", "savegame.x"},
      {"savegame.0007", "savegame.8"}, {"savegame.a9", "savegame.b1"},
      {"savegame.", "savegame.0"},
      // An install's backups, by their number.
      {"savegame.3", "savegame.3.bak"},
      {"savegame.3.bak", "savegame.3.2.bak"},
      {"SAVEGAME.3.BAK", "savegame.3.2.bak"},
      {"savegame.3.9.bak", "savegame.3.10.bak"},
      {"savegame.3.10.bak", "savegame.4"},
  };
  // Each pair is tried both ways, as a comparison that put each of two names before the other
  // would pass the first check and still break a sort.
  for (const Case& c : cases) {
    EXPECT_TRUE(ComesBeforeInCatalogue(c.before, c.after))
        << c.before << " before " << c.after;
    EXPECT_FALSE(ComesBeforeInCatalogue(c.after, c.before))
        << c.after << " after " << c.before;
  }
  EXPECT_FALSE(ComesBeforeInCatalogue("savegame.3", "savegame.3"));
}

TEST(HelpScreen, BannerHelpTextAndOneKey) {
  RunResult run = RunInChild(
      [] {
        ShowHelpScreen();
        // Of the input "kafter" the help screen must take the k alone, so that the line read next
        // comes out as [after]. A screen that waited for a whole line would swallow it all.
        WriteLine("[" + ReadLine() + "]");
      },
      "kafter\n");
  const std::string banner = run.output.substr(0, run.output.find('\n'));
  // The banner must be 80 characters long and end in something other than a blank. What stands
  // between its first 12 characters and its last is left open.
  EXPECT_EQ(banner.size(), 80u);
  EXPECT_EQ(banner.substr(0, 12), "Vortrane 1.0");
  EXPECT_NE(banner.back(), ' ');
  // The + 1 skips the banner's line end. The text is compared byte for byte, the blank behind "So
  // you can" included.
  EXPECT_EQ(
      run.output.substr(banner.size() + 1),
      "This program extracts the army records from a savegame for easier\n"
      "editing. You can add numbers, magic items etc. without minding the\n"
      "length of the records - the program takes care of this. So you can \n"
      "duplicate or shift magic items or refill your troops. You can also "
      "exchange\n"
      "units, f.i. delete the Black Avengers and take the Rijksguard instead.\n"
      "What is not working is taking more units than you were allowed in the\n"
      "savegame. That has nothing to do with the count-variable in the "
      "record.\n"
      "The program asks first for the save you want to manipulate. You can "
      "either\n"
      "extract the army records from the save or built a new save from "
      "existing\n"
      "records. The records are put in text files called \"Army[nr. of save]\n"
      "-[armynr]\". Edit the first one for the usual stuff. Make sure your "
      "editor\n"
      "doesn't expand tabs to spaces. If you build a game from manipulated\n"
      "records, the result is put in a file called \"savegame.x\". Make your\n"
      "backups and copy it on an existing save, f.i. \"copy savegame.x "
      "savegame.3.\"\n"
      "\n"
      "Copy it to your savegame directory and use it at your own risk.\n"
      "Any key to continue...\n"
      "[after]\n");
}

}  // namespace
}  // namespace vortrane
