// The program run in-process on image files of a temporary directory, one
// subdirectory per image, and the comparison of an image in a diskette's
// physical order (or a container of one) with the same volume in logical
// order.
#ifndef QUILLON_TESTS_SUPPORT_ORDERED_SESSION_H_
#define QUILLON_TESTS_SUPPORT_ORDERED_SESSION_H_

#include <gtest/gtest.h>
#include <signal.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "shell/quillon.h"
#include "tests/support/fake_console.h"
#include "tests/support/fresh_volume.h"
#include "tests/support/ordered_image.h"
#include "tests/support/temp_dir.h"

namespace quillon {

// Runs the program in-process in subdirectory `sub`, with `lines` typed at
// the prompt and `keys` answering its questions; returns what it printed.
class OrderedSession : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    SetFixedClock(&kTestTime);
  }
  void TearDown() override {
    SetFixedClock(nullptr);
    TempDirTest::TearDown();
  }
  std::string Run(const std::string& sub, const std::vector<std::string>& lines, std::deque<int> keys = {}) {
    std::filesystem::create_directories(dir + "/" + sub);
    std::filesystem::current_path(dir + "/" + sub);
    std::string out;
    {
      FakeConsole con;
      con.lines.assign(lines.begin(), lines.end());
      con.keys = std::move(keys);
      char prog[] = "quillon";
      char* argv[] = {prog, nullptr};
      QuillonMain(1, argv);
      signal(SIGINT, SIG_DFL);  // the program's handler must not outlive it
      out = con.out;
    }
    std::filesystem::current_path(dir);
    return out;
  }
  // The files a copy left in `sub`/OUT.
  std::map<std::string, Bytes> Out(const std::string& sub) {
    std::map<std::string, Bytes> files;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/" + sub + "/OUT"))
      files[e.path().filename().string()] = Get(e.path().string());
    return files;
  }
  void PutIn(const std::string& sub, const std::string& name, const Bytes& b) {
    std::filesystem::create_directories(dir + "/" + sub);
    Put(dir + "/" + sub + "/" + name, b);
  }
  Bytes GetIn(const std::string& sub, const std::string& name) { return Get(dir + "/" + sub + "/" + name); }

  // The status line ? prints with A.DSK of `sub` connected.
  std::string Status(const std::string& sub) {
    std::string out = Run(sub, {"V A.DSK", "?"});
    const size_t at = out.find("A.DSK:");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) + 1 - at);
  }

  // Reads the volume of L (logical order) and of P (`order`, made from L,
  // in the container `as` makes of it) with `reads` (each a line that
  // prints or copies into OUT), and expects the same output and the same
  // copies; then writes both with `writes` (none: P is only read) and
  // expects P to hold what L holds, its other sectors untouched (`back`
  // turns the container into the image again).
  using Convert = std::function<Bytes(const Bytes&)>;
  // What P's runs print where L's do not (the read-only note of a
  // container), left out of the comparison.
  std::string p_note;
  std::string WithoutNote(std::string out) const {
    const size_t at = p_note.empty() ? std::string::npos : out.find(p_note);
    if (at != std::string::npos) out.erase(at, p_note.size());
    return out;
  }
  static Bytes Same(const Bytes& b) { return b; }
  void SameAsLogical(SectorOrder order, const Bytes& logical, const std::vector<std::string>& reads,
                     const std::vector<std::string>& writes, const std::deque<int>& keys,
                     const Convert& as = Same, const Convert& back = Same) {
    constexpr uint8_t kTrackZero = 0xE5;  // what lies outside the volume
    PutIn("L", "A.DSK", Gather(order, Scatter(order, logical)));  // as long as the order's volume
    PutIn("P", "A.DSK", as(Scatter(order, logical, kTrackZero)));
    for (const char* sub : {"L", "P"}) std::filesystem::create_directories(dir + "/" + sub + "/OUT");

    std::vector<std::string> lines = {"V A.DSK"};
    lines.insert(lines.end(), reads.begin(), reads.end());
    const std::string want = Run("L", lines);
    EXPECT_EQ(want.find("Invalid"), std::string::npos) << want;
    EXPECT_EQ(WithoutNote(Run("P", lines)), want);
    EXPECT_EQ(Out("P"), Out("L"));
    EXPECT_FALSE(Out("L").empty());

    if (writes.empty()) return;
    lines = {"V A.DSK"};
    lines.insert(lines.end(), writes.begin(), writes.end());
    EXPECT_EQ(WithoutNote(Run("P", lines, keys)), Run("L", lines, keys));
    const Bytes written = GetIn("L", "A.DSK");
    EXPECT_NE(written, Gather(order, Scatter(order, logical))) << "the writes changed nothing";
    const Bytes p = back(GetIn("P", "A.DSK"));
    EXPECT_EQ(Gather(order, p), written);
    EXPECT_EQ(p, Scatter(order, written, kTrackZero));
  }
};

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_ORDERED_SESSION_H_
