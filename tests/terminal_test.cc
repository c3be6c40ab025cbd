// The tool at a real terminal, in a pseudo-terminal: the opening key read
// without echo and consumed whole, also after a stop, the terminal's
// settings given back, and a diff in colour.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

constexpr char kKeyPrompt[] = "Any key to continue...";
constexpr char kSavePrompt[] = "Enter the number in the file extension: ";
constexpr char kModePrompt[] = "(b/e): ";
constexpr auto kPatience = std::chrono::seconds(10);

bool EchoesAndWaitsForLines(const termios& settings) {
  return (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ICANON) != 0;
}

// An environment variable the tool is started with; a null value unsets it.
struct Variable {
  const char* name;
  const char* value;
};

// The tool running on the slave side of a pseudo-terminal, with the words
// of a command line where given, under TERM=xterm and without NO_COLOR
// unless `environment` says otherwise.
class TerminalRun {
 public:
  // The terminal's settings are taken before the child exists, so that
  // they are the ones the tool finds, not ones it has switched already.
  explicit TerminalRun(const std::vector<std::string>& words = {},
                       const std::vector<Variable>& environment = {}) {
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
    initial_settings_ = Settings();
    child_ = fork();
    if (child_ == 0) {
      close(master_);
      if (login_tty(slave) != 0) std::_Exit(126);
      std::vector<Variable> variables = {{"TERM", "xterm"},
                                         {"NO_COLOR", nullptr}};
      variables.insert(variables.end(), environment.begin(), environment.end());
      for (const Variable& variable : variables) {
        if (variable.value != nullptr) {
          setenv(variable.name, variable.value, 1);
        } else {
          unsetenv(variable.name);
        }
      }
      std::vector<char*> argv = {const_cast<char*>(VORTRANE_BINARY)};
      for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
      }
      argv.push_back(nullptr);
      execv(VORTRANE_BINARY, argv.data());
      std::_Exit(127);
    }
    close(slave);
  }
  ~TerminalRun() {
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return child_ > 0; }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // Reads until the output holds `text` behind everything read so far;
  // returns the output from the previous wait on.
  std::string WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    const std::size_t start = seen_;
    while (output_.find(text, start) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome()) {
        ADD_FAILURE() << "no \"" << text << "\" in " << output_.substr(start);
        return output_.substr(start);
      }
    }
    seen_ = output_.find(text, start) + text.size();
    return output_.substr(start, seen_ - start);
  }

  // Reads the rest of the output and returns the exit code, or 128 and the
  // signal's number.
  int WaitForEnd() {
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(child_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string RestOfOutput() const { return output_.substr(seen_); }

  // The key prompt is written before the terminal is switched for the key;
  // a key typed in between would be echoed by the terminal itself.
  void WaitForKeyMode() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (EchoesAndWaitsForLines(Settings()) &&
           std::chrono::steady_clock::now() < deadline) {
      usleep(1000);
    }
    EXPECT_FALSE(EchoesAndWaitsForLines(Settings()));
  }

  const termios& InitialSettings() const { return initial_settings_; }

  // Stops the tool and continues it, with the terminal put back meanwhile
  // in the mode it was found in, as a shell does for a job it stops.
  void StopAndContinueInLineMode() {
    ASSERT_EQ(kill(child_, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child_, &status, WUNTRACED), child_);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(tcsetattr(master_, TCSANOW, &initial_settings_), 0);
    ASSERT_EQ(kill(child_, SIGCONT), 0);
  }

  termios Settings() const {
    termios settings{};
    EXPECT_EQ(tcgetattr(master_, &settings), 0);
    return settings;
  }

  const std::string& output() const { return output_; }

 private:
  // Waits as long as a wait for a text may last: on a loaded machine the
  // tool can take more than a second to write its next line.
  bool ReadSome() {
    pollfd ready{master_, POLLIN, 0};
    const auto patience_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience);
    if (poll(&ready, 1, static_cast<int>(patience_ms.count())) <= 0) {
      return false;
    }
    char chunk[4096];
    ssize_t got = read(master_, chunk, sizeof chunk);
    if (got <= 0) return false;
    output_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int master_ = -1;
  termios initial_settings_{};
  pid_t child_ = -1;
  bool ended_ = false;
  std::string output_;
  std::size_t seen_ = 0;
};

class TerminalTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFile("savegame.3", ArrangedSave(std::string(300, 'h'),
                                         {ArmyData("1"), ArmyData("2"),
                                          ArmyData("3"), ArmyData("4")},
                                         "tail"));
  }
};

TEST_F(TerminalTest, AnyKeyIsConsumedWholeAndTheDialogueGoesOn) {
  struct Key {
    const char* name;
    std::string codes;
  };
  const Key keys[] = {
      {"a letter", "x"},   {"Enter", "\r"},
      {"F1", "\x1bOP"},    {"F1 of the Linux console", "\x1b[[A"},
      {"F5", "\x1b[15~"},  {"cursor up", "\x1b[A"},
      {"Home", "\x1b[1~"}, {"a character of two UTF-8 bytes", "\xC3\xA9"},
  };
  for (const Key& key : keys) {
    SCOPED_TRACE(key.name);
    TerminalRun run;
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.WaitFor(kKeyPrompt).substr(0, 7), "\x1b[2J\x1b[H");
    run.WaitForKeyMode();
    run.Type(key.codes);
    const std::string catalogue = run.WaitFor(kSavePrompt);
    // Nothing of the key is echoed, and the catalogue follows at once.
    EXPECT_EQ(catalogue.substr(0, 5), "\r\n   ") << catalogue;
    EXPECT_TRUE(EchoesAndWaitsForLines(run.Settings()));
    run.Type("3\r");
    // The typed line is echoed by the terminal: exactly what was typed.
    EXPECT_EQ(run.WaitFor(kModePrompt).substr(0, 3), "3\r\n");
    run.Type("e\r");
    EXPECT_EQ(run.WaitForEnd(), 0);
    EXPECT_TRUE(EchoesAndWaitsForLines(run.Settings()));
    EXPECT_EQ(run.RestOfOutput(),
              "e\r\nWrote army3-1.txt.\r\nWrote army3-2.txt.\r\n"
              "Wrote army3-3.txt.\r\nWrote army3-4.txt.\r\n");
    EXPECT_EQ(run.output().find("\x1b[2J", 1), std::string::npos);
  }
}

// Ctrl-Z and fg at the key prompt: one key still goes on to the catalogue.
TEST_F(TerminalTest, AStopAtTheKeyPromptKeepsTheKeyModeWhenContinued) {
  TerminalRun run;
  ASSERT_TRUE(run.started());
  run.WaitFor(kKeyPrompt);
  run.WaitForKeyMode();
  run.StopAndContinueInLineMode();
  run.WaitForKeyMode();
  run.Type("x");
  const std::string catalogue = run.WaitFor(kSavePrompt);
  EXPECT_EQ(catalogue.substr(0, 5), "\r\n   ") << catalogue;
  EXPECT_TRUE(EchoesAndWaitsForLines(run.Settings()));
}

TEST_F(TerminalTest, CtrlCAtTheKeyPromptGivesTheTerminalBack) {
  TerminalRun run;
  ASSERT_TRUE(run.started());
  const termios before = run.InitialSettings();
  ASSERT_TRUE(EchoesAndWaitsForLines(before));
  run.WaitFor(kKeyPrompt);
  // Ctrl-C must meet the switched terminal, or nothing is given back.
  run.WaitForKeyMode();
  run.Type("\x03");
  EXPECT_EQ(run.WaitForEnd(), 128 + SIGINT);
  const termios after = run.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"savegame.3"});
}

// At a terminal a diff is in colour, as git's, unless NO_COLOR, a dumb or
// unnamed terminal or --color=never says otherwise; --color=always
// outweighs them.
TEST_F(TerminalTest, ADiffIsInColourUnlessToldOtherwise) {
  WriteFile("army3-1.txt", ArmyData("one"));
  for (const char* army : {"2", "3", "4"}) {
    WriteFile(std::string("army3-") + army + ".txt", ArmyData(army));
  }
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<Variable> environment;
    bool coloured;
  };
  const Case cases[] = {
      {"by default", {"diff", "3"}, {}, true},
      {"with NO_COLOR", {"diff", "3"}, {{"NO_COLOR", "1"}}, false},
      {"with NO_COLOR empty", {"diff", "3"}, {{"NO_COLOR", ""}}, true},
      {"at a dumb terminal", {"diff", "3"}, {{"TERM", "dumb"}}, false},
      {"without TERM",
       {"diff", "--color=auto", "3"},
       {{"TERM", nullptr}},
       false},
      {"never", {"diff", "--color=never", "3"}, {}, false},
      {"always", {"diff", "--color=always", "3"}, {{"NO_COLOR", "1"}}, true},
  };
  const std::string no_line_end = "\\ No newline at end of file\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(c.words, c.environment);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.WaitForEnd(), 1);
    const auto in = [&c](const char* code, const std::string& line) {
      return c.coloured ? code + line + "\x1b[m\r\n" : line + "\r\n";
    };
    EXPECT_EQ(run.output(), in("\x1b[1m", "--- savegame.3 army 1") +
                                in("\x1b[1m", "+++ army3-1.txt") +
                                in("\x1b[36m", "@@ -1 +1 @@") +
                                in("\x1b[31m", "-[MERCA1") + no_line_end +
                                in("\x1b[32m", "+[MERCAone") + no_line_end);
  }
}

// edit at a terminal: a line says what the tool waits for while the
// editor runs, and goes when it returns; a text that cannot go in brings a
// question, whose e opens the editor again on the player's text and whose
// other answers leave the army file as it was.
class TerminalEditTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    editor_dir_ = MakeScratchDir();
    ASSERT_FALSE(editor_dir_.empty());
  }
  void TearDown() override {
    std::filesystem::remove_all(editor_dir_);
    TerminalTest::TearDown();
  }

  // The editor: a script of these lines, run as sh runs it.
  std::vector<Variable> EditorRunning(const std::string& lines) {
    const std::string script = editor_dir_ + "/edit.sh";
    WriteFile(script, lines);
    editor_ = "sh " + script;
    return {{"VISUAL", nullptr}, {"EDITOR", editor_.c_str()}};
  }

  std::string editor_dir_;
  std::string editor_;
};

constexpr char kWaiting[] =
    "Waiting for the editor to close army3-2.txt \u2026";
constexpr char kQuestion[] =
    "Edit again, or leave army3-2.txt as it was? (e/l) ";

TEST_F(TerminalEditTest, AWaitingLineStandsWhileTheEditorRuns) {
  struct Case {
    const char* name;
    const char* terminal;
    std::string erased;
  };
  const Case cases[] = {
      {"erased to the end of the line", "xterm", "\r\x1b[K"},
      // 45 characters, "…" one of them.
      {"blanked at a dumb terminal", "dumb",
       "\r" + std::string(45, ' ') + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("army3-2.txt");
    std::vector<Variable> environment =
        EditorRunning("printf 'in the editor'\nprintf x >> \"$1\"\n");
    environment.push_back({"TERM", c.terminal});
    TerminalRun run({"edit", "3", "2"}, environment);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.WaitForEnd(), 0);
    EXPECT_EQ(run.output(), std::string("Wrote army3-2.txt.\r\n") + kWaiting +
                                "in the editor" + c.erased +
                                "Wrote army3-2.txt.\r\n");
    EXPECT_EQ(ReadFile("army3-2.txt"), ArmyData("2x"));
  }
}

// The second run of the editor gets the text the first saved.
TEST_F(TerminalEditTest, EditAgainOpensThePlayersText) {
  TerminalRun run({"edit", "3", "2"},
                  EditorRunning("if [ -e '" + editor_dir_ +
                                "/once' ]; then\n"
                                "  cp \"$1\" '" +
                                editor_dir_ +
                                "/again'\n"
                                "  printf '[MERCA2 fixed' > \"$1\"\n"
                                "else\n"
                                "  touch '" +
                                editor_dir_ +
                                "/once'\n"
                                "  printf ' \\342\\202\\254' >> \"$1\"\n"
                                "fi\n"));
  ASSERT_TRUE(run.started());
  const std::string first = run.WaitFor(kQuestion);
  EXPECT_NE(first.find("army3-2.txt: line 1, column 9: \"\u20AC\" (U+20AC) "
                       "has no byte in code page 437\r\n"),
            std::string::npos)
      << first;
  run.Type("e\r");
  EXPECT_EQ(run.WaitForEnd(), 0);
  EXPECT_EQ(ReadFile(editor_dir_ + "/again"), "[MERCA2 \u20AC");
  EXPECT_EQ(ReadFile("army3-2.txt"), "[MERCA2 fixed");
  EXPECT_EQ(DirectoryNames(),
            std::vector<std::string>(
                {"army3-2.txt", "army3-origin.txt", "savegame.3"}));
}

TEST_F(TerminalEditTest, AnyOtherAnswerLeavesTheArmyFile) {
  for (const char* answer : {"l\r", "edit\r", "\r", "\x04"}) {
    SCOPED_TRACE(::testing::PrintToString(answer));
    ClearDirectory();
    WriteFile("savegame.3",
              ArrangedSave("h", {ArmyData("1"), ArmyData("2")}, "t"));
    WriteFile("army3-2.txt", ArmyData("2"));
    TerminalRun run({"edit", "3", "2"},
                    EditorRunning("printf 'no mark' > \"$1\"\n"));
    ASSERT_TRUE(run.started());
    run.WaitFor(kQuestion);
    run.Type(answer);
    EXPECT_EQ(run.WaitForEnd(), 1);
    EXPECT_NE(run.RestOfOutput().find(
                  "army3-2.txt is as it was, and your text is kept as "
                  "army3-2.txt.edit.txt.\r\n"),
              std::string::npos)
        << run.RestOfOutput();
    EXPECT_EQ(ReadFile("army3-2.txt"), ArmyData("2"));
    EXPECT_EQ(ReadFile("army3-2.txt.edit.txt"), "no mark");
  }
}

// A Ctrl-C typed while the editor runs reaches the editor, and the tool
// goes on once it returns. The editor takes the place of its shell, as sh
// would end at the Ctrl-C the editor takes.
TEST_F(TerminalEditTest, CtrlCIsTheEditors) {
  std::vector<Variable> environment = EditorRunning(
      "trap 'printf interrupted' INT\n"
      "printf 'ready'\n"
      "read line\n"
      "printf x >> \"$1\"\n");
  const std::string editor = "exec " + editor_;
  environment.back().value = editor.c_str();
  TerminalRun run({"edit", "3", "2"}, environment);
  ASSERT_TRUE(run.started());
  run.WaitFor("ready");
  run.Type("\x03");
  run.WaitFor("interrupted");
  run.Type("go\r");
  EXPECT_EQ(run.WaitForEnd(), 0) << run.output();
  EXPECT_EQ(ReadFile("army3-2.txt"), ArmyData("2x"));
}

// A Ctrl-C that ends the editor, as it ends code --wait, leaves the tool to
// say so and the army file as it was. The editor waits in a builtin: sh
// holds back a Ctrl-C that comes while it starts a command until that
// command ends, so one that ran sleep could miss it on a loaded machine.
TEST_F(TerminalEditTest, AnEditorThatCtrlCEndsIsNamed) {
  TerminalRun run({"edit", "3", "2"},
                  EditorRunning("printf 'ready'\nread line\n"));
  ASSERT_TRUE(run.started());
  run.WaitFor("ready");
  run.Type("\x03");
  EXPECT_EQ(run.WaitForEnd(), 1);
  EXPECT_NE(run.output().find("The editor '" + editor_ +
                              "' was ended by signal 2; army3-2.txt is as it "
                              "was.\r\n"),
            std::string::npos)
      << run.output();
  EXPECT_EQ(ReadFile("army3-2.txt"), ArmyData("2"));
}

}  // namespace
}  // namespace vortrane
