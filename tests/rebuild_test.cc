// Build mode on small built savefiles: head, fresh headers with their pad
// bytes, the tail placed by its first byte, and the refusals that keep a
// damaged save from being written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "armies/armies.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Names = std::vector<std::string>;

std::vector<std::string> FourArmies() {
  return {ArmyData("one"), ArmyData("second"), ArmyData("3"),
          ArmyData("four!")};
}

class RebuildTest : public ScratchDirTest {
 protected:
  // Writes the savefile and the army files, then runs build mode.
  RunResult Build(const std::string& save,
                  const std::vector<std::string>& army_files) {
    return BuildInChild(save, army_files);
  }
};

TEST_F(RebuildTest, EditedArmiesGetFreshLengthsAndPads) {
  const std::vector<std::string> armies = FourArmies();
  std::vector<std::string> edited = armies;
  edited[0] += std::string(10, '+');
  edited[1] = ArmyData("");
  edited[2] += "odd";
  RunResult run = Build(ArrangedSave("the head", armies, "the tail"), edited);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "Reading  ARMY3-1\nReading  ARMY3-2\nReading  ARMY3-3\n"
            "Reading  ARMY3-4\n");
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"),
                        ArrangedSave("the head", edited, "the tail")));
  EXPECT_TRUE(SameBytes(ReadFile("savegame.3"),
                        ArrangedSave("the head", armies, "the tail")));
}

TEST_F(RebuildTest, HeadsOfAnyLengthAreCopiedWhole) {
  for (std::size_t head_size : {0u, 1u, 101u, 3 * 64513u + 100}) {
    std::string head(head_size, 'h');
    if (head_size > 0) head.back() = 'H';
    const std::string save = ArrangedSave(head, FourArmies(), "tail");
    Build(save, FourArmies());
    EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save)) << head_size;
  }
}

TEST_F(RebuildTest, ASecondArmyAfterAnOddPositionIsPadded) {
  std::vector<std::string> armies = FourArmies();
  armies[0] = ArmyData(std::string(1001 - 6, 'a'));
  Build(ArrangedSave(std::string(100, 'h'), FourArmies(), ""), armies);
  const std::string rebuilt = ReadFile("savegame.x");
  EXPECT_EQ(rebuilt[1109], '\0');
  EXPECT_EQ(rebuilt.substr(1110, 4), "RMY2");
}

// Only the length is new: the army digits 1, 3, 4, 6 and the reserved
// bytes stay as the savefile has them, also where an army file changed.
TEST_F(RebuildTest, HeadersKeepTheirDigitAndReservedBytes) {
  const std::vector<std::string> armies = FourArmies();
  const char digits[] = {'1', '3', '4', '6'};
  const std::string reserved = "\x07\x01";
  auto save_of = [&](const std::vector<std::string>& data) {
    std::string save = "head";
    for (int i = 0; i < 4; ++i) {
      std::string record = ArmyRecord(digits[i], data[i]);
      record.replace(6, 2, reserved);
      if (save.size() % 2 != 0) save.push_back('\0');
      save += record;
    }
    return save + (save.size() % 2 != 0 ? std::string(1, '\0') : "") + "M";
  };
  std::vector<std::string> edited = armies;
  edited[1] += "+";
  for (const auto& files : {armies, edited}) {
    Build(save_of(armies), files);
    EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save_of(files)));
  }
}

// A pad byte the build writes is the savefile's own where its army before
// ended at an odd offset, whatever its value; else a zero byte.
TEST_F(RebuildTest, PadBytesAreTheSavefilesOwn) {
  // Army 1 ends odd, army 2 even, army 3 odd, army 4 odd.
  std::string save = "head" + ArmyRecord('1', ArmyData("one")) + "\x5A" +
                     ArmyRecord('2', ArmyData("second")) +
                     ArmyRecord('3', ArmyData("3")) + "\xFF" +
                     ArmyRecord('4', ArmyData("four!")) + "\x01M";
  std::vector<std::string> files = FourArmies();
  files[0] += "++";  // still ends odd: the save's pad byte
  files[1] += "+";   // now ends odd: a zero byte before army 3
  files[2] += "+";   // now ends even: no pad byte before army 4
  Build(save, files);
  EXPECT_TRUE(SameBytes(
      ReadFile("savegame.x"),
      "head" + ArmyRecord('1', files[0]) + "\x5A" + ArmyRecord('2', files[1]) +
          std::string(1, '\0') + ArmyRecord('3', files[2]) +
          ArmyRecord('4', files[3]) + "\x01M"));
}

struct TailCase {
  const char* name;
  bool odd;  // the parity of the position before the tail
  std::string tail;
  std::string written;
};

void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

// A valid army record that can stand right behind the fourth.
std::string FifthArmy() { return ArmyRecord('5', ArmyData("fifth")); }

class TailPlacement : public RebuildTest,
                      public ::testing::WithParamInterface<TailCase> {};

// The savefile has the tail where its parity asks for it, so that the
// build does not refuse it; the fourth army file, a byte longer or shorter
// where the case asks for the other parity, brings the position there.
TEST_P(TailPlacement, PutsTheMarkerAtAnEvenOffset) {
  const TailCase& c = GetParam();
  const bool no_pad = !c.tail.empty() &&
                      (c.tail[0] == 'M' || c.tail.rfind(FifthArmy(), 0) == 0);
  const bool save_odd = c.tail.empty() ? c.odd : !no_pad;
  // Three records of 14 bytes, then one whose length sets the parity.
  std::vector<std::string> armies(4, ArmyData(""));
  std::vector<std::string> files = armies;
  if (save_odd) armies[3] += "o";
  if (c.odd) files[3] += "o";
  std::string save;
  std::string rebuilt;
  for (int i = 0; i < 4; ++i) {
    save += ArmyRecord(static_cast<char>('1' + i), armies[i]);
    rebuilt += ArmyRecord(static_cast<char>('1' + i), files[i]);
  }
  Build(save + c.tail, files);
  EXPECT_EQ(ReadFile("savegame.x").substr(rebuilt.size()), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TailPlacement,
    ::testing::Values(
        TailCase{"OddThenMarker", true, "Mtail",
                 std::string(1, '\0') + "Mtail"},
        TailCase{"OddThenPad", true, std::string(1, '\0') + "Mtail",
                 std::string(1, '\0') + "Mtail"},
        TailCase{"EvenThenMarker", false, "Mtail", "Mtail"},
        TailCase{"EvenThenPad", false, std::string(1, '\0') + "Mtail", "Mtail"},
        TailCase{"EvenThenOther", false, "xMtail", "Mtail"},
        TailCase{"EvenThenArmy", false, FifthArmy() + "Mtail",
                 FifthArmy() + "Mtail"},
        TailCase{"OddThenArmy", true, FifthArmy() + "Mtail",
                 std::string(1, '\0') + FifthArmy() + "Mtail"},
        TailCase{"EvenThenTagOfNoArmy", false, "RMY9 no army", "MY9 no army"},
        TailCase{"EmptyOdd", true, "", ""},
        TailCase{"EmptyEven", false, "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RebuildTest, TailsLongerThanTheBufferPassWhole) {
  std::string rest(200000, 't');
  rest.back() = 'T';
  const std::string save = ArrangedSave("h", FourArmies(), rest);
  Build(save, FourArmies());
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save));
}

// Each army from the fifth on is read in its turn: the edited one is
// written from its file in its place, the one as extracted is copied as it
// stands, and so is the one without a file, with a line that says so.
TEST_F(RebuildTest, ArmiesBeyondTheFourthAreEachReadInTurn) {
  std::vector<std::string> armies = FourArmies();
  armies.push_back(ArmyData("fifth"));
  armies.push_back(ArmyData("sixth"));
  armies.push_back(ArmyData("seventh"));
  const std::string save = ArrangedSave("head", armies, "rest");
  std::vector<std::string> files = armies;
  files[4] = ArmyData("the fifth, edited");
  files.pop_back();
  RunResult run = Build(save, files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "Reading  ARMY3-1\nReading  ARMY3-2\nReading  ARMY3-3\n"
            "Reading  ARMY3-4\nReading  ARMY3-5\nReading  ARMY3-6\n"
            "Reading  ARMY3-7\n"
            "army3-7.txt is missing: army 7 is copied as savegame.3 holds "
            "it.\n");
  std::vector<std::string> rebuilt = armies;
  rebuilt[4] = files[4];
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("head", rebuilt, "rest")));
}

// A missing army file from the fifth on is no warning: an install goes on.
TEST_F(RebuildTest, AMissingArmyFileFromTheFifthOnLetsAnInstallGoOn) {
  std::vector<std::string> armies = FourArmies();
  armies.push_back(ArmyData("fifth"));
  WriteFile("savegame.3", ArrangedSave("head", armies, "rest"));
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  ASSERT_EQ(std::remove("army3-5.txt"), 0);
  WriteFile("army3-2.txt", ArmyData("second, edited"));
  armies[1] = ArmyData("second, edited");
  RunResult run = RunToolWith({"install", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("Reading  ARMY3-5\narmy3-5.txt is missing: army "
                            "5 is copied as savegame.3 holds it.\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.3"), ArrangedSave("head", armies, "rest")));
}

// The first four armies of 78 bytes, army 4 ending odd with its pad byte,
// so that the fifth begins at the even offset 78.
std::string UpToTheFifth() {
  std::string save = "head";
  const std::vector<std::string> armies = FourArmies();
  for (std::size_t i = 0; i < armies.size(); ++i) {
    if (save.size() % 2 != 0) save.push_back('\0');
    save += ArmyRecord(static_cast<char>('1' + i), armies[i]);
  }
  return save + '\0';
}

// A fifth army under a header of its own: digit 7 and reserved bytes 07 01,
// which a build keeps.
std::string Fifth(std::string_view data, int length = -1) {
  std::string record = ArmyRecord('7', data, length);
  record.replace(6, 2, "\x07\x01");
  return record;
}

std::string Sixth(std::string_view data) { return ArmyRecord('6', data); }

struct LaterArmyCase {
  const char* name;
  std::string later;               // the savefile from the fifth army on
  std::vector<std::string> files;  // the army files from the fifth on
  std::string written;             // what savegame.x holds from there
};

void PrintTo(const LaterArmyCase& c, std::ostream* out) { *out << c.name; }

class LaterArmyPlacement : public RebuildTest,
                           public ::testing::WithParamInterface<LaterArmyCase> {
};

// Offsets from 78 on: data of 8 bytes end at 94, an even offset, and of 9
// at 95, an odd one.
TEST_P(LaterArmyPlacement, KeepsWhatFollowsAtAnEvenOffset) {
  const LaterArmyCase& c = GetParam();
  std::vector<std::string> files = FourArmies();
  files.insert(files.end(), c.files.begin(), c.files.end());
  RunResult run = Build(UpToTheFifth() + c.later, files);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), UpToTheFifth() + c.written));
}

const std::string kAb = ArmyData("ab");
const std::string kAbc = ArmyData("abc");

INSTANTIATE_TEST_SUITE_P(
    Cases, LaterArmyPlacement,
    ::testing::Values(
        LaterArmyCase{"EvenStaysEven",
                      Fifth(kAb) + "Mrest",
                      {ArmyData("abcd")},
                      Fifth(ArmyData("abcd")) + "Mrest"},
        LaterArmyCase{"EvenBecomesOddBeforeTheMarker",
                      Fifth(kAb) + "Mrest",
                      {kAbc},
                      Fifth(kAbc) + std::string(1, '\0') + "Mrest"},
        LaterArmyCase{"OddBecomesEvenAndItsPadGoes",
                      Fifth(kAbc) + "\x5A" + "Mrest",
                      {kAb},
                      Fifth(kAb) + "Mrest"},
        LaterArmyCase{"OddStaysOddAndKeepsItsPad",
                      Fifth(kAbc) + "\x5A" + "Mrest",
                      {ArmyData("abcde")},
                      Fifth(ArmyData("abcde")) + "\x5A" + "Mrest"},
        LaterArmyCase{"EvenBecomesOddBeforeARecord",
                      Fifth(kAb) + Sixth(ArmyData("xy")) + "Mrest",
                      {kAbc},
                      Fifth(kAbc) + std::string(1, '\0') +
                          Sixth(ArmyData("xy")) + "Mrest"},
        LaterArmyCase{"OddBecomesEvenBeforeARecord",
                      Fifth(kAbc) + "\x5A" + Sixth(ArmyData("xy")) + "Mrest",
                      {kAb},
                      Fifth(kAb) + Sixth(ArmyData("xy")) + "Mrest"},
        LaterArmyCase{
            "EvenBecomesOddAtTheEnd", Fifth(kAb), {kAbc}, Fifth(kAbc)},
        LaterArmyCase{"OddKeepsItsPadAtTheEnd",
                      Fifth(kAbc) + "\x5A",
                      {ArmyData("abcde")},
                      Fifth(ArmyData("abcde")) + "\x5A"},
        LaterArmyCase{
            "OddBecomesEvenAtTheEnd", Fifth(kAbc) + "\x5A", {kAb}, Fifth(kAb)},
        LaterArmyCase{
            "ReachingPastTheEnd", Fifth(kAb, 100), {kAbc}, Fifth(kAbc)},
        LaterArmyCase{"TwoEditedOneBehindTheOther",
                      Fifth(kAb) + Sixth(ArmyData("xy")) + "Mrest",
                      {kAbc, ArmyData("xyz")},
                      Fifth(kAbc) + std::string(1, '\0') +
                          Sixth(ArmyData("xyz")) + std::string(1, '\0') +
                          "Mrest"},
        LaterArmyCase{"AnArmyAsExtractedMovesWhole",
                      Fifth(kAb) + Sixth(ArmyData("xyz")) + "\x5A" +
                          ArmyRecord('8', kAb) + "Mrest",
                      {kAbc, ArmyData("xyz"), ArmyData("abcd")},
                      Fifth(kAbc) + std::string(1, '\0') +
                          Sixth(ArmyData("xyz")) + "\x5A" +
                          ArmyRecord('8', ArmyData("abcd")) + "Mrest"},
        LaterArmyCase{"AsExtractedAllStaysAsItStands",
                      Fifth(kAbc) + "\x5A" + Sixth(ArmyData("xy")) + "Mrest",
                      {kAbc, ArmyData("xy")},
                      Fifth(kAbc) + "\x5A" + Sixth(ArmyData("xy")) + "Mrest"}),
    [](const auto& test) { return std::string(test.param.name); });

// The offset just behind the records, each after the first at an even
// offset.
std::size_t RecordsEnd(const std::string& head,
                       const std::vector<std::string>& armies) {
  std::size_t end = head.size();
  for (std::size_t i = 0; i < armies.size(); ++i) {
    if (i > 0 && end % 2 != 0) ++end;
    end += ArmyHeaderSize + armies[i].size();
  }
  return end;
}

struct ArmiesBehindCase {
  std::size_t armies;
  bool fourth_ends_odd;
  std::size_t fourth_grows_by;
  std::size_t fifth_grows_by;
};

void PrintTo(const ArmiesBehindCase& c, std::ostream* out) {
  *out << c.armies << " armies, the fourth ending "
       << (c.fourth_ends_odd ? "odd" : "even") << ", grown by "
       << c.fourth_grows_by << ", the fifth by " << c.fifth_grows_by;
}

class ArmiesBehindTheFourth
    : public RebuildTest,
      public ::testing::WithParamInterface<ArmiesBehindCase> {};

// The fifth army follows the fourth with no pad byte where the fourth ends
// at an even offset, so the tail then begins with its tag; the fifth, where
// its file differs, is written where the tail's start put it.
TEST_P(ArmiesBehindTheFourth, KeepEveryByteWhateverTheFourthBecomes) {
  const ArmiesBehindCase& c = GetParam();
  const std::string head = "head";
  std::vector<std::string> armies;
  for (std::size_t i = 0; i < c.armies; ++i) {
    armies.push_back(ArmyData("army " + std::to_string(i + 1)));
  }
  const std::vector<std::string> four(armies.begin(), armies.begin() + 4);
  if ((RecordsEnd(head, four) % 2 != 0) != c.fourth_ends_odd) {
    armies[3] += "x";
  }
  const std::string save = ArrangedSave(head, armies, "rest");
  std::vector<std::string> files(armies.begin(), armies.begin() + 5);
  files[3] += std::string(c.fourth_grows_by, '+');
  files[4] += std::string(c.fifth_grows_by, '+');
  std::vector<std::string> rebuilt = armies;
  rebuilt[3] = files[3];
  rebuilt[4] = files[4];
  RunResult run = Build(save, files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave(head, rebuilt, "rest")));
}

std::vector<ArmiesBehindCase> ArmiesBehindCases() {
  std::vector<ArmiesBehindCase> cases;
  for (std::size_t armies : {5u, 6u, 30u}) {
    for (bool odd : {false, true}) {
      for (std::size_t growth : {0u, 1u, 2u}) {
        for (std::size_t fifth : {0u, 1u}) {
          cases.push_back({armies, odd, growth, fifth});
        }
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ArmiesBehindTheFourth,
                         ::testing::ValuesIn(ArmiesBehindCases()));

// The table is full at the fourth army, so the fifth army's tag is passed
// over; the tail still begins with that army and keeps its first byte.
TEST_F(RebuildTest, AFifthArmyBehindAFullTableKeepsItsTag) {
  const std::string head = "head";
  std::string many_tags;
  for (int i = 0; i < ArmyTableSize - ArmiesBeforeTail; ++i) {
    many_tags += "RMY ";
  }
  std::vector<std::string> armies = {ArmyData(many_tags), ArmyData("2"),
                                     ArmyData("3"),       ArmyData("4"),
                                     ArmyData("5"),       ArmyData("6")};
  const std::vector<std::string> four(armies.begin(), armies.begin() + 4);
  if (RecordsEnd(head, four) % 2 != 0) armies[3] += "x";
  const std::string save = ArrangedSave(head, armies, "rest");
  RunResult run = Build(save, {armies.begin(), armies.begin() + 4});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save));
}

struct InsideTheFourthCase {
  const char* name;
  bool fourth_ends_odd;
  const char* tail;
};

void PrintTo(const InsideTheFourthCase& c, std::ostream* out) {
  *out << c.name;
}

class AFifthArmyInsideTheFourth
    : public RebuildTest,
      public ::testing::WithParamInterface<InsideTheFourthCase> {};

// Head, the four armies with their pad bytes, and the tail.
std::string SaveOf(const std::vector<std::string>& armies,
                   const std::string& tail) {
  std::string save = "head";
  for (std::size_t i = 0; i < armies.size(); ++i) {
    if (i > 0 && save.size() % 2 != 0) save.push_back('\0');
    save += ArmyRecord(static_cast<char>('1' + i), armies[i]);
  }
  return save + tail;
}

// The fifth army stands at the end of the fourth's data, and its length
// reaches ten bytes past the fourth's end, into the tail: the tail then
// begins inside that army, and where the edited fourth army brings the
// tail to the other parity, neither a pad byte nor a dropped byte may come
// between the two.
TEST_P(AFifthArmyInsideTheFourth, KeepsTheBytesThatReachIntoTheTail) {
  const InsideTheFourthCase& c = GetParam();
  const std::string fifth_data = ArmyData("fifth");
  const std::string fifth =
      ArmyRecord('5', fifth_data, static_cast<int>(fifth_data.size()) + 10);
  std::vector<std::string> armies = FourArmies();
  armies[3] = ArmyData("four " + fifth);
  if ((SaveOf(armies, "").size() % 2 != 0) != c.fourth_ends_odd) {
    armies[3] = ArmyData("four! " + fifth);
  }
  // The army file one byte longer or shorter, so that the tail follows it
  // at the other parity.
  std::vector<std::string> files = armies;
  files[3] = armies[3] == ArmyData("four " + fifth) ? ArmyData("four! " + fifth)
                                                   : ArmyData("four " + fifth);
  RunResult run = Build(SaveOf(armies, c.tail), files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), SaveOf(files, c.tail)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AFifthArmyInsideTheFourth,
    ::testing::Values(
        InsideTheFourthCase{"OddEndAndATailThatSeemsToBeginWithAPad", true,
                            "rest of the fifth, then the save"},
        InsideTheFourthCase{"EvenEndAndATailThatBeginsWithTheMarker", false,
                            "MORE OF THE FIFTH, then the save"}),
    [](const auto& test) { return std::string(test.param.name); });

// The fourth army's text ends with a stray tag, an army digit and four
// bytes; where the edited fourth army ends at an even offset, the tail's
// first byte would be dropped as a pad byte, and the army mark behind it
// would make that stray tag a fifth army. The tail is written as it stands
// instead.
TEST_F(RebuildTest, AStrayTagAcrossTheTailsStartStaysAsItWas) {
  std::vector<std::string> armies = FourArmies();
  armies[3] = ArmyData("four RMY1abcd");
  std::vector<std::string> files = armies;
  files[3] = ArmyData("four! RMY1abcd");
  // The savefile's fourth army ends odd, so its tail begins with the pad.
  if (SaveOf(armies, "").size() % 2 == 0) std::swap(armies, files);
  const std::string tail = "x" + ArmyData("in the tail");
  RunResult run = Build(SaveOf(armies, tail), files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), SaveOf(files, tail)));
}

TEST_F(RebuildTest, ArmyFilesUpToTheLengthFieldsLimitAreTaken) {
  std::vector<std::string> armies = FourArmies();
  armies[1] = ArmyData(std::string(65535 - 6, 'x'));
  Build(ArrangedSave("h", FourArmies(), "t"), armies);
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("h", armies, "t")));
}

TEST_F(RebuildTest, AnEarlierSavegameXIsReplacedWhole) {
  WriteFile("savegame.x", std::string(100000, 'o'));
  const std::string save = ArrangedSave("h", FourArmies(), "t");
  Build(save, FourArmies());
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save));
}

struct RefusalCase {
  const char* name;
  std::string save;
  int army_files;
  std::string oversized_file;  // replaces army3-3.txt where not empty
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class BuildRefusal : public RebuildTest,
                     public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BuildRefusal, WritesNothingAndSaysWhy) {
  const RefusalCase& c = GetParam();
  WriteFile("savegame.x", "earlier build");
  const std::vector<std::string> all = FourArmies();
  std::vector<std::string> files(all.begin(), all.begin() + c.army_files);
  if (!c.oversized_file.empty()) files[2] = c.oversized_file;
  RunResult run = Build(c.save, files);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, c.message + "\n");
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), "earlier build"));
  EXPECT_EQ(DirectoryNames().size(), 2u + c.army_files);
}

std::string TooLong() {
  std::string save = ArrangedSave("h", FourArmies(), "tail");
  return save.substr(0, save.size() - 9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildRefusal,
    ::testing::Values(
        RefusalCase{
            "ThreeArmies",
            ArrangedSave("h", {ArmyData("1"), ArmyData("2"), ArmyData("3")},
                         "t"),
            3, "",
            "Cannot build savegame.x: savegame.3 holds 3 valid armies, "
            "and the rest of the save begins behind the fourth."},
        RefusalCase{"NoArmy", "no army at all in here", 0, "",
                    "Cannot build savegame.x: savegame.3 holds 0 valid armies, "
                    "and the rest of the save begins behind the fourth."},
        RefusalCase{"FourthPastTheEnd", TooLong(), 4, "",
                    "Cannot build savegame.x: the fourth army of savegame.3 "
                    "reaches past the end of the file."},
        RefusalCase{"MissingArmyFile", ArrangedSave("h", FourArmies(), "t"), 2,
                    "", "army3-3.txt: cannot open: No such file or directory"},
        RefusalCase{"NoArmyFile", ArrangedSave("h", FourArmies(), "t"), 0, "",
                    "army3-1.txt: cannot open: No such file or directory; run "
                    "'vortrane extract 3' first."},
        RefusalCase{"ArmyFileTooLong", ArrangedSave("h", FourArmies(), "t"), 4,
                    std::string(65536, 'x'),
                    "army3-3.txt: is 65536 bytes long; an army holds at most "
                    "65535."}),
    [](const auto& test) { return std::string(test.param.name); });

// Before a save's first extraction none of its army files stands: each
// command that builds says what to run first, an install after what it
// says of the savefile. One army file in any letter case is an extraction
// made, and a file missing beside it was removed since.
TEST_F(RebuildTest, WithoutAnyArmyFileTheLineSaysToExtractFirst) {
  WriteFile("savegame.3", ArrangedSave("h", FourArmies(), "t"));
  const std::string missing =
      "army3-1.txt: cannot open: No such file or directory";
  const std::string first = "run 'vortrane extract 3' first.\n";
  const struct {
    Names words;
    std::string errors;
  } cases[] = {
      {{"build", "3"}, missing + "; " + first},
      {{"build", "--force", "3"}, missing + "; " + first},
      {{"check", "3"}, missing + "; " + first},
      {{"install", "3"}, missing + "; savegame.3 is as it was; " + first},
  };
  for (const auto& c : cases) {
    RunResult run = RunToolWith(c.words);
    EXPECT_EQ(run.exit_code, 1) << c.words[0];
    EXPECT_EQ(run.errors, c.errors) << c.words[0];
    EXPECT_EQ(DirectoryNames(), Names{"savegame.3"}) << c.words[0];
  }
  WriteFile("ARMY3-2.TXT", ArmyData("second"));
  for (const auto& c : cases) {
    const bool install = c.words[0] == "install";
    EXPECT_EQ(RunToolWith(c.words).errors,
              missing + (install ? "; savegame.3 is as it was.\n" : "\n"))
        << c.words[0];
  }
}

// The army files from the fifth on may be missing from a build, so where
// the first four are missing too none of them standing is what says that
// the save was never extracted; one of them standing says that it was.
TEST_F(RebuildTest, AnArmyFileFromTheFifthOnIsAnExtractionMade) {
  std::vector<std::string> armies = FourArmies();
  armies.push_back(ArmyData("fifth"));
  armies.push_back(ArmyData("sixth"));
  WriteFile("savegame.3", ArrangedSave("h", armies, "t"));
  const std::string missing =
      "army3-1.txt: cannot open: No such file or directory";
  const struct {
    const char* standing;  // the one army file there, if any
    std::string errors;
  } cases[] = {
      {nullptr, missing + "; run 'vortrane extract 3' first.\n"},
      {"army3-5.txt", missing + "\n"},
      {"ARMY3-6.TXT", missing + "\n"},
  };
  for (const auto& c : cases) {
    if (c.standing != nullptr) WriteFile(c.standing, armies[4]);
    RunResult run = RunToolWith({"build", "3"});
    EXPECT_EQ(run.exit_code, 1) << (c.standing ? c.standing : "none");
    EXPECT_EQ(run.errors, c.errors) << (c.standing ? c.standing : "none");
    EXPECT_FALSE(FileExists("savegame.x"));
    if (c.standing != nullptr) {
      ASSERT_EQ(std::remove(c.standing), 0);
    }
  }
}

}  // namespace
}  // namespace vortrane
