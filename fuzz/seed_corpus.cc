// Writes the fuzz targets' seed corpus, built from the savefiles and army
// files of the tests, into the directory named by the one argument: one
// subdirectory for each target.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/inputs.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

std::vector<std::string> FourArmies() {
  return {ArmyData("one"), ArmyData("second"), ArmyData("3"),
          ArmyData("four!")};
}

struct Seed {
  RunInput input;
  std::uint32_t stretch_at = 0;
  std::uint32_t stretch_count = 0;
  char stretch_byte = 'h';
};

RunInput Run(bool build, std::string save, std::vector<std::string> files) {
  RunInput input;
  input.build = build;
  input.save = std::move(save);
  input.army_files = std::move(files);
  return input;
}

// Four armies whose last one sets the parity before `tail`.
std::string TailCase(bool odd, const std::string& tail) {
  std::vector<std::string> armies(4, ArmyData(""));
  if (odd) armies[3] += "o";
  std::string save;
  for (int i = 0; i < 4; ++i)
    save += ArmyRecord(static_cast<char>('1' + i), armies[i]);
  return save + tail;
}

// `save` with `bytes` put in front of the first `before`.
std::string InsertedBefore(std::string save, const std::string& before,
                           const std::string& bytes) {
  return save.insert(save.find(before), bytes);
}

// Savefiles off the layout a build relies on: bytes between two armies, a
// tag of no army there, a pad byte missing, an army inside the one before
// it. The tails that begin off their parity are among the tail cases.
std::vector<std::string> OffLayoutSaves(const std::vector<std::string>& four) {
  const std::string laid_out = ArrangedSave("h", four, "t");
  std::string no_pad = laid_out;
  no_pad.erase(no_pad.find("RMY4") - 1, 1);
  std::vector<std::string> holding = four;
  holding[1] = ArmyData("two " + ArmyRecord('3', ArmyData("inside")));
  return {InsertedBefore(laid_out, "RMY3", std::string(29, 'x')),
          InsertedBefore(laid_out, "RMY3", ArmyRecord('9', "no army")),
          InsertedBefore(laid_out, "RMY3", std::string(2, '\0')), no_pad,
          ArrangedSave("h", holding, "t")};
}

std::vector<Seed> RunSeeds() {
  const std::vector<std::string> four = FourArmies();
  std::vector<std::string> edited = four;
  edited[0] += std::string(10, '+');
  edited[1] = ArmyData("");
  std::vector<std::string> six = four;
  six.push_back(ArmyData("fifth"));
  six.push_back(ArmyData("sixth"));
  std::string too_long = ArrangedSave("h", four, "tail");
  too_long.resize(too_long.size() - 9);
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += ArmyRecord('1', ArmyData("x"));
  std::vector<std::string> large = four;
  large[1] = ArmyData(std::string(64513 - 6, 'x'));
  std::vector<std::string> largest = four;
  largest[2] = ArmyData(std::string(65535 - 6, 'y'));
  std::vector<std::string> too_large = four;
  too_large[3] = std::string(65536, 'z');
  // A record of 64,600 bytes: its data grow by a stretch behind the mark.
  const std::string long_record =
      std::string("RMY2") + Le16(64600) + std::string(2, '\0') + ArmyData("s");
  const std::string long_save = ArmyRecord('1', four[0]) + long_record +
                                ArmyRecord('3', four[2]) +
                                ArmyRecord('4', four[3]) + "M";

  std::vector<std::string> byte_order_mark = four;
  byte_order_mark[0] = "\xEF\xBB\xBF" + four[0];
  std::vector<std::string> nested = four;
  nested[1] = ArmyData("text " + ArmyRecord('7', ArmyData("nested")));
  std::vector<std::string> many_tags = four;
  for (int i = 0; i < 40; ++i) many_tags[2] += " RMY";
  // A DOS text with tabs, CR LF and a letter of code page 437 in the save,
  // and army files as an editor may save them: blanks, bare LF, UTF-8, a
  // letter of Windows' ANSI code page.
  const std::vector<std::string> dos = {ArmyData("\tone\t\x84\r\n"),
                                        ArmyData("\ttwo\r\n"),
                                        ArmyData("3\r\n"), ArmyData("4\t\r\n")};
  const std::vector<std::string> damaged = {
      ArmyData("  one  \xC3\xA4\n"), ArmyData("  two\n"),
      ArmyData("3 M\xE4nner\n"), ArmyData("4  \n")};

  // Armies from the fifth on: edited a byte longer and emptied to the
  // mark, one without its file, one with a byte behind it that is neither
  // "M" nor an army, and one in the data of the fourth.
  std::vector<std::string> six_edited = six;
  six_edited[4] += "+";
  six_edited[5] = ArmyData("");
  const std::string six_save = ArrangedSave("head", six, "rest");
  std::vector<std::string> holding_fifth = four;
  holding_fifth[3] = ArmyData("four " + ArmyRecord('5', ArmyData("fifth")));
  std::vector<std::string> holding_fifth_edited = holding_fifth;
  holding_fifth_edited.push_back(ArmyData("fifth, edited"));

  std::vector<Seed> seeds = {
      {Run(false, ArrangedSave("the head", four, "the tail"), four)},
      {Run(true, ArrangedSave("the head", four, "the tail"), edited)},
      {Run(true, ArrangedSave("head", six, "rest"), six)},
      {Run(
          false,
          ArrangedSave("h", {ArmyData("1"), ArmyData("2"), ArmyData("3")}, "t"),
          {})},
      {Run(true, too_long, four)},
      {Run(false, "head" + ArmyRecord('1', ArmyData("only this"), 60000), {})},
      {Run(false, ArmyRecord('1', ArmyData(""), 0) + std::string(10, '.'), {})},
      {Run(true, forty + std::string(16, '.'), four)},
      {Run(true, ArrangedSave("h", four, "t"), large)},
      {Run(true, ArrangedSave("h", four, "t"), largest)},
      {Run(true, ArrangedSave("h", four, "t"), too_large)},
      {Run(false, long_save, {}),
       static_cast<std::uint32_t>(ArmyRecord('1', four[0]).size() + 8 + 7),
       64600 - 7, 's'},
      {Run(true, ArrangedSave("H", four, "tail"), four), 0, 3 * 64513 + 99,
       'h'},
      {Run(false, ArrangedSave("the head", four, "the tail"), edited)},
      {Run(true, ArrangedSave("h", four, "t"), byte_order_mark)},
      {Run(true, ArrangedSave("h", four, "t"), nested)},
      {Run(true, ArrangedSave("h", four, "t"), many_tags)},
      {Run(true, ArrangedSave("h", dos, "t"), damaged)},
      {Run(false, ArrangedSave("h", dos, "t"), dos)},
      {Run(true, six_save, six_edited)},
      {Run(true, six_save, {six_edited.begin(), six_edited.begin() + 5})},
      {Run(true, InsertedBefore(six_save, "RMY6", "x"), six_edited)},
      {Run(true, ArrangedSave("h", holding_fifth, "t"), holding_fifth_edited)},
  };
  for (bool odd : {false, true}) {
    for (const std::string& tail :
         {std::string("Mtail"), std::string("\0Mtail", 6),
          std::string("xMtail"), std::string(),
          ArmyRecord('5', ArmyData("fifth")) + "Mtail"}) {
      for (bool build : {true, false}) {
        seeds.push_back({Run(build, TailCase(odd, tail),
                             std::vector<std::string>(4, ArmyData("")))});
      }
    }
  }
  for (const std::string& save : OffLayoutSaves(four)) {
    seeds.push_back({Run(false, save, {})});
  }
  // A second army of 0 to 5 bytes, valid through the rest of its mark
  // behind its data, and its army file as extracted: the mark cut short.
  std::vector<std::string> marks = four;
  marks[1] = ArmyData("");
  for (std::uint16_t length = 0; length <= 5; ++length) {
    std::string save = ArrangedSave("h", marks, "t");
    save.replace(save.find("RMY2") + 4, 2, Le16(length));
    std::vector<std::string> files = four;
    files[1] = marks[1].substr(0, length);
    seeds.push_back({Run(false, save, {})});
    seeds.push_back({Run(true, save, files)});
  }
  for (std::uint32_t operation : {5u, 20u, 40u, 60u, 80u, 100u}) {
    for (std::size_t i = 0; i < 2; ++i) {
      Seed seed = seeds[i];
      seed.input.failing_operation = operation;
      seeds.push_back(seed);
    }
  }
  for (int number = 1; number < 4; ++number) {
    Seed seed{Run(number % 2 == 0, ArrangedSave("h", four, "t"), four)};
    seed.input.save_number = number;
    seeds.push_back(seed);
  }
  return seeds;
}

void Put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) {
    std::cerr << path << ": cannot write\n";
    std::exit(1);
  }
}

}  // namespace
}  // namespace vortrane

int main(int argc, char** argv) {
  using namespace vortrane;
  if (argc != 2) {
    std::cerr << "usage: fuzz_seed_corpus DIRECTORY\n";
    return 1;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "run");
  std::filesystem::create_directories(root / "scanner");
  int count = 0;
  for (const Seed& seed : RunSeeds()) {
    const std::string name = std::to_string(++count);
    Put(root / "run" / name,
        EncodeRunInput(seed.input, seed.stretch_at, seed.stretch_count,
                       static_cast<std::uint8_t>(seed.stretch_byte)));
    Put(root / "scanner" / name, EncodeScannerInput("RMY", 0, seed.input.save));
    Put(root / "scanner" / (name + "-edge"),
        EncodeScannerInput("RMY", static_cast<std::uint8_t>(0xE0 | count),
                           seed.input.save));
  }
  Put(root / "scanner" / "overlap",
      EncodeScannerInput("aa", 0, "xaaaa........"));
  Put(root / "scanner" / "eight",
      EncodeScannerInput("RRRRRRRR", 0xE1, std::string(40, 'R')));
  return 0;
}
