// Host paths as the user types them: "/" and "\" in the patterns of L, R and
// R/B, and host names found by the spelling typed before any other.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "shell/parse.h"
#include "shell/quillon.h"
#include "tests/support/sample_volume.h"
#include "tests/support/volume_session.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// ---- "/" and "\" in L, R and R/B ---------------------------------------------

class HostPatternTest : public VolumeSession {
 protected:
  void SetUp() override {
    VolumeSession::SetUp();
    // Lower-case names, as a Linux user makes them.
    fs::create_directories("host/x");
    PutText("host/h.txt", "top\r\n");
    PutText("host/x/a.txt", "alpha\r\n");
    PutText("host/x/b.txt", "beta\r\n");
    PutText("host/x/c.dat", "gamma\r\n");
  }
  static void PutText(const std::string& path, const std::string& text) {
    Put(path, Bytes(text.begin(), text.end()));
  }
  // The lines of L for the files `names` (of the sizes SetUp gives them).
  static std::string Listed(const std::string& dir, const std::string& files,
                            const std::vector<std::string>& names) {
    std::string s = "\t  Directory  " + dir + " , files  " + files + " \n";
    for (const std::string& n : names) {
      char line[80];
      const long size = n == "B.TXT" ? 6 : n == "H.TXT" ? 5 : 7;
      std::snprintf(line, sizeof line, "%-14s  %8ld. bytes %8ld. blocks \n", n.c_str(), size, 1L);
      s += line;
    }
    char total[80];
    std::snprintf(total, sizeof total, "\n  Total    %5d. files         %8ld. blocks \n",
                  static_cast<int>(names.size()), static_cast<long>(names.size()));
    return s + total;
  }
  static std::string Restored(const std::string& dir, bool bin,
                              const std::vector<std::string>& names) {
    std::string s = std::string(bin ? "\t    Binary " : "\t    Text ") + "files restored: \n";
    for (const std::string& n : names) {
      char line[120];
      std::snprintf(line, sizeof line, "%s%-14.14s  to  [2,2] %-13s;1\n", dir.c_str(), n.c_str(),
                    n.c_str());
      s += line;
    }
    return s;
  }
};

// Every spelling of the same directory finds the same files; the heading
// and the report lines show the directory as it was given.
TEST_F(HostPatternTest, SlashAndBackslashSeparateAlikeInLAndR) {
  const std::vector<std::string> txt = {"A.TXT", "B.TXT"};
  const std::vector<std::string> all = {"A.TXT", "B.TXT", "C.DAT"};
  const struct {
    const char* arg;  // upper-cased, as the parser delivers it
    const char* dir;  // the directory part shown
    const char* files;
    std::vector<std::string> names;
  } forms[] = {
      {"HOST\\X\\*.TXT", "HOST\\X\\", "*.TXT", txt},
      {"HOST/X/*.TXT", "HOST/X/", "*.TXT", txt},
      {"HOST/X\\*.TXT", "HOST/X\\", "*.TXT", txt},
      {"HOST\\X/*.TXT", "HOST\\X/", "*.TXT", txt},
      {"./HOST/X/*.TXT", "./HOST/X/", "*.TXT", txt},
      {".\\HOST\\X\\*.TXT", ".\\HOST\\X\\", "*.TXT", txt},
      {"C:HOST/X/A.*", "C:HOST/X/", "A.*", {"A.TXT"}},
      {"HOST\\X\\", "HOST\\X\\", "*.*", all},
      {"HOST/X/", "HOST/X/", "*.*", all},
      // A directory named without a separator behind it.
      {"HOST/X", "HOST/X/", "*.*", all},
      {"HOST\\X", "HOST\\X\\", "*.*", all},
      {"./HOST/X", "./HOST/X/", "*.*", all},
      {"HOST", "HOST\\", "*.*", {"H.TXT"}},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.arg);
    DOS_DIR(f.arg);
    EXPECT_EQ(con.Take(), Listed(f.dir, f.files, f.names));
    for (bool bin : {false, true}) {
      Fresh();
      Ufd("[2,2]");
      EXPECT_EQ(Restore(f.arg, "[2,2]", bin), Restored(f.dir, bin, f.names));
      EXPECT_CONSISTENT(image->bytes);
    }
  }
}

// What names no directory stays a pattern that finds nothing.
TEST_F(HostPatternTest, PatternsThatNameNoDirectoryFindNothing) {
  const struct {
    const char* arg;
    const char* heading;
  } cases[] = {
      {"HOST/X/A", "\t  Directory  HOST/X/ , files  A \n"},  // no point, no file
      {"HOST/NOPE/*.*", "\t  Directory  HOST/NOPE/ , files  *.* \n"},
      {"HOST/NOPE", "\t  Directory  HOST/ , files  NOPE \n"},
      {"C:*.TXT", "\t  Directory   , files  C:*.TXT \n"},
  };
  Fresh();
  Ufd("[2,2]");
  for (const auto& c : cases) {
    DOS_DIR(c.arg);
    EXPECT_EQ(con.Take(), std::string(c.heading) + "No files found\n") << c.arg;
    EXPECT_EQ(Restore(c.arg), "\t    Text files restored: \nNo files restored\n") << c.arg;
  }
}

// ---- The host name as typed ----------------------------------------------------

// The texts the parser gives for one line: upper case and as typed.
TEST(HostNameParse, TypedTwinsKeepTheLettersAsTyped) {
  const struct {
    const char* line;
    const char* from;
    const char* from_typed;
    const char* to;
    const char* to_typed;
  } cases[] = {
      {"V mine.Dsk", "", "", "MINE.DSK", "mine.Dsk"},
      {"c [2,2]*.txt out/Sub", "[2,2]*.TXT", "[2,2]*.txt", "OUT/SUB\\", "out/Sub\\"},
      {"d [2,2] List.txt", "[2,2]", "[2,2]", "LIST.TXT", "List.txt"},
      {"r/b host/*.bin b:[1,2]", "[1,2]", "[1,2]", "HOST/*.BIN", "host/*.bin"},
      {"R/D back.dsk", "BACK.DSK", "back.dsk", "", ""},
      {"c/d Copy.dsk", "", "", "COPY.DSK", "Copy.dsk"},
      {"t x.txt", "X.TXT", "x.txt", "CON", "CON"},
      {"l ./in/", "", "", "./IN/", "./in/"},
  };
  for (const auto& c : cases) {
    char from[80], to[80], from_typed[80], to_typed[80];
    int dev = 0, stat = 0;
    RSX_PARSE(c.line, &dev, from, sizeof from, to, sizeof to, &stat, from_typed, to_typed);
    EXPECT_STREQ(from, c.from) << c.line;
    EXPECT_STREQ(from_typed, c.from_typed) << c.line;
    EXPECT_STREQ(to, c.to) << c.line;
    EXPECT_STREQ(to_typed, c.to_typed) << c.line;
  }
}

// The program in-process with `lines` at its prompt and `keys` for its
// questions; what it printed after the start-up text.
std::string RunLines(std::deque<std::string> lines, std::deque<int> keys = {}) {
  FakeConsole con;
  con.lines = std::move(lines);
  con.keys = std::move(keys);
  std::string prog = "quillon";
  char* argv[] = {prog.data(), nullptr};
  QuillonMain(1, argv);
  signal(SIGINT, SIG_DFL);
  const std::string out = con.Take();
  RSX_PARSS(nullptr, nullptr, nullptr);
  const std::string start = "quillon \n" + con.Take();
  EXPECT_EQ(out.rfind(start, 0), 0u);
  return out.substr(std::min(start.size(), out.size()));
}

class HostNameTest : public TempDirTest {
 protected:
  static void PutText(const std::string& path, const std::string& text) {
    Put(path, Bytes(text.begin(), text.end()));
  }
  static std::string Text(const std::string& path) {
    Bytes b = Get(path);
    return std::string(b.begin(), b.end());
  }
};

// V takes the name as typed when it exists, then its upper-case form, then
// any other spelling (the first in byte order); it shows the name in upper
// case.
TEST_F(HostNameTest, VConnectsTheSpellingTyped) {
  Put("mine.dsk", Bytes(16 * 512));
  Put("MINE.DSK", Bytes(32 * 512));
  Put("Other.dsk", Bytes(48 * 512));
  Put("other.DSK", Bytes(64 * 512));
  const struct {
    const char* line;
    const char* status;
  } cases[] = {
      {"V mine.dsk", "MINE.DSK:[0,0]     VIRTUAL 16. blocks \n"},
      {"V MINE.DSK", "MINE.DSK:[0,0]     VIRTUAL 32. blocks \n"},
      {"V Mine.Dsk", "MINE.DSK:[0,0]     VIRTUAL 32. blocks \n"},
      {"V other.DSK", "OTHER.DSK:[0,0]     VIRTUAL 64. blocks \n"},
      {"V OTHER.dsk", "OTHER.DSK:[0,0]     VIRTUAL 48. blocks \n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunLines({c.line, "?"}), std::string("QUILLON>QUILLON>") + c.status + "QUILLON>")
        << c.line;
}

// Every command that names a host file or directory finds the one spelt as
// typed, beside another spelt in upper case, and prints the name in upper
// case; a new file is created upper-cased.
TEST_F(HostNameTest, EveryHostNameArgumentFindsTheSpellingTyped) {
  VolumeBuilder b;
  BuildSample(b);
  Put("vol.dsk", b.bytes());
  const struct {
    const char* line;
    std::deque<int> keys;
    std::function<void()> setup;
    const char* printed;  // a line of the output, with the name upper-cased
    std::function<void()> check;
  } cases[] = {
      {"D [1,54]FOO.TXT;5 list.txt", {},
       [] {
         PutText("list.txt", "old");
         PutText("LIST.TXT", "old");
       },
       "",
       [] {
         EXPECT_NE(Text("list.txt").find("FOO      .TXT;5"), std::string::npos);
         EXPECT_EQ(Text("LIST.TXT"), "old");
       }},
      {"D [1,54]FOO.TXT;5 new.txt", {}, [] {}, "",
       [] {
         EXPECT_TRUE(fs::exists("NEW.TXT"));
         EXPECT_FALSE(fs::exists("new.txt"));
       }},
      {"C [1,54]FOO.TXT out", {},
       [] {
         fs::create_directory("out");
         fs::create_directory("OUT");
       },
       "[1,54]      FOO      .TXT;5       to OUT\\FOO.TXT\n",
       [] {
         EXPECT_EQ(Text("out/FOO.TXT"), "hello\r\n\r\nworld\r\n");
         EXPECT_TRUE(fs::is_empty("OUT"));
       }},
      {"C/B [1,54]FOO.TXT Out", {},
       [] {
         fs::create_directory("Out");
         fs::create_directory("OUT");
       },
       "[1,54]      FOO      .TXT;5       to OUT\\FOO.TXT\n",
       [] {
         EXPECT_TRUE(fs::exists("Out/FOO.TXT"));
         EXPECT_TRUE(fs::is_empty("OUT"));
       }},
      {"L in/*.*", {},
       [] {
         fs::create_directory("in");
         fs::create_directory("IN");
         PutText("in/a.txt", "a\r\n");
         PutText("IN/B.TXT", "b\r\n");
       },
       "\t  Directory  IN/ , files  *.* \nA.TXT                  3. bytes        1. blocks \n",
       [] {}},
      {"R in\\*.* [1,54]", {},
       [] {
         fs::create_directory("in");
         fs::create_directory("IN");
         PutText("in/a.txt", "a\r\n");
         PutText("IN/B.TXT", "b\r\n");
       },
       "\t    Text files restored: \nIN\\A.TXT           to  [1,54] A.TXT        ;1\nQUILLON>",
       [] {}},
      {"C/D copy.dsk", {'Y'},
       [] {
         PutText("copy.dsk", "old");
         PutText("COPY.DSK", "old");
       },
       "Output file COPY.DSK already exists, overwrite ? Y/N/A/E/? [N] Y\n",
       [] {
         EXPECT_EQ(Get("copy.dsk"), Get("vol.dsk"));
         EXPECT_EQ(Text("COPY.DSK"), "old");
       }},
      {"R/D src.dsk", {'Y'},
       [] {
         Put("src.dsk", Pattern(16, 1));
         Put("SRC.DSK", Pattern(16, 2));
       },
       "",
       [] {
         const Bytes v = Get("vol.dsk");
         EXPECT_TRUE(Bytes(v.begin(), v.begin() + 16 * 512) == Pattern(16, 1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    for (const auto& e : fs::directory_iterator(".")) {
      if (e.path().filename() != "vol.dsk") fs::remove_all(e.path());
    }
    c.setup();
    const std::string out = RunLines({"V vol.dsk", c.line}, c.keys);
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    c.check();
  }
}

}  // namespace
}  // namespace quillon
