// Extract mode on small built savefiles.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "armies/armies.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Names = std::vector<std::string>;

// The line an extraction ends with where the save holds fewer armies than
// a build needs.
std::string TooFewArmies(int count) {
  // The text has savegame.3 and 'vortrane show 3' built in, so it fits only runs with Extract's
  // default number. Tests expect it where the count is below four.
  return "Warning: a build of savegame.3 would be refused: savegame.3 holds " +
         std::to_string(count) +
         " valid armies, and the rest of the save begins behind the fourth; "
         "see 'vortrane show 3'.\n";
}

class ExtractTest : public ScratchDirTest {
 protected:
  // The save goes to disk before PrepareSave and the run need it. ExtractArmies then works in a
  // child process, so a run that ends with exit code 1 comes back as a result to check and does
  // not end the test. Files a test wants to find in the way must be made before this call.
  RunResult Extract(const std::string& save, const std::string& number = "3") {
    WriteFile("savegame." + number, save);
    PrepareSave(number);
    return RunInChild(ExtractArmies, "");
  }
};

TEST_F(ExtractTest, EachValidRecordGoesToTheFileOfItsNumber) {
  // Line ends, a tab and 1001 bytes of 0xC4 would show a text-mode or character conversion: both
  // files must hold the bytes of the save unchanged.
  const std::string first = ArmyData("first\r\n\tunits");
  const std::string second = ArmyData(std::string(1001, '\xC4'));
  // Four records, two of them valid. The one numbered 7 has data that does not begin as army data
  // does. The one numbered 9 carries the very data of army 1 and still gives no file, so good data
  // alone does not make a record count. The text around them must not end up in a file either.
  const std::string save = "head" + ArmyRecord('7', "not [MERCA") +
                           ArmyRecord('1', first) + ArmyRecord('9', first) +
                           ArmyRecord('2', second) + "M tail";
  RunResult run = Extract(save);
  EXPECT_EQ(run.exit_code, 0);
  // The count is 2 because the records numbered 7 and 9 are left out of it, as they are left out
  // of the lines above.
  EXPECT_EQ(run.output,
            "Wrote army3-1.txt.\nWrote army3-2.txt.\n" + TooFewArmies(2));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), first));
  EXPECT_TRUE(SameBytes(ReadFile("army3-2.txt"), second));
  // The whole directory is compared, so a file for record 7 or 9, or a temporary file left behind,
  // fails here. The origin note is written without a line of its own in the output.
  EXPECT_EQ(DirectoryNames(), (Names{"army3-1.txt", "army3-2.txt",
                                     "army3-origin.txt", "savegame.3"}));
}

// A run that did nothing says so and fails, so that a script never takes
// it for an extraction.
TEST_F(ExtractTest, NoValidRecordWritesNothingAndFails) {
  // The text holds a piece that looks like the start of a record, with no record behind it.
  RunResult run = Extract("head RMY1 but nothing more ........");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "savegame.3 holds no army record; nothing was written.\n");
  // Not even the origin note may appear when there was no army to write.
  EXPECT_EQ(DirectoryNames(), Names{"savegame.3"});
}

TEST_F(ExtractTest, OnlyTheSaveNumbersFirstCharacterNamesTheFiles) {
  // The save is savegame.12, and of "12" only the '1' goes into the name: army1-1.txt. The output
  // is not compared here.
  Extract(ArrangedSave("", {ArmyData("a")}, ""), "12");
  EXPECT_TRUE(FileExists("army1-1.txt"));
}

TEST_F(ExtractTest, TwoDigitArmyNumbersAreWrittenInFull) {
  // Ten armies are the fewest that need a second digit. A number cut to one digit would give
  // army3-1.txt or army3-0.txt for the last.
  std::vector<std::string> armies(10, ArmyData("x"));
  RunResult run = Extract(ArrangedSave("", armies, ""));
  EXPECT_NE(run.output.find("Wrote army3-10.txt.\n"), std::string::npos);
  EXPECT_TRUE(SameBytes(ReadFile("army3-10.txt"), ArmyData("x")));
}

TEST_F(ExtractTest, AnEmptyRecordGivesAnEmptyFileAndItsLine) {
  // The last argument is the length the record states. It is 0 here although ArmyData("") has
  // bytes, so those bytes and the ten dots lie outside the army and must not reach the file.
  RunResult run =
      Extract(ArmyRecord('1', ArmyData(""), 0) + std::string(10, '.'));
  EXPECT_EQ(run.output, "Wrote army3-1.txt.\n" + TooFewArmies(1));
  EXPECT_TRUE(FileExists("army3-1.txt"));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), ""));
}

TEST_F(ExtractTest, AnEarlierArmyFileIsReplacedWhole) {
  // The old file is far longer than the new army, which has 9 bytes. Writing over its start
  // without cutting it would leave 4991 old bytes at the end.
  WriteFile("army3-1.txt", std::string(5000, 'o'));
  Extract(ArrangedSave("h", {ArmyData("new")}, ""));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), ArmyData("new")));
}

TEST_F(ExtractTest, RecordsOfAnyLengthPassInPieces) {
  // Two neighbouring lengths and the largest that 16 bits can hold. The directory is not emptied
  // between rounds, so the second and third extract over the different file of the round before.
  for (std::size_t size : {64512u, 64513u, 65535u}) {
    // ArmyData adds six bytes to its text, so size - 6 letters give exactly size bytes: 64507 for
    // 64513. The last byte is then made different, so that a final piece that is lost, short or
    // repeated shows in the comparison.
    std::string data = ArmyData(std::string(size - 6, 'd'));
    data[size - 1] = 'e';
    Extract(ArrangedSave("head", {data}, "tail"));
    EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), data)) << size;
  }
}

TEST_F(ExtractTest, ARecordPastTheEndKeepsTheBytesThereAreAndWarns) {
  const std::string data = ArmyData("only this");
  // The record states 60000 bytes, but the save ends after the 15 of data: 9 of text and the 6
  // that ArmyData adds. The warning must therefore count 60000 - 15 = 59985 missing bytes.
  RunResult run = Extract("head" + ArmyRecord('1', data, 60000));
  // A record cut short is a warning and no failure, so a script sees success.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "Wrote army3-1.txt.\n"
            "Warning: savegame.3 ends 59985 bytes before the end of army 1.\n" +
                TooFewArmies(1));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), data));
}

TEST_F(ExtractTest, AnArmyFileThatCannotBeWrittenEndsTheRunNamingIt) {
  // A directory cannot be replaced by a file, which makes the second army fail after the first has
  // been written.
  std::filesystem::create_directory("army3-2.txt");
  WriteFile("army3-1.txt", "earlier");
  RunResult run =
      Extract(ArrangedSave("h", {ArmyData("1"), ArmyData("2")}, ""));
  EXPECT_EQ(run.exit_code, 1);
  // The failure is the last line: the run stops there and does not go on to the warning about too
  // few armies.
  EXPECT_EQ(run.output,
            "Wrote army3-1.txt.\n"
            "Kept the earlier army3-1.txt as army3-1.txt.bak: it "
            "differed from the army in savegame.3.\n"
            "army3-2.txt: cannot replace: Is a directory\n");
  // What was finished before the failure stays: the first army is in place and its earlier text is
  // kept beside it.
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), ArmyData("1")));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt.bak"), "earlier"));
  // There is no army3-origin.txt, since the run ended before its note was written, and no
  // temporary file of the second army. The army3-2.txt listed is the directory made above.
  EXPECT_EQ(DirectoryNames(), (Names{"army3-1.txt", "army3-1.txt.bak",
                                     "army3-2.txt", "savegame.3"}));
}

// --- Keeping an edit --------------------------------------------------------

std::string KeptFirstAs(int number) {
  // The first copy has no number in its name: 1 gives army3-1.txt.bak, 2 gives army3-1.txt.2.bak.
  const std::string copy =
      number == 1 ? ".bak" : "." + std::to_string(number) + ".bak";
  return "Kept the earlier army3-1.txt as army3-1.txt" + copy +
         ": it differed from the army in savegame.3.\n";
}

const std::string kKeptFirst = KeptFirstAs(1);

// These are both the armies in the save and the bytes expected in the files afterwards. Being two,
// they bring the warning about too few armies with them.
std::vector<std::string> TwoArmies() {
  return {ArmyData("first\r\n"), ArmyData("second\r\n")};
}

struct EarlierFilesCase {
  // This becomes part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  // Names and bytes of the files that stand in the directory before the extraction.
  std::vector<std::pair<std::string, std::string>> before;
  // The run's lines without the closing warning, which the test adds itself.
  std::string output;
  // The files expected afterwards, except the savefile and the origin note. Files from before that
  // stay must be listed again, as the test compares the full list of names.
  std::vector<std::pair<std::string, std::string>> after;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const EarlierFilesCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter without a second test base class, so the fixture can keep
// ExtractTest's helpers.
class ReExtraction : public ExtractTest,
                     public ::testing::WithParamInterface<EarlierFilesCase> {};

TEST_P(ReExtraction, KeepsAnArmyFileThatDiffersBeforeReplacingIt) {
  const EarlierFilesCase& c = GetParam();
  for (const auto& [name, bytes] : c.before) WriteFile(name, bytes);
  RunResult run = Extract(ArrangedSave("h", TwoArmies(), "t"));
  EXPECT_EQ(run.exit_code, 0);
  // Two armies are too few for a build, which the run says last.
  EXPECT_EQ(run.output, c.output + TooFewArmies(2));
  // These two are in the directory after each case, so the cases do not list them.
  Names names = {"army3-origin.txt", "savegame.3"};
  for (const auto& [name, bytes] : c.after) {
    EXPECT_TRUE(SameBytes(ReadFile(name), bytes)) << name;
    names.push_back(name);
  }
  // DirectoryNames gives its names in byte order, where capitals come first: ARMY3-1.TXT stands
  // before army3-1.txt.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(DirectoryNames(), names);
}

const std::string kWroteBoth = "Wrote army3-1.txt.\nWrote army3-2.txt.\n";

// The number of a new copy is one above the highest found, compared without regard to case. Copies
// 1 and 3 lead to 4, and army3-1.txt.bak with Army3-1.Txt.2.Bak leads to ARMY3-1.TXT.3.bak. Names
// such as .02.bak and .x.bak do not count. An army file equal to the army in the save, or to a
// copy kept before, gives neither a new copy nor a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReExtraction,
    ::testing::Values(
        EarlierFilesCase{
            "Unedited",
            {{"army3-1.txt", TwoArmies()[0]}, {"army3-2.txt", TwoArmies()[1]}},
            kWroteBoth,
            {{"army3-1.txt", TwoArmies()[0]}, {"army3-2.txt", TwoArmies()[1]}}},
        EarlierFilesCase{
            "Edited",
            {{"army3-1.txt", ArmyData("first, edited\r\n")},
             {"army3-2.txt", TwoArmies()[1]}},
            "Wrote army3-1.txt.\n" + kKeptFirst + "Wrote army3-2.txt.\n",
            {{"army3-1.txt", TwoArmies()[0]},
             {"army3-1.txt.bak", ArmyData("first, edited\r\n")},
             {"army3-2.txt", TwoArmies()[1]}}},
        // One byte of another value, where the sizes give no sign of it.
        EarlierFilesCase{
            "OneByteChanged",
            {{"army3-1.txt", ArmyData("firsT\r\n")}},
            "Wrote army3-1.txt.\n" + kKeptFirst + "Wrote army3-2.txt.\n",
            {{"army3-1.txt", TwoArmies()[0]},
             {"army3-1.txt.bak", ArmyData("firsT\r\n")},
             {"army3-2.txt", TwoArmies()[1]}}},
        EarlierFilesCase{
            "Emptied",
            {{"army3-1.txt", ""}},
            "Wrote army3-1.txt.\n" + kKeptFirst + "Wrote army3-2.txt.\n",
            {{"army3-1.txt", TwoArmies()[0]},
             {"army3-1.txt.bak", ""},
             {"army3-2.txt", TwoArmies()[1]}}},
        // A kept copy is never replaced: the next takes the number above
        // the highest, whatever numbers are missing below it.
        EarlierFilesCase{
            "EditedOverAnOlderCopy",
            {{"army3-1.txt", ArmyData("newer edit")},
             {"army3-1.txt.bak", ArmyData("older edit, longer")}},
            "Wrote army3-1.txt.\n" + KeptFirstAs(2) + "Wrote army3-2.txt.\n",
            {{"army3-1.txt", TwoArmies()[0]},
             {"army3-1.txt.bak", ArmyData("older edit, longer")},
             {"army3-1.txt.2.bak", ArmyData("newer edit")},
             {"army3-2.txt", TwoArmies()[1]}}},
        EarlierFilesCase{
            "EditedOverCopiesWithAGap",
            {{"army3-1.txt", ArmyData("third edit")},
             {"army3-1.txt.bak", ArmyData("first edit")},
             {"army3-1.txt.3.bak", ArmyData("second edit")},
             {"army3-1.txt.02.bak", "no copy of the tool's"},
             {"army3-1.txt.x.bak", "nor this"}},
            "Wrote army3-1.txt.\n" + KeptFirstAs(4) + "Wrote army3-2.txt.\n",
            {{"army3-1.txt", TwoArmies()[0]},
             {"army3-1.txt.bak", ArmyData("first edit")},
             {"army3-1.txt.3.bak", ArmyData("second edit")},
             {"army3-1.txt.02.bak", "no copy of the tool's"},
             {"army3-1.txt.x.bak", "nor this"},
             {"army3-1.txt.4.bak", ArmyData("third edit")},
             {"army3-2.txt", TwoArmies()[1]}}},
        // Extracted twice over an edit, the edit is kept once.
        EarlierFilesCase{"AnEditKeptAlready",
                         {{"army3-1.txt", ArmyData("the edit")},
                          {"army3-1.txt.bak", ArmyData("an older edit")},
                          {"army3-1.txt.2.bak", ArmyData("the edit")}},
                         kWroteBoth,
                         {{"army3-1.txt", TwoArmies()[0]},
                          {"army3-1.txt.bak", ArmyData("an older edit")},
                          {"army3-1.txt.2.bak", ArmyData("the edit")},
                          {"army3-2.txt", TwoArmies()[1]}}},
        EarlierFilesCase{"UneditedBesideAnOlderCopy",
                         {{"army3-1.txt", TwoArmies()[0]},
                          {"army3-1.txt.bak", ArmyData("older edit")}},
                         kWroteBoth,
                         {{"army3-1.txt", TwoArmies()[0]},
                          {"army3-1.txt.bak", ArmyData("older edit")},
                          {"army3-2.txt", TwoArmies()[1]}}},
        // Copied from a DOS disk: the file a build would read is replaced
        // under its own name, and kept as any army file is.
        EarlierFilesCase{
            "UneditedInOtherCase",
            {{"ARMY3-1.TXT", TwoArmies()[0]}},
            "Wrote ARMY3-1.TXT.\nWrote army3-2.txt.\n",
            {{"ARMY3-1.TXT", TwoArmies()[0]}, {"army3-2.txt", TwoArmies()[1]}}},
        EarlierFilesCase{"EditedInOtherCase",
                         {{"ARMY3-1.TXT", ArmyData("edited")}},
                         "Wrote ARMY3-1.TXT.\n"
                         "Kept the earlier ARMY3-1.TXT as ARMY3-1.TXT.bak: it "
                         "differed from the army in savegame.3.\n"
                         "Wrote army3-2.txt.\n",
                         {{"ARMY3-1.TXT", TwoArmies()[0]},
                          {"ARMY3-1.TXT.bak", ArmyData("edited")},
                          {"army3-2.txt", TwoArmies()[1]}}},
        EarlierFilesCase{"EditedInOtherCaseOverCopiesInEitherCase",
                         {{"ARMY3-1.TXT", ArmyData("third edit")},
                          {"army3-1.txt.bak", ArmyData("first edit")},
                          {"Army3-1.Txt.2.Bak", ArmyData("second edit")}},
                         "Wrote ARMY3-1.TXT.\n"
                         "Kept the earlier ARMY3-1.TXT as ARMY3-1.TXT.3.bak: "
                         "it differed from the army in savegame.3.\n"
                         "Wrote army3-2.txt.\n",
                         {{"ARMY3-1.TXT", TwoArmies()[0]},
                          {"army3-1.txt.bak", ArmyData("first edit")},
                          {"Army3-1.Txt.2.Bak", ArmyData("second edit")},
                          {"ARMY3-1.TXT.3.bak", ArmyData("third edit")},
                          {"army3-2.txt", TwoArmies()[1]}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ExtractTest, AnEditLongerThanTheWorkBufferIsKeptWhole) {
  std::string edit = ArmyData(std::string(200000, 'e'));
  // The last byte differs from the long row before it, so a copy that loses its end or repeats a
  // piece is noticed.
  edit.back() = 'E';
  WriteFile("army3-1.txt", edit);
  RunResult run = Extract(ArrangedSave("h", TwoArmies(), "t"));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt.bak"), edit));
}

// What stands under the first kept copy's name and is no kept copy of the
// edit: each counts for the numbering, none is read or replaced.
struct TakenKeptName {
  const char* name;
  // A plain function pointer, so the lambdas below can capture nothing. It runs in the scratch
  // directory once the edited army file stands there.
  void (*make)();
};
void PrintTo(const TakenKeptName& c, std::ostream* out) { *out << c.name; }

class KeptNameTaken : public ExtractTest,
                      public ::testing::WithParamInterface<TakenKeptName> {};

TEST_P(KeptNameTaken, TheEditIsKeptUnderTheNextNumber) {
  // The text is no army data, and it is kept all the same: what counts is that it differs from the
  // army in the save.
  WriteFile("army3-1.txt", "edited");
  // Mode 0640 differs from the 0644 that a new file gets under the usual umask of 022, so a copy
  // made with default permissions is told apart.
  std::filesystem::permissions("army3-1.txt",
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read);
  // A moment of its own, not one counted from now: on Windows the run's
  // child sets the file up again, maybe in the next second.
  const auto edited_at =
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds{
          std::chrono::sys_days{std::chrono::year{2020} / 3 / 14} +
          std::chrono::hours(9) + std::chrono::minutes(26)});
  // Set after the file is written, because writing would move the time on. Whole seconds survive
  // on file systems that store no finer time, which the exact comparison below relies on.
  std::filesystem::last_write_time("army3-1.txt", edited_at);
  // This has to follow the writing of army3-1.txt, since a hard link can be made only to a file
  // that exists.
  GetParam().make();
  RunResult run = Extract(ArrangedSave("h", TwoArmies(), "t"));
  EXPECT_EQ(run.exit_code, 0);
  // The second line, as the first says that army3-1.txt was written. Whatever stands under the
  // first name, the copy gets number 2.
  EXPECT_EQ(Lines(run.output)[1],
            "Kept the earlier army3-1.txt as army3-1.txt.2.bak: it differed "
            "from the army in savegame.3.");
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt.2.bak"), "edited"));
  // As cp -p keeps them: the date of an edit is how a player finds it.
  EXPECT_EQ(std::filesystem::last_write_time("army3-1.txt.2.bak"), edited_at);
#ifndef _WIN32
  // Windows keeps no permissions of this kind.
  EXPECT_EQ(std::filesystem::status("army3-1.txt.2.bak").permissions(),
            std::filesystem::perms::owner_read |
                std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
#endif
  // symlink_status looks at the link itself. With status, the dangling link would seem not to
  // exist and the next check would fail.
  std::filesystem::file_status kept =
      std::filesystem::symlink_status("army3-1.txt.bak");
  EXPECT_TRUE(std::filesystem::exists(kept));
  // Reading a FIFO would wait for a writer, and a directory or a dangling link has no bytes to
  // read. Of the cases below, only the hard link gets past this condition.
  if (!std::filesystem::is_directory(kept) && !std::filesystem::is_fifo(kept) &&
      !std::filesystem::is_symlink(kept)) {
    // A hard link to the edit holds it still.
    EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt.bak"), "edited"));
  }
}

const std::vector<TakenKeptName> kTakenKeptNames = {
    {"directory", [] { std::filesystem::create_directory("army3-1.txt.bak"); }},
#ifndef _WIN32
    {"link_to_the_army_file",
     [] { std::filesystem::create_symlink("army3-1.txt", "army3-1.txt.bak"); }},
    {"link_elsewhere_to_the_same_bytes",
     [] {
       // The bytes reached through the link equal the edit, yet the link does not pass for a kept
       // copy: the file it leads to may change or go later.
       WriteFile("edit.txt", "edited");
       std::filesystem::create_symlink("edit.txt", "army3-1.txt.bak");
     }},
    {"dangling_link",
     [] { std::filesystem::create_symlink("nowhere", "army3-1.txt.bak"); }},
    {"fifo", [] { ASSERT_EQ(mkfifo("army3-1.txt.bak", 0644), 0); }},
    {"hard_link_to_the_army_file",
     [] {
       // Both names share one file, so its bytes equal the edit now, but a write into army3-1.txt
       // in place would change them under both. The edit therefore still needs a copy of its own.
       std::filesystem::create_hard_link("army3-1.txt", "army3-1.txt.bak");
     }},
#endif
};

// ValuesIn takes the list at whatever length it has, as Windows has just the directory case.
INSTANTIATE_TEST_SUITE_P(Cases, KeptNameTaken,
                         ::testing::ValuesIn(kTakenKeptNames),
                         [](const auto& test) {
                           return std::string(test.param.name);
                         });

#ifndef _WIN32
// An army file that links to a file elsewhere is written there, as an
// editor saves through a link; one that links to a FIFO or a device is
// itself replaced, so that nothing but a file is ever written.
TEST_F(ExtractTest, ALinkedArmyFileIsReplacedAtAFileOnly) {
  std::filesystem::create_directory("elsewhere");
  // The linked file already holds the army of the save, so no copy is kept in this test.
  WriteFile("elsewhere/first.txt", TwoArmies()[0]);
  std::filesystem::create_symlink("elsewhere/first.txt", "army3-1.txt");
  // The rest makes no sense without the FIFO, so a failure to make it stops the test. Opening it
  // for writing would wait for a reader, and a run that followed the link would hang.
  ASSERT_EQ(mkfifo("elsewhere/pipe", 0644), 0);
  std::filesystem::create_symlink("elsewhere/pipe", "army3-2.txt");
  RunResult run = Extract(ArrangedSave("h", TwoArmies(), "t"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Had the new file been put under the link's own name, the link would be gone.
  EXPECT_TRUE(std::filesystem::is_symlink("army3-1.txt"));
  EXPECT_TRUE(SameBytes(ReadFile("elsewhere/first.txt"), TwoArmies()[0]));
  // Here it is the other way round: the link gives way to a file with the army, and the FIFO it
  // led to stays.
  EXPECT_FALSE(std::filesystem::is_symlink("army3-2.txt"));
  EXPECT_TRUE(SameBytes(ReadFile("army3-2.txt"), TwoArmies()[1]));
  EXPECT_TRUE(std::filesystem::is_fifo("elsewhere/pipe"));
}
#endif

TEST_F(ExtractTest, AnOriginNoteInOtherCaseIsReplacedUnderItsName) {
  WriteFile("ARMY3-ORIGIN.TXT", "vortrane origin 1\n");
  RunResult run = Extract(ArrangedSave("h", TwoArmies(), "t"));
  EXPECT_EQ(run.exit_code, 0);
  // The earlier note lacks this text, so finding it proves that the note was written anew and not
  // just left there.
  EXPECT_NE(ReadFile("ARMY3-ORIGIN.TXT").find("army3-2.txt savegame.3"),
            std::string::npos);
  // No second note in small letters may appear beside the one in capitals.
  EXPECT_EQ(DirectoryNames(), (Names{"ARMY3-ORIGIN.TXT", "army3-1.txt",
                                     "army3-2.txt", "savegame.3"}));
}

#ifndef _WIN32
// A build reads the file of the exact name, so the other is left alone.
TEST_F(ExtractTest, BesideTheExactNameAFileInOtherCaseIsLeftAlone) {
  WriteFile("army3-1.txt", ArmyData("edited"));
  // On Windows the two names would mean one file, so this state can be set up only where case
  // counts.
  WriteFile("ARMY3-1.TXT", "other");
  RunResult run = Extract(ArrangedSave("h", TwoArmies(), "t"));
  EXPECT_EQ(run.output, "Wrote army3-1.txt.\n" + kKeptFirst +
                            "Wrote army3-2.txt.\n" + TooFewArmies(2));
  EXPECT_TRUE(SameBytes(ReadFile("ARMY3-1.TXT"), "other"));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt.bak"), ArmyData("edited")));
  EXPECT_EQ(DirectoryNames(),
            (Names{"ARMY3-1.TXT", "army3-1.txt", "army3-1.txt.bak",
                   "army3-2.txt", "army3-origin.txt", "savegame.3"}));
}

TEST_F(ExtractTest, AFifoOfTheNameIsReplacedWithoutWaitingForIt) {
  // No process has the other end open, so a run that opened the FIFO to compare it with the army
  // would wait without end.
  ASSERT_EQ(mkfifo("army3-1.txt", 0600), 0);
  RunResult run = Extract(ArrangedSave("h", TwoArmies(), "t"));
  // A FIFO holds no edit to keep, so there is no line about a kept copy.
  EXPECT_EQ(run.output, kWroteBoth + TooFewArmies(2));
  EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), TwoArmies()[0]));
}
#endif

}  // namespace
}  // namespace vortrane
