// check --json: one document on standard output and nothing on standard
// error, a line of its kind for every refusal and warning, on past a
// refusal, and the run's own failures among its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Json = nlohmann::ordered_json;

const std::vector<std::string> kCheckJson = {"check", "--json", "3"};

// Army 1 ends its lines with CR LF, army 2 has a tab: what an editor
// changes unasked.
std::vector<std::string> Armies() {
  return {ArmyData("Black Avengers\r\n"), ArmyData("Rijksguard\tx"),
          ArmyData("third"), ArmyData("fourth")};
}

void SaveAndExtract(const std::vector<std::string>& armies) {
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
}

// Army files written as given, beside no origin note.
void SaveWithFiles(const std::string& save,
                   const std::vector<std::string>& files) {
  WriteFile("savegame.3", save);
  for (std::size_t i = 0; i < files.size(); ++i) {
    WriteFile("army3-" + std::to_string(i + 1) + ".txt", files[i]);
  }
}

void Extracted() { SaveAndExtract(Armies()); }

void FileOf(int army, const std::string& bytes) {
  Extracted();
  WriteFile("army3-" + std::to_string(army) + ".txt", bytes);
}

// A record of the fourth army whose length reaches past the end of the
// file.
std::string SaveWithLongFourth() {
  std::vector<std::string> three = Armies();
  three.pop_back();
  return ArrangedSave("head", three, "") +
         ArmyRecord('4', ArmyData("cut"), 100);
}

// Behind army 2, 29 bytes that belong to no army.
std::string SaveWithBytesBetween() {
  const std::string pad(1, '\0');
  return "head" + ArmyRecord('1', ArmyData("one")) + pad +
         ArmyRecord('2', ArmyData("second")) + std::string(29, 'x') +
         ArmyRecord('3', ArmyData("3")) + ArmyRecord('4', ArmyData("four!")) +
         pad + "M the rest";
}

struct Line {
  std::string kind;
  std::string file;
  int army;             // 0 for a line about the savefile
  std::int64_t offset;  // of a layout line; -1 for the others
};

struct CheckCase {
  const char* name;
  std::function<void()> scene;
  int exit_code;
  std::vector<Line> lines;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

std::vector<CheckCase> CheckCases() {
  const std::string too_large = ArmyData(std::string(65536 - 6, 'x'));
  return {
      {"AsExtracted", Extracted, 0, {}},
      {"MissingArmyFile",
       [] {
         Extracted();
         std::filesystem::remove("army3-1.txt");
       },
       1,
       {{"missing", "army3-1.txt", 1, -1}}},
      {"ArmyFileThatIsADirectory",
       [] {
         Extracted();
         std::filesystem::remove("army3-4.txt");
         std::filesystem::create_directory("army3-4.txt");
       },
       1,
       {{"unreadable", "army3-4.txt", 4, -1}}},
      // Two army files refused: the check goes on past the first.
      {"NoMarkAndTooLarge",
       [too_large] {
         Extracted();
         WriteFile("army3-2.txt", "Rijksguard");
         WriteFile("army3-3.txt", too_large);
       },
       1,
       {{"mark", "army3-2.txt", 2, -1}, {"too-large", "army3-3.txt", 3, -1}}},
      {"ByteOrderMarkAndUtf16",
       [] {
         Extracted();
         WriteFile("army3-1.txt", "\xEF\xBB\xBF" + ArmyData("one"));
         WriteFile("army3-2.txt", std::string("\xFF\xFE[\0M\0", 6));
       },
       1,
       {{"byte-order-mark", "army3-1.txt", 1, -1},
        {"utf-16", "army3-2.txt", 2, -1}}},
      {"TooFewArmies",
       [] {
         std::vector<std::string> three = Armies();
         three.pop_back();
         SaveAndExtract(three);
       },
       1,
       {{"too-few-armies", "savegame.3", 0, -1}}},
      {"FourthArmyPastTheEnd",
       [] { SaveWithFiles(SaveWithLongFourth(), Armies()); },
       1,
       {{"negative-tail", "savegame.3", 0, -1}}},
      // The layout and an army file, both refused.
      {"OffLayoutAndNoMark",
       [] {
         WriteFile("savegame.3", SaveWithBytesBetween());
         ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
         WriteFile("army3-1.txt", "one");
       },
       1,
       {{"mark", "army3-1.txt", 1, -1}, {"layout", "savegame.3", 0, 42}}},
      {"EditorDamage",
       [] {
         Extracted();
         WriteFile("army3-1.txt", ArmyData("Black Avengers\n"));
         WriteFile("army3-2.txt", ArmyData("Rijksguard  x"));
       },
       0,
       {{"line-ends", "army3-1.txt", 1, -1}, {"tabs", "army3-2.txt", 2, -1}}},
      {"LoneCr",
       [] { FileOf(1, ArmyData("Black Avengers\r")); },
       0,
       {{"lone-cr", "army3-1.txt", 1, -1}}},
      {"Utf8AndAnsi",
       [] {
         Extracted();
         WriteFile("army3-3.txt", ArmyData("3 J\xC3\xA4ger"));
         WriteFile("army3-4.txt", ArmyData("4 M\xE4nner"));
       },
       0,
       {{"utf-8", "army3-3.txt", 3, -1}, {"ansi", "army3-4.txt", 4, -1}}},
      // The warnings of the files it can read follow the refusals.
      {"WarningsBesideARefusal",
       [] {
         Extracted();
         WriteFile("army3-1.txt", ArmyData("Black Avengers\n"));
         WriteFile("army3-2.txt", "Rijksguard");
         WriteFile("army3-4.txt", ArmyData("4 M\xE4nner"));
       },
       1,
       {{"mark", "army3-2.txt", 2, -1},
        {"line-ends", "army3-1.txt", 1, -1},
        {"ansi", "army3-4.txt", 4, -1}}},
      {"OriginChanged",
       [] {
         Extracted();
         std::vector<std::string> armies = Armies();
         armies[1] = ArmyData("Rijksguard\tsaved again");
         WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
         WriteFile("army3-2.txt", ArmyData("Rijksguard\tedited"));
       },
       0,
       {{"origin-changed", "army3-2.txt", 2, -1}}},
      {"ReadBack",
       [] {
         FileOf(1, ArmyData(" text " + ArmyRecord('7', ArmyData("nested"))));
       },
       0,
       {{"read-back", "army3-1.txt", 1, -1}}},
      // No read-back where something is refused.
      {"NoReadBackBesideARefusal",
       [] {
         FileOf(1, ArmyData(" text " + ArmyRecord('7', ArmyData("nested"))));
         WriteFile("army3-2.txt", "Rijksguard");
       },
       1,
       {{"mark", "army3-2.txt", 2, -1}}},
      // The fifth is missing and copied as it stands, which is no line.
      {"LaterArmyFiles",
       [too_large] {
         std::vector<std::string> armies = Armies();
         for (const char* text : {"fifth", "sixth", "seventh"}) {
           armies.push_back(ArmyData(text));
         }
         SaveAndExtract(armies);
         std::filesystem::remove("army3-5.txt");
         WriteFile("army3-6.txt", "sixth");
         WriteFile("army3-7.txt", too_large);
       },
       1,
       {{"mark", "army3-6.txt", 6, -1}, {"too-large", "army3-7.txt", 7, -1}}},
      {"MissingSavefile", [] {}, 1, {{"missing", "savegame.3", 0, -1}}},
  };
}

class CheckJson : public ScratchDirTest,
                  public ::testing::WithParamInterface<CheckCase> {};

Json LineJson(const Line& line) {
  Json object = {{"file", line.file},
                 {"army", line.army != 0 ? Json(line.army) : Json(nullptr)},
                 {"kind", line.kind}};
  if (line.offset >= 0) object["offset"] = line.offset;
  return object;
}

// The line without its message, which only has to be there.
Json WithoutMessage(Json line) {
  EXPECT_TRUE(line["message"].is_string()) << line;
  EXPECT_FALSE(line["message"].get<std::string>().empty()) << line;
  line.erase("message");
  return line;
}

TEST_P(CheckJson, GivesEachFindingItsKindAndGoesOnPastARefusal) {
  const CheckCase& c = GetParam();
  c.scene();
  const std::vector<std::string> before = DirectoryNames();
  const RunResult run = RunToolWith(kCheckJson);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.errors, "");
  const Json document = Json::parse(run.output);
  EXPECT_EQ(document["savefile"], "savegame.3");
  EXPECT_EQ(document["buildable"], c.exit_code == 0);
  Json lines = Json::array();
  for (const Json& line : document["lines"]) {
    lines.push_back(WithoutMessage(line));
  }
  Json expected = Json::array();
  for (const Line& line : c.lines) expected.push_back(LineJson(line));
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(DirectoryNames(), before);
  // The plain check ends as this one does, and where it has one line to
  // write, that line is the message.
  const RunResult plain = RunToolWith({"check", "3"});
  EXPECT_EQ(plain.exit_code, c.exit_code);
  if (document["lines"].size() == 1) {
    EXPECT_EQ(document["lines"][0]["message"].get<std::string>() + "\n",
              plain.errors);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckJson, ::testing::ValuesIn(CheckCases()),
                         [](const auto& test) {
                           return std::string(test.param.name);
                         });

class CheckJsonTest : public ScratchDirTest {};

// The messages are the plain check's lines, where it reports them.
TEST_F(CheckJsonTest, MessagesAreThePlainLines) {
  Extracted();
  WriteFile("army3-1.txt", ArmyData("Black Avengers\n"));
  WriteFile("army3-2.txt", ArmyData("Rijksguard  x"));
  const RunResult plain = RunToolWith({"check", "3"});
  std::string messages;
  const Json document = Json::parse(RunToolWith(kCheckJson).output);
  for (const Json& line : document["lines"]) {
    messages += line["message"].get<std::string>() + "\n";
  }
  EXPECT_EQ(messages, plain.errors);
}

// Saves 1 and 15 share their army files.
TEST_F(CheckJsonTest, ArmyFilesOfAnotherSave) {
  WriteFile("savegame.1", ArrangedSave("head", Armies(), "tail"));
  WriteFile("savegame.15", ArrangedSave("other", Armies(), "tail"));
  std::vector<std::string> armies = Armies();
  armies[0] = ArmyData("fifteen");
  WriteFile("savegame.15", ArrangedSave("head", armies, "tail"));
  ASSERT_EQ(RunToolWith({"extract", "15"}).exit_code, 0);
  const RunResult run = RunToolWith({"check", "--json", "1"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  const Json document = Json::parse(run.output);
  EXPECT_EQ(document["savefile"], "savegame.1");
  ASSERT_FALSE(document["lines"].empty());
  for (const Json& line : document["lines"]) {
    EXPECT_EQ(line["kind"], "origin-other-save") << line;
  }
  EXPECT_EQ(document["lines"][0]["file"], "army1-1.txt");
  EXPECT_EQ(document["lines"][0]["army"], 1);
}

TEST_F(CheckJsonTest, ManyTagsIsALineAboutTheSavefile) {
  std::vector<std::string> armies(33, ArmyData("x"));
  SaveAndExtract(armies);
  const RunResult run = RunToolWith(kCheckJson);
  EXPECT_EQ(run.errors, "");
  const Json line = Json::parse(run.output)["lines"][0];
  EXPECT_EQ(line["kind"], "many-tags");
  EXPECT_EQ(line["army"], nullptr);
  EXPECT_EQ(line["file"], "savegame.3");
}

// Where a Windows child runs the test again, the runs before its own give
// nothing: the loops then go on to the most there may be.
constexpr int kMostFaults = 1000;

// Takes the count that a faultless run writes on its last line out of its
// output; kMostFaults where there is none.
int LastToFail(RunResult& clean) {
  if (!clean.output.ends_with("\n")) return kMostFaults;
  const std::size_t line = clean.output.rfind('\n', clean.output.size() - 2);
  const std::size_t start = line == std::string::npos ? 0 : line + 1;
  const int count = std::atoi(clean.output.c_str() + start);
  clean.output.resize(start);
  return count > 0 ? count : kMostFaults;
}

// The run's document; a discarded value, and a failure, where its output
// is none.
Json DocumentOf(const RunResult& run) {
  const Json document = Json::parse(run.output, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << run.output;
  return document;
}

// A failure of the run itself is the document's last line, of kind run.
// On Windows a child runs the test again up to its call, so the scenes of
// the runs in a child are written, not extracted.
TEST_F(CheckJsonTest, TooLittleMemoryIsALineOfTheRun) {
  SaveWithFiles(ArrangedSave("head", Armies(), "tail"), Armies());
  const RunResult run = RunInChildWithErrors(
      [] {
        SetLargestFreeBlockForTesting(64527);
        RunCommandLine(kCheckJson);
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, "");
  const Json document = Json::parse(run.output);
  EXPECT_EQ(document["buildable"], false);
  EXPECT_EQ(document["lines"],
            Json::parse(R"([{"file": "savegame.3", "army": null, "kind": "run",
              "message": "vortrane: not enough memory for the work buffer; )"
                        R"(nothing was written."}])"));
}

// An army file saved again while the check reads it ends the run, and the
// line of it is an army's line of kind run.
TEST_F(CheckJsonTest, AFileChangedWhileReadIsALineOfTheRun) {
  SaveWithFiles(ArrangedSave("head", Armies(), "tail"), Armies());
  const RunResult run = RunInChildWithErrors(
      [] {
        SetInputOpenActionForTesting(
            [](const ByteString& name, OpenMoment moment) {
              if (name == "army3-2.txt" && moment == OpenMoment::kOpened) {
                WriteFile(name, ArmyData("Rijksguard\tsaved again"));
              }
            });
        RunCommandLine(kCheckJson);
      },
      "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, "");
  const Json document = DocumentOf(run);
  ASSERT_FALSE(document.is_discarded());
  EXPECT_EQ(document["buildable"], false);
  const Json& last = document["lines"].back();
  EXPECT_EQ(last["kind"], "run") << document;
  EXPECT_EQ(last["file"], "army3-2.txt");
  EXPECT_EQ(last["army"], 2);
  EXPECT_NE(last["message"].get<std::string>().find("changed while"),
            std::string::npos)
      << last;
}

// Whichever file operation fails, the run ends with its document alone.
TEST_F(CheckJsonTest, EveryFailingFileOperationIsALineOfTheDocument) {
  std::vector<std::string> files = Armies();
  files[0] = ArmyData("Black Avengers\n");
  SaveWithFiles(ArrangedSave("head", Armies(), "tail"), files);
  RunResult clean = RunInChildWithErrors(
      [] {
        SetFailingFileOperationForTesting(0);
        try {
          SetEndProgramThrowsForTesting(true);
          RunCommandLine(kCheckJson);
        } catch (const ProgramEnded&) {
        }
        SetEndProgramThrowsForTesting(false);
        WriteLine(std::to_string(CountedFileOperationsForTesting()));
      },
      "");
  const int operations = LastToFail(clean);
  int failed = 0;
  for (int n = 1; n <= operations; ++n) {
    SCOPED_TRACE("failing file operation " + std::to_string(n));
    const RunResult run = RunInChildWithErrors(
        [n] {
          SetFailingFileOperationForTesting(static_cast<std::uint32_t>(n));
          RunCommandLine(kCheckJson);
        },
        "");
    EXPECT_EQ(run.errors, "");
    const Json document = DocumentOf(run);
    if (run.exit_code == 0 || document.is_discarded()) continue;
    ++failed;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(document["buildable"], false);
    const Json& lines = document["lines"];
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Json& line) {
      return line["kind"] == "run" || line["kind"] == "unreadable";
    })) << document;
  }
  EXPECT_GT(failed, 0);
}

// Whichever allocation fails once the command is parsed, the document
// still comes, with the line of the lack of memory; before it, the line is
// the plain one.
TEST_F(CheckJsonTest, EveryFailingAllocationIsALineOfTheDocument) {
  SaveWithFiles(ArrangedSave("head", Armies(), "tail"), Armies());
  RunResult clean = RunInChildWithErrors(
      [] {
        SetFailingAllocationForTesting(0);
        try {
          SetEndProgramThrowsForTesting(true);
          RunCommandLine(kCheckJson);
        } catch (const ProgramEnded&) {
        }
        SetEndProgramThrowsForTesting(false);
        const std::uint32_t count = CountedAllocationsForTesting();
        WriteLine(std::to_string(count));
      },
      "");
  const int allocations = LastToFail(clean);
  bool document_begun = false;
  for (int n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    const RunResult run = RunInChildWithErrors(
        [n] {
          SetFailingAllocationForTesting(static_cast<std::uint32_t>(n));
          RunCommandLine(kCheckJson);
        },
        "");
    // An allocation that may fail, such as the reserve's, leaves the run
    // its work.
    if (run.exit_code == 0) {
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(run.output, clean.output);
      continue;
    }
    EXPECT_EQ(run.exit_code, 1);
    if (!run.errors.empty()) {
      EXPECT_FALSE(document_begun) << run.errors;
      EXPECT_EQ(run.output, "");
      continue;
    }
    document_begun = true;
    const Json document = DocumentOf(run);
    if (document.is_discarded()) continue;
    EXPECT_EQ(document["lines"].back()["kind"], "run") << document;
  }
}

// A usage error is no check: its line stays text where it always goes.
TEST_F(CheckJsonTest, AUsageErrorStaysText) {
  const RunResult run = RunToolWith({"check", "--json"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("vortrane: "), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace vortrane
