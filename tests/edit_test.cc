// The edit command with EDITOR set to small scripts that edit the text as
// a player would: what the editor gets, what comes back into the army
// file, what is refused and where the player's text is then kept, and the
// editor that fails or is not there.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/fixture.h"

namespace vortrane {
namespace {

using Words = std::vector<std::string>;

// ArmyData puts the mark [MERCA in front, so each text reads [MERCANARIES] from its first byte.
// There are five armies so that tests can reach one beyond the first four.
const std::vector<std::string> kArmies = {
    ArmyData("NARIES]\r\nName=Iron Wolves\r\n"),
    ArmyData("NARIES]\r\nName=Black Avengers\r\nUnit=Knights\t6\t95\r\n"),
    ArmyData("NARIES]\r\nName=Third\r\n"),
    ArmyData("NARIES]\r\nName=Fourth\r\n"),
    ArmyData("NARIES]\r\nName=Fifth\r\n"),
};
// Armies are numbered from 1, so index 1 is army 2. The reference is bound while the file's
// statics are set up in order, so it has to stay below kArmies.
const std::string& kArmy2 = kArmies[1];
// The name the first kept text of army 2 gets. When it is taken, the tool goes on to numbered
// names, as KeptTextsNeverReplaceOneAnother shows.
constexpr char kKept[] = "army3-2.txt.edit.txt";

// An environment variable set, or unset where `value` is null, for the
// test's lifetime; the tool started meanwhile inherits it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied before Set runs, because the storage getenv points to may change or
    // go away when the variable is set.
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  // An empty `old_` unsets the variable again, where an empty string would set it to nothing.
  // Objects in one scope end in reverse order, so nested changes of one name unwind properly.
  ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }
  // A copy would put the old value back a second time, at its own end, over whatever was set
  // since.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const char* value) {
#ifdef _WIN32
    // Windows keeps the process environment and the C runtime keeps its own copy, which getenv
    // reads, so both are set. A null value removes the variable from the first; _putenv_s takes no
    // null and removes it on an empty string.
    SetEnvironmentVariableA(name_, value);
    _putenv_s(name_, value != nullptr ? value : "");
#else
    if (value != nullptr) {
      // The 1 lets setenv replace a value that is already there; with 0 the old one would stay.
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
#endif
  }

  // The pointer is kept, not the characters, so the name must outlive the object; the tests pass
  // string literals.
  const char* name_;
  // Holds no value where the variable was not set, which differs from set but empty.
  std::optional<std::string> old_;
};

// What the script that stands for the editor does besides saving the text.
enum class Besides {
  kNothing,
  // Another program writes the army file while the editor runs.
  kArmyFileWritten,
  // The editor takes the text away.
  kTextRemoved,
};

// A scratch directory of its own holds the editor's script, a copy of the
// text it was given, and the text it saves, where the test gives one.
class EditTest : public ScratchDirTest {
 protected:
  // The base directory is set up first and stays the one the tool works in. The editor's files go
  // into a second one, so comparisons of the army directory don't see them.
  void SetUp() override {
    ScratchDirTest::SetUp();
    editor_dir_ = MakeScratchDir();
    // With an empty name, EditorFile would give bare names and the scripts would land among the
    // army files. A fatal failure in SetUp keeps the test body from running.
    ASSERT_FALSE(editor_dir_.empty());
  }
  void TearDown() override {
    std::filesystem::remove_all(editor_dir_);
    ScratchDirTest::TearDown();
  }

  std::string EditorFile(const std::string& name) const {
    return (std::filesystem::path(editor_dir_) / name).string();
  }

  // The editor's command: a script that keeps a copy of the text it is
  // given, saves `saved` over it where given, and ends with `status`.
  std::string Editor(const std::optional<std::string>& saved, int status = 0,
                     Besides besides = Besides::kNothing) {
    // The text goes through a file and not into the script, so NULs, quotes, CRs and lone bytes
    // reach the tool exactly as the test wrote them, with no escaping.
    if (saved) WriteFile(EditorFile("saved"), *saved);
    WriteFile(EditorFile("other"), "another program's army\r\n");
#ifdef _WIN32
    // The copy of the given text comes first, before a later step overwrites or deletes %1. /b
    // copies past a Ctrl-Z byte, /y asks nothing, and the @ and >nul keep the script silent, since
    // tests compare the whole output.
    std::string script =
        "@copy /y /b %1 \"" + EditorFile("given") + "\" >nul\r\n";
    if (saved) {
      script += "@copy /y /b \"" + EditorFile("saved") + "\" %1 >nul\r\n";
    }
    if (besides == Besides::kArmyFileWritten) {
      script +=
          "@copy /y /b \"" + EditorFile("other") + "\" army3-2.txt >nul\r\n";
    } else if (besides == Besides::kTextRemoved) {
      script += "@del %1\r\n";
    }
    // Without an explicit status the script could end with that of its last copy or del, and the
    // cases that test a failing editor need theirs exactly.
    script += "@exit /b " + std::to_string(status) + "\r\n";
    WriteFile(EditorFile("edit.cmd"), script);
    return "\"" + EditorFile("edit.cmd") + "\"";
#else
    // As on Windows, the given text is copied before anything touches it. The double quotes around
    // $1 keep a path with blanks or other shell signs in one piece.
    std::string script = "cp \"$1\" '" + EditorFile("given") + "'\n";
    if (saved) script += "cp '" + EditorFile("saved") + "' \"$1\"\n";
    if (besides == Besides::kArmyFileWritten) {
      // The bare name works because the editor runs in the directory of the army files, which is
      // also the tool's.
      script += "cp '" + EditorFile("other") + "' army3-2.txt\n";
    } else if (besides == Besides::kTextRemoved) {
      script += "rm \"$1\"\n";
    }
    script += "exit " + std::to_string(status) + "\n";
    WriteFile(EditorFile("edit.sh"), script);
    // Started through sh, the script needs no execute permission. It also makes EDITOR a command
    // of two words, with the text's path added behind them.
    return "sh '" + EditorFile("edit.sh") + "'";
#endif
  }

  // Runs `vortrane edit 3 K` with the editor, VISUAL unset.
  RunResult Edit(const std::string& editor, const Words& words = {"3", "2"}) {
    // VISUAL comes before EDITOR, so one set on the developer's machine would otherwise be started
    // in place of the script. Both variables return to their old values once the tool has ended.
    const ScopedVariable visual("VISUAL", nullptr);
    const ScopedVariable chosen("EDITOR", editor.c_str());
    // The words follow the command name, so the default gives `edit 3 2`; a test passes others to
    // name another army or leave K out.
    Words all = {"edit"};
    all.insert(all.end(), words.begin(), words.end());
    return RunToolWith(all);
  }

  // Each run of a script from Editor overwrites this copy, so it shows what the latest one got. A
  // test that needs an earlier text must read it before the next run.
  std::string Given() const { return ReadFile(EditorFile("given")); }

  std::string editor_dir_;
};

// The save of five armies, extracted as the player would.
void ExtractedSave() {
  WriteFile("savegame.3", ArrangedSave("head", kArmies, "tail"));
  // A failed ASSERT leaves this helper alone, not the test that called it; it also requires the
  // helper to return void.
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
}

// Neither the edit's directory nor a temporary file stays.
::testing::AssertionResult NothingOfTheRunLeft() {
  for (const std::string& name : DirectoryNames()) {
    // rfind with position 0 can match at the start and nowhere else, so this is a test for the
    // prefix, which covers the edit directory's .vortrane-edit- too.
    if (name.rfind(".vortrane", 0) == 0) {
      return ::testing::AssertionFailure() << name << " stayed";
    }
  }
  return ::testing::AssertionSuccess();
}

// Replaces the first occurrence and no other, so a text with two tabs takes two calls. `from` must
// occur in the text: otherwise find gives npos and replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

std::string Utf16LittleEndian(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

struct EditCase {
  const char* name;
  // The text the editor saves, made from the one it was given; none keeps
  // it as it is.
  std::function<std::string(const std::string&)> save;
  // What the script ends with, as opposed to `exit_code`, which is the tool's own.
  int editor_status;
  int exit_code;
  // The whole standard output and, in `errors`, the whole standard error. A case writes 'EDITOR'
  // in `errors` where the message quotes the editor's command, which holds a scratch path no case
  // can know.
  std::string output;
  std::string errors;
  // Army file 2 afterwards; none where it is as it was.
  std::optional<std::string> army_file;
  // Whether the saved text is kept as army3-2.txt.edit.txt.
  bool kept;
};
// GoogleTest prints a failing case by its name through this, and not as a dump of the struct's
// bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

constexpr char kAsItWasKept[] =
    "army3-2.txt is as it was, and your text is kept as "
    "army3-2.txt.edit.txt.\n";

class Edits : public EditTest,
              public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edits, TakeBackWhatPassesAndKeepTheRest) {
  const EditCase& c = GetParam();
  ExtractedSave();
  // Taken after the extraction, so that the comparison at the end shows what the edit alone
  // changed.
  const Files before = DirectoryContents();
  std::optional<std::string> saved;
  // The function gets the army's own bytes in place of the text the tool hands out. Both are the
  // same here because army 2 is plain ASCII, which UTF-8 leaves as it is.
  if (c.save) saved = c.save(kArmy2);
  const std::string editor = Editor(saved, c.editor_status);
  RunResult run = Edit(editor);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.output, c.output);
  std::string errors = c.errors;
  // Looked for first, since Replaced throws where there is nothing to replace and most cases don't
  // quote the command.
  if (errors.find("'EDITOR'") != std::string::npos) {
    errors = Replaced(errors, "'EDITOR'", "'" + editor + "'");
  }
  EXPECT_EQ(run.errors, errors);
  EXPECT_EQ(Given(), kArmy2);
  // The expected directory is the one before the edit with at most two changes: a new army file or
  // a kept text. Comparing everything also catches a changed savefile or a stray file. A case with
  // `kept` set must have a `save`, as *saved is read.
  Files expected = before;
  if (c.army_file) expected["army3-2.txt"] = *c.army_file;
  if (c.kept) expected[kKept] = *saved;
  EXPECT_EQ(DirectoryContents(), expected);
  EXPECT_TRUE(NothingOfTheRunLeft());
}

// Each case runs the same test. Accepted texts give exit code 0 and a written file, with or
// without a warning; refused ones give 1, leave the army file alone and, where the text was
// changed, keep it.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Edits,
    ::testing::Values(
        EditCase{"no_change", nullptr, 0, 0, "army3-2.txt: no change.\n", "",
                 std::nullopt, false},
        EditCase{"letters_added",
                 [](const std::string& text) {
                   // The five letters take two bytes each in UTF-8 and come back as the single
                   // bytes 84 94 81 E1 82 of code page 437.
                   return text + "Name=\u00E4\u00F6\u00FC\u00DF\u00E9\r\n";
                 },
                 0, 0, "Wrote army3-2.txt.\n", "",
                 kArmy2 + "Name=\x84\x94\x81\xE1\x82\r\n", false},
        EditCase{"euro_typed",
                 [](const std::string& text) {
                   return Replaced(text, "Knights", "Knights\u20AC");
                 },
                 0, 1, "",
                 "army3-2.txt: line 3, column 13: \"\u20AC\" (U+20AC) has no "
                 "byte in code page 437\n" +
                     std::string(kAsItWasKept),
                 std::nullopt, true},
        EditCase{"byte_order_mark_added",
                 [](const std::string& text) { return "\xEF\xBB\xBF" + text; },
                 0, 0, "army3-2.txt: no change.\n", "", std::nullopt, false},
        EditCase{"byte_order_mark_and_a_letter",
                 [](const std::string& text) {
                   // The three bytes of the mark are dropped and the letter becomes 84, so the
                   // army file begins with [MERCA again.
                   return "\xEF\xBB\xBF" +
                          Replaced(text, "Knights", "Ritter\u00E4");
                 },
                 0, 0, "Wrote army3-2.txt.\n", "",
                 Replaced(kArmy2, "Knights", "Ritter\x84"), false},
        EditCase{"utf16_with_its_mark",
                 [](const std::string&) {
                   return Utf16LittleEndian(
                       u"[MERCANARIES]\r\nName=J\u00E4ger\r\n"
                       u"Unit=Knights\t6\t95\r\n");
                 },
                 0, 0, "Wrote army3-2.txt.\n", "",
                 Replaced(kArmy2, "Black Avengers", "J\x84ger"), false},
        EditCase{
            "line_ends_changed",
            [](const std::string& text) {
              // Dropping every CR leaves bare LFs. That brings a warning and no refusal, so the
              // text is written all the same.
              std::string lf;
              for (char ch : text) {
                if (ch != '\r') lf.push_back(ch);
              }
              return lf;
            },
            0, 0, "Wrote army3-2.txt.\n",
            "Warning: army3-2.txt ends lines with LF alone where its "
            "army ended them with CR LF: the game may not read its "
            "lines.\n",
            ArmyData("NARIES]\nName=Black Avengers\nUnit=Knights\t6\t95\n"),
            false},
        EditCase{"tabs_expanded",
                 [](const std::string& text) {
                   // Army 2 has two tabs. The inner call replaces the first, and as its blanks
                   // hold no tab, the outer call reaches the second.
                   return Replaced(Replaced(text, "\t", "    "), "\t", "    ");
                 },
                 0, 0, "Wrote army3-2.txt.\n",
                 "Warning: army3-2.txt has blanks where its army had tabs: "
                 "an editor expanded them, and the game finds an army's "
                 "fields by its tabs.\n",
                 Replaced(Replaced(kArmy2, "\t", "    "), "\t", "    "), false},
        EditCase{"mark_deleted",
                 [](const std::string& text) { return text.substr(1); }, 0, 1,
                 "",
                 "army3-2.txt: does not begin with [MERCA, as an army must, "
                 "so savegame.x would not hold it as an army.\n" +
                     std::string(kAsItWasKept),
                 std::nullopt, true},
        EditCase{"emptied", [](const std::string&) { return std::string(); }, 0,
                 1, "",
                 "army3-2.txt: does not begin with [MERCA, as an army must, "
                 "so savegame.x would not hold it as an army.\n" +
                     std::string(kAsItWasKept),
                 std::nullopt, true},
        EditCase{"too_long",
                 [](const std::string& text) {
                   // Fills the text to 65536 bytes, one more than an army holds; the next case
                   // stops at 65535, which still passes.
                   return text + std::string(65536 - text.size(), 'x');
                 },
                 0, 1, "",
                 "army3-2.txt: is 65536 bytes long; an army holds at most "
                 "65535.\n" +
                     std::string(kAsItWasKept),
                 std::nullopt, true},
        EditCase{"longest",
                 [](const std::string& text) {
                   return text + std::string(65535 - text.size(), 'x');
                 },
                 0, 0, "Wrote army3-2.txt.\n", "",
                 kArmy2 + std::string(65535 - kArmy2.size(), 'x'), false},
        // Each place once, and the mark as well.
        EditCase{"several_faults",
                 [](const std::string& text) {
                   // Columns count characters, not bytes. Name=Black Av takes 13 columns, the lone
                   // byte E4 stands at 14, and five letters and a blank lead to the face at 21.
                   // The euro sign pushes the mark off the start, which gives the fourth fault.
                   return "\u20AC" +
                          Replaced(text, "Avengers", "Av\xE4ngers \u263A");
                 },
                 0, 1, "",
                 "army3-2.txt: line 1, column 1: \"\u20AC\" (U+20AC) has no "
                 "byte in code page 437\n"
                 "army3-2.txt: line 2, column 14: the byte E4 is neither "
                 "UTF-8 nor UTF-16 with its byte order mark\n"
                 "army3-2.txt: line 2, column 21: \"\u263A\" (U+263A) stands "
                 "for the control byte 01, which army3-2.txt did not hold\n"
                 "army3-2.txt: does not begin with [MERCA, as an army must, "
                 "so savegame.x would not hold it as an army.\n" +
                     std::string(kAsItWasKept),
                 std::nullopt, true},
        EditCase{"editor_failed_without_a_change", nullptr, 1, 1, "",
                 "The editor 'EDITOR' ended with status 1; army3-2.txt is as "
                 "it was.\n",
                 std::nullopt, false},
        EditCase{"editor_failed_after_a_change",
                 [](const std::string& text) { return text + "Gold=5\r\n"; }, 1,
                 1, "",
                 "The editor 'EDITOR' ended with status 1; " +
                     std::string(kAsItWasKept),
                 std::nullopt, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EditTest, WritesAnArmyFileThatIsNotThereFirst) {
  WriteFile("savegame.3", ArrangedSave("head", kArmies, "tail"));
  RunResult run = Edit(Editor(kArmy2 + "Gold=5\r\n"));
  EXPECT_EQ(run.exit_code, 0);
  // The first line is for the army file made from the savefile so that there is something to edit,
  // the second for the edited text.
  EXPECT_EQ(run.output, "Wrote army3-2.txt.\nWrote army3-2.txt.\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Given(), kArmy2);
  EXPECT_EQ(ReadFile("army3-2.txt"), kArmy2 + "Gold=5\r\n");
  // The leading line feed ties the match to the start of a line in the origin file, so the name
  // can't match in the middle of another entry.
  EXPECT_NE(ReadFile("army3-origin.txt").find("\narmy3-2.txt savegame.3 "),
            std::string::npos);
  EXPECT_EQ(DirectoryNames(),
            Words({"army3-2.txt", "army3-origin.txt", "savegame.3"}));
}

// Code page 437 letters, signs and control bytes in UTF-8; the glyph of a
// control byte the army held comes back as that byte.
TEST_F(EditTest, TheEditorGetsTheTextInUtf8) {
  // The length 15 is given because the text holds a NUL, where a plain literal would end: 2 bytes
  // of line end, 5 of Name=, 6 odd bytes and 2 of line end.
  const std::string army =
      ArmyData(std::string("\r\nName=\x84\x8E\xE1\0\x01\xB0\r\n", 15));
  std::vector<std::string> armies = kArmies;
  armies[1] = army;
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  WriteFile("army3-2.txt", army);
  // The face stands once in the army's own place and once on a new line. It is accepted as byte 01
  // in both, since this army held that byte; in the several_faults case it is refused.
  RunResult run = Edit(Editor(
      "[MERCA\r\nName=\u00E4\u00C4\u00DF\u2205\u263A\u2591\r\n\u263A\r\n"));
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(Given(), "[MERCA\r\nName=\u00E4\u00C4\u00DF\u2205\u263A\u2591\r\n");
  EXPECT_EQ(ReadFile("army3-2.txt"), army + "\x01\r\n");
}

TEST_F(EditTest, AnArmyOfEveryByteComesBackUnchanged) {
  std::string every;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte)
    every.push_back(static_cast<char>(byte));
  const std::string army = ArmyData(every);
  std::vector<std::string> armies = kArmies;
  armies[1] = army;
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  WriteFile("army3-2.txt", army);
  RunResult same = Edit(Editor(std::nullopt));
  EXPECT_EQ(same.exit_code, 0) << same.errors;
  EXPECT_EQ(same.output, "army3-2.txt: no change.\n");
  // Read now, because the second run overwrites the copy.
  const std::string given = Given();
  // The first run shows that an untouched text counts as no change. Here the text differs, so all
  // 256 values have to come back from UTF-8 into the file that is written.
  RunResult added = Edit(Editor(given + "\r\nGold=5"));
  EXPECT_EQ(added.exit_code, 0) << added.errors;
  EXPECT_EQ(ReadFile("army3-2.txt"), army + "\r\nGold=5");
  EXPECT_TRUE(NothingOfTheRunLeft());
}

// A build writes the armies from the fifth on from their files too, so an
// edit of one is an edit as any other, without a word of its own, and the
// next build takes it.
TEST_F(EditTest, ArmyFiveIsEditedAsAnyOtherAndTheBuildTakesIt) {
  ExtractedSave();
  RunResult run = Edit(Editor(kArmies[4] + "Gold=5\r\n"), {"3", "5"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Wrote army3-5.txt.\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Given(), kArmies[4]);
  EXPECT_EQ(ReadFile("army3-5.txt"), kArmies[4] + "Gold=5\r\n");
  RunResult build = RunToolWith({"build", "3"});
  EXPECT_EQ(build.exit_code, 0) << build.errors;
  EXPECT_EQ(build.errors, "");
  std::vector<std::string> armies = kArmies;
  armies[4] += "Gold=5\r\n";
  // The fifth army is now longer than in savegame.3, so this also checks that its record was
  // rebuilt around the new length.
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("head", armies, "tail")));
}

// What a build warns of in the file of an army from the fifth on, the edit
// warns of too.
TEST_F(EditTest, ArmyFiveGetsTheBuildsWarnings) {
  ExtractedSave();
  // One line end is changed, the first before Name; a single bare LF is enough for the warning.
  RunResult run =
      Edit(Editor(Replaced(kArmies[4], "\r\nName", "\nName")), {"3", "5"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Wrote army3-5.txt.\n");
  EXPECT_NE(run.errors.find("Warning: army3-5.txt ends lines with LF alone"),
            std::string::npos)
      << run.errors;
}

// The game saved again after the extraction: the build would warn, and so
// does the edit.
TEST_F(EditTest, WarnsOfWhereTheArmyFileCameFrom) {
  ExtractedSave();
  std::vector<std::string> armies = kArmies;
  // The army file still holds 95 from the extraction while the savefile now holds 90. The edit
  // succeeds with exit code 0 and reports the difference as a warning.
  armies[1] = Replaced(kArmy2, "95", "90");
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  RunResult run = Edit(Editor(kArmy2 + "Gold=5\r\n"));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            "Warning: savegame.3 has changed since army3-2.txt came from it "
            "(the game may have saved again, or a backup was put back): "
            "savegame.x holds the army "
            "file's text, not army 2 as savegame.3 holds it now.\n");
}

struct ArmyWordCase {
  const char* name;
  std::string word;
  std::string problem;
};
void PrintTo(const ArmyWordCase& c, std::ostream* out) { *out << c.name; }

class ArmyWord : public EditTest,
                 public ::testing::WithParamInterface<ArmyWordCase> {};

TEST_P(ArmyWord, ThatNamesNoArmyIsAUsageError) {
  ExtractedSave();
  const Files before = DirectoryContents();
  // The script would change army 2 if it were started, so the unchanged directory and the absent
  // copy of the given text together show that the word is checked before the editor runs.
  RunResult run = Edit(Editor(kArmy2 + "x"), {"3", GetParam().word});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, GetParam().problem + "\nTry 'vortrane --help'.\n");
  EXPECT_EQ(DirectoryContents(), before);
  EXPECT_FALSE(FileExists(EditorFile("given")));
}

// The twenty-digit number is above the largest 64-bit value, 18446744073709551615. It must be
// reported as typed and not wrap around to an army that exists.
INSTANTIATE_TEST_SUITE_P(
    Words, ArmyWord,
    ::testing::Values(
        ArmyWordCase{"past_the_last", "6",
                     "vortrane: there is no army 6: savegame.3 holds 5 armies"},
        ArmyWordCase{"zero", "0",
                     "vortrane: there is no army 0: savegame.3 holds 5 armies"},
        ArmyWordCase{"far_past", "99999999999999999999",
                     "vortrane: there is no army 99999999999999999999: "
                     "savegame.3 holds 5 armies"},
        ArmyWordCase{"letters", "x2",
                     "vortrane: 'x2' is not an army number: digits, 1 for the "
                     "save's first army"},
        ArmyWordCase{"sign", "+2",
                     "vortrane: '+2' is not an army number: digits, 1 for the "
                     "save's first army"},
        ArmyWordCase{"empty", "",
                     "vortrane: '' is not an army number: digits, 1 for the "
                     "save's first army"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EditTest, KIsRequired) {
  ExtractedSave();
  RunResult run = Edit(Editor(std::nullopt), {"3"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.errors, "vortrane: K is required\nTry 'vortrane --help'.\n");
}

TEST_F(EditTest, ASaveOfOneArmyIsCountedSo) {
  // One army makes the message say "1 army", while the five of the other tests give "5 armies".
  WriteFile("savegame.3", ArrangedSave("head", {kArmies[0]}, "tail"));
  RunResult run = Edit(Editor(std::nullopt), {"3", "2"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.errors,
            "vortrane: there is no army 2: savegame.3 holds 1 army\n"
            "Try 'vortrane --help'.\n");
}

// The new file would replace what another program wrote while the editor
// ran: that stays, and so does the player's text.
TEST_F(EditTest, AnArmyFileWrittenMeanwhileIsNotReplaced) {
  ExtractedSave();
  const std::string saved = kArmy2 + "Gold=5\r\n";
  // The script saves a valid text and then overwrites the army file itself, so the tool finds a
  // good edit and a file that is no longer the one it read.
  RunResult run = Edit(Editor(saved, 0, Besides::kArmyFileWritten));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "army3-2.txt: changed while vortrane read it, so it was not "
            "replaced; your text is kept as army3-2.txt.edit.txt.\n");
  // Compared with the source of the script's copy, so the other program's bytes must have stayed
  // whole.
  EXPECT_EQ(ReadFile("army3-2.txt"), ReadFile(EditorFile("other")));
  EXPECT_EQ(ReadFile(kKept), saved);
  EXPECT_TRUE(NothingOfTheRunLeft());
}

TEST_F(EditTest, ATextTheEditorTookAwayLeavesTheArmyFile) {
  ExtractedSave();
  const Files before = DirectoryContents();
  RunResult run = Edit(Editor(std::nullopt, 0, Besides::kTextRemoved));
  EXPECT_EQ(run.exit_code, 1);
  const std::string start = "The editor left no file .vortrane-edit-";
  const std::string end = "/army3-2.txt; army3-2.txt is as it was.\n";
  EXPECT_EQ(run.errors.rfind(start, 0), 0u) << run.errors;
  // The directory's name ends in six characters that differ from run to run. They can't be
  // compared, so the start, the end and the total length are checked around them.
  EXPECT_EQ(run.errors.size(), start.size() + 6 + end.size()) << run.errors;
  EXPECT_TRUE(run.errors.ends_with(end)) << run.errors;
  EXPECT_EQ(DirectoryContents(), before);
}

// Numbered as kept copies are, above the highest in any letter case and
// over nothing, whatever it is.
TEST_F(EditTest, KeptTextsNeverReplaceOneAnother) {
  ExtractedSave();
  // The plain name is taken, 3 is taken in capitals and 4 by a directory, so the next free number
  // is 5. The 07 has a leading zero and doesn't count; if it did, the answer would be 8.
  WriteFile("army3-2.txt.edit.txt", "first");
  WriteFile("ARMY3-2.TXT.EDIT.3.TXT", "third");
  std::filesystem::create_directory("army3-2.txt.edit.4.txt");
  WriteFile("army3-2.txt.edit.07.txt", "not a number of the tool's");
  const std::string saved = "no mark\r\n";
  RunResult run = Edit(Editor(saved));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(
      run.errors.ends_with("army3-2.txt is as it was, and your text is kept as "
                           "army3-2.txt.edit.5.txt.\n"))
      << run.errors;
  EXPECT_EQ(ReadFile("army3-2.txt.edit.5.txt"), saved);
  EXPECT_EQ(ReadFile("army3-2.txt.edit.txt"), "first");
  EXPECT_EQ(ReadFile("ARMY3-2.TXT.EDIT.3.TXT"), "third");
  // The text kept as number 5 now counts as well, so the same refusal goes to 6.
  RunResult again = Edit(Editor(saved));
  EXPECT_TRUE(again.errors.ends_with("army3-2.txt.edit.6.txt.\n"))
      << again.errors;
}

TEST_F(EditTest, AnEditorThatIsNotThereLeavesTheArmyFile) {
  ExtractedSave();
  const Files before = DirectoryContents();
#ifdef _WIN32
  const std::string missing = "C:\\nowhere\\no-editor.exe";
#else
  const std::string missing = "/nowhere/no-editor";
#endif
  RunResult run = Edit(missing);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  // The shell or cmd.exe says first what it did not find.
  EXPECT_TRUE(run.errors.ends_with("Cannot start the editor '" + missing +
                                   "' that EDITOR names; army3-2.txt is as it "
                                   "was.\n"))
      << run.errors;
  EXPECT_EQ(DirectoryContents(), before);
  EXPECT_TRUE(NothingOfTheRunLeft());
}

// However long the editor's command, the line keeps the kept text's name.
TEST_F(EditTest, ALongEditorCommandIsNamedWhole) {
  ExtractedSave();
  // The 300 blanks make the command long without changing what the shell runs. Status 1 is needed
  // to get the message that quotes the command in full.
  const std::string editor =
      Editor(kArmy2 + "Gold=5\r\n", 1) + std::string(300, ' ');
  RunResult run = Edit(editor);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors,
            "The editor '" + editor + "' ended with status 1; " + kAsItWasKept);
}

// VISUAL comes first, where it is set and not empty.
TEST_F(EditTest, VisualBeforeEditor) {
  ExtractedSave();
  const std::string editor = Editor(kArmy2 + "Gold=5\r\n");
  {
    const ScopedVariable visual("VISUAL", editor.c_str());
    // EDITOR names a program that doesn't exist, so the edit can succeed only through VISUAL.
    const ScopedVariable other("EDITOR", "no-such-editor");
    EXPECT_EQ(RunToolWith({"edit", "3", "2"}).exit_code, 0);
  }
  EXPECT_EQ(ReadFile("army3-2.txt"), kArmy2 + "Gold=5\r\n");
  // The script reads this file when it runs, so the same command now saves the old text back. A
  // result equal to army 2 then proves that the second run took place.
  WriteFile(EditorFile("saved"), kArmy2);
  const ScopedVariable visual("VISUAL", "");
  const ScopedVariable chosen("EDITOR", editor.c_str());
  EXPECT_EQ(RunToolWith({"edit", "3", "2"}).exit_code, 0);
  EXPECT_EQ(ReadFile("army3-2.txt"), kArmy2);
}

// The path reaches the editor as it is, however the save number reads as
// shell text.
TEST_F(EditTest, TheSaveNumberIsNoPartOfTheCommand) {
  // In a shell, $1 and the $- of army$-1.txt would both expand. A path pasted into the command
  // text would name another file, so the copy the script makes would not match the army.
  WriteFile("savegame.$1f", ArrangedSave("head", kArmies, "tail"));
  ASSERT_EQ(RunToolWith({"extract", "$1f"}).exit_code, 0);
  RunResult run = Edit(Editor(kArmies[0] + "Gold=5\r\n"), {"$1f", "1"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output, "Wrote army$-1.txt.\n");
  EXPECT_EQ(Given(), kArmies[0]);
  EXPECT_EQ(ReadFile("army$-1.txt"), kArmies[0] + "Gold=5\r\n");
}

#ifndef _WIN32

TEST_F(EditTest, WithoutVisualOrEditorTheDefaultsAreLookedFor) {
  ExtractedSave();
  const ScopedVariable visual("VISUAL", nullptr);
  const ScopedVariable chosen("EDITOR", nullptr);
  // The editor's directory is the whole search path and is still empty, so no default editor can
  // be found, whatever the machine has installed.
  const ScopedVariable path("PATH", editor_dir_.c_str());
  RunResult run = RunToolWith({"edit", "3", "2"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors,
            "Cannot start the editor 'vi': set VISUAL or EDITOR to the editor "
            "you use; army3-2.txt is as it was.\n");
  // The script names /bin/sh by its full path and uses printf, which sh has built in, because
  // nothing else can be found on this PATH.
  WriteFile(EditorFile("sensible-editor"),
            "#!/bin/sh\nprintf 'Gold=5\\r\\n' >> \"$1\"\n");
  // Unlike the scripts started through sh, this one is looked up by name and run directly, so it
  // needs execute permission.
  std::filesystem::permissions(EditorFile("sensible-editor"),
                               std::filesystem::perms::owner_all);
  RunResult found = RunToolWith({"edit", "3", "2"});
  EXPECT_EQ(found.exit_code, 0) << found.errors;
  EXPECT_EQ(ReadFile("army3-2.txt"), kArmy2 + "Gold=5\r\n");
}

// An editor given with its options, as "code --wait".
TEST_F(EditTest, AnEditorTakesItsOptions) {
  ExtractedSave();
  // The option has to arrive as the first argument and the text's path as the second. Status 3
  // would make the edit fail if they came joined or in another order.
  WriteFile(EditorFile("waits"),
            "[ \"$1\" = --wait ] || exit 3\nprintf 'Gold=5\\r\\n' >> \"$2\"\n");
  RunResult run = Edit("sh '" + EditorFile("waits") + "' --wait");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(ReadFile("army3-2.txt"), kArmy2 + "Gold=5\r\n");
}

// Beside the army files, that only the user may enter.
TEST_F(EditTest, TheTextLiesInADirectoryOfTheRunsOwn) {
  ExtractedSave();
  WriteFile(EditorFile("where"),
            "dir=$(dirname \"$1\")\n"
            "printf '%s %s' \"$dir\" \"$(stat -c %a \"$dir\")\" > '" +
                EditorFile("place") + "'\n");
  RunResult run = Edit("sh '" + EditorFile("where") + "'");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  const std::string place = ReadFile(EditorFile("place"));
  EXPECT_EQ(place.rfind(".vortrane-edit-", 0), 0u) << place;
  // The X's stand for the six varying characters of the name, and 700 is the directory's mode: all
  // rights for the owner, none for others.
  EXPECT_EQ(place.size(), std::string(".vortrane-edit-XXXXXX 700").size())
      << place;
  EXPECT_TRUE(place.ends_with(" 700")) << place;
  EXPECT_TRUE(NothingOfTheRunLeft());
}

// The tool is the nearest vortrane above the script.
constexpr char kFindTool[] =
    "tool=$PPID\n"
    "while [ \"$tool\" -gt 1 ] && [ \"$(cat /proc/$tool/comm)\" != vortrane ]; "
    "do\n"
    "  tool=$(awk '{print $4}' /proc/$tool/stat)\n"
    "done\n";

// A Ctrl-C or Ctrl-\ meant for the editor does not end the tool.
TEST_F(EditTest, InterruptsWhileTheEditorRunsAreTheEditors) {
  ExtractedSave();
  // The signals go to the tool before the text is changed, and the sleep gives them time to act.
  // The new line reaches the army file only if the tool outlives both.
  WriteFile(EditorFile("interrupts"),
            std::string(kFindTool) +
                "kill -INT $tool; kill -QUIT $tool; sleep 0.2\n"
                "printf 'Gold=5\\r\\n' >> \"$1\"\n");
  RunResult run = Edit("sh '" + EditorFile("interrupts") + "'");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(ReadFile("army3-2.txt"), kArmy2 + "Gold=5\r\n");
}

// A signal that still ends the run leaves the player's text where it is.
TEST_F(EditTest, ARunEndedByASignalLeavesTheText) {
  ExtractedSave();
  const Files before = DirectoryContents();
  // Here the text is changed before the signal, so that there is an edit to lose when the tool
  // ends.
  WriteFile(EditorFile("terminated"), std::string(kFindTool) +
                                          "printf 'Gold=5\\r\\n' >> \"$1\"\n"
                                          "kill -TERM $tool; sleep 0.2\n");
  RunResult run = Edit("sh '" + EditorFile("terminated") + "'");
  // The usual way to report an end by a signal as an exit code: 128 and the signal's number.
  EXPECT_EQ(run.exit_code, 128 + SIGTERM);
  std::string text_dir;
  for (const std::string& name : DirectoryNames()) {
    if (name.rfind(".vortrane-edit-", 0) == 0) text_dir = name;
  }
  ASSERT_FALSE(text_dir.empty());
  EXPECT_EQ(ReadFile(text_dir + "/army3-2.txt"), kArmy2 + "Gold=5\r\n");
  // Removed so that the rest can be compared with the state before: the army file and the savefile
  // must not have changed.
  std::filesystem::remove_all(text_dir);
  EXPECT_EQ(DirectoryContents(), before);
}

#endif  // _WIN32

}  // namespace
}  // namespace vortrane
