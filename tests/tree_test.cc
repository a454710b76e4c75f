// Whole volumes to a host tree and back: C/S, C/B/S, R/S, R/B/S, the
// manifest, and the host names R and the tree restore take or refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/manifest.h"
#include "commands/tree_walk.h"
#include "files/open.h"
#include "tests/support/volume_builder.h"
#include "tests/support/volume_session.h"
#include "volume/bytes.h"
#include "volume/layout.h"
#include "volume/mount.h"

namespace quillon {
namespace {

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class TreeTest : public VolumeSession {
 protected:
  // A volume of two numbered directories, a named one and an empty one;
  // owners, protections, revision counts and dates that differ.
  void BuildSource() {
    const int d12 = b.Dir("001002");
    const int user = b.Dir("USER");
    b.Dir("003003");
    foo3 = b.File(d12, FileDesc("FOO", "TXT", 3).Text({"old"}).Created("01JAN80", "101010"));
    b.File(d12, FileDesc("FOO", "TXT", 5).Text({"hello", "", "world"}));
    b.File(d12, FileDesc("DCLDEASSQ", "HLP").Text({"nine letters"}));
    task = b.File(d12, FileDesc("BIN", "TSK").Data(Bytes(1024, 0x80)).Contiguous());
    b.File(d12, FileDesc("NUL", "DAT").Text({std::string("a\0b", 3)}));  // no host line
    b.File(user, FileDesc("NOTE", "").Data(Bytes(700, 'n')).Extents(2));
    b.Build();
    b.SetHeaderWord(foo3, hdr::kProg, 0x0203);  // owner [2,3]
    b.SetHeaderWord(foo3, hdr::kFpro, 0164000);
    b.SetHeaderWord(task, hdr::kRvno, 7);
    b.Connect();
  }
  std::string TreeCopy(const char* spec, const char* to, bool bin) {
    RSX_TREE_COPY(0, kVirtual, spec, to, bin ? 1 : 0);
    return con.Take();
  }
  std::string TreeRestore(const char* from, bool bin, const char* dspec = "[2,2]") {
    DOS_TREE_RESTORE(0, kVirtual, dspec, from, bin ? 1 : 0);
    return con.Take();
  }
  // Every file under `root`, by its path below it.
  static std::map<std::string, Bytes> Tree(const std::string& root) {
    std::map<std::string, Bytes> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      const std::string rel = std::filesystem::relative(e.path(), root).string();
      out[rel] = e.is_directory() ? Bytes{'/'} : Get(e.path().string());
    }
    return out;
  }
  static std::vector<std::string> Lines(const Bytes& b) {
    std::vector<std::string> out;
    std::string line;
    for (uint8_t c : b) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    return out;
  }

  VolumeBuilder b;
  int foo3 = 0, task = 0;
};

TEST_F(TreeTest, BinaryTreeComesBackHeaderByHeader) {
  BuildSource();
  EXPECT_NE(TreeCopy("[*]*.*;*", "T\\", true).find("[USER]      NOTE     .   ;1       to T\\USER\\NOTE;1\n"),
            std::string::npos);
  const auto tree = Tree("T");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : tree) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "001002", "001002/BIN.TSK;1", "001002/DCLDEASSQ.HLP;1", "001002/FOO.TXT;3",
                       "001002/FOO.TXT;5", "001002/NUL.DAT;1", "003003", "QUILLON-MANIFEST.TXT",
                       "USER", "USER/NOTE;1"}));
  EXPECT_EQ(tree.at("001002/BIN.TSK;1"), Bytes(1024, 0x80));
  const std::vector<std::string> manifest = Lines(tree.at("QUILLON-MANIFEST.TXT"));
  ASSERT_EQ(manifest.size(), 7u);
  EXPECT_EQ(manifest[3],
            "001002 FOO.TXT;3 3 binary 2 2 128 0202800000000100000001000600000000000000000000000000000000000000 "
            "01JAN80.101010 - 0 [2,3] 164000 no")
      << manifest[3];

  // Onto a blank volume: the same tree comes back out, manifest and all.
  Fresh(800);
  const std::string restored = TreeRestore("T", true);
  EXPECT_NE(restored.find("T\\001002\\FOO.TXT;3       to  [1,2] FOO.TXT      ;3\n"), std::string::npos)
      << restored;
  // A run of one extent need not be contiguous: the original said which.
  const VolumeReport report = CheckVolume(image->bytes, CheckOptions{.program_habits = false});
  EXPECT_TRUE(report.problems.empty()) << Describe(report);
  TreeCopy("[*]*.*;*", "T2\\", true);
  EXPECT_EQ(Tree("T2"), tree);

  // Versions that exist are refused one by one; the rest is untouched.
  const std::string again = TreeRestore("T", true);
  EXPECT_NE(again.find("File [1,2]FOO.TXT;3 exists already \n"), std::string::npos) << again;
  EXPECT_NE(again.find("File [USER]NOTE.;1 exists already \n"), std::string::npos) << again;
  EXPECT_TRUE(again.ends_with("No files restored\n")) << again;
}

TEST_F(TreeTest, TextTreeHoldsHostTextAndComesBackAsRecords) {
  BuildSource();
  TreeCopy("[*]*.*", "T\\", false);
  const auto tree = Tree("T");
  EXPECT_EQ(Text(tree.at("001002/FOO.TXT")), "hello\r\n\r\nworld\r\n");
  EXPECT_EQ(tree.at("001002/NUL.DAT"), Records({std::string("a\0b", 3)}));  // byte for byte
  EXPECT_EQ(tree.at("USER/NOTE"), Bytes(700, 'n'));
  Fresh(800);
  TreeRestore("T", false);
  TreeCopy("[*]*.*", "T2\\", false);
  EXPECT_EQ(Tree("T2"), tree);
}

TEST_F(TreeTest, WithoutAManifestTheDefaultsApply) {
  Fresh(800);
  std::filesystem::create_directories("T/001002");
  std::filesystem::create_directories("T/not a dir");
  Put("T/001002/a.txt", {'a', '\n'});
  Put("T/001002/a-b.txt", {'b', '\n'});
  Put("T/001002/LOG.TXT;7", {'l', '\n'});
  Put("T/TOP.TXT", {'t', '\n'});
  std::filesystem::last_write_time("T/001002/a.txt",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  std::ofstream("T/QUILLON-MANIFEST.TXT") << "# edited by hand\n001002 OTHER.TXT 1 text\n";
  Ufd("[2,2]");
  const std::string out = TreeRestore("T", false);
  EXPECT_EQ(out, "\t    Text files restored: \n"
                 "T\\QUILLON-MANIFEST.TXT line 2: expected 14 fields, line ignored\n"
                 "T\\TOP.TXT         to  [2,2] TOP.TXT      ;1\n"
                 "Name T\\001002\\a-b.txt cannot be held by RSX: \"-\" is not a letter or digit\n"
                 "T\\001002\\A.TXT           to  [1,2] A.TXT        ;1\n"
                 "T\\001002\\LOG.TXT;7       to  [1,2] LOG.TXT      ;7\n"
                 "Folder T\\not a dir\\ names no RSX directory (character 0x20 is not a letter or digit): "
                 "not restored\n");
  ASSERT_EQ(RSXINIT(0, kVirtual), 0);
  RSXFILE* f = nullptr;
  ASSERT_EQ(RSXOPEN(&f, "[1,2]A.TXT"), 0);
  uint8_t h[kBlockSize];
  ASSERT_EQ(ReadHeaderInto(f->fhid[0], h), 0);
  RSXCLOSE(f);
  EXPECT_EQ(h[hdr::kProj], 1);  // the directory's UIC
  EXPECT_EQ(h[hdr::kProg], 2);
  EXPECT_EQ(Get16(h, hdr::kFpro), rsxd.dfpr);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(h + hdr::kCrdt), 7),
            std::string(reinterpret_cast<const char*>(h + hdr::kRvdt), 7));  // a year before, never revised
  // A file directly in the tree: the default directory's UIC.
  ASSERT_EQ(RSXOPEN(&f, "[2,2]TOP.TXT"), 0);
  ASSERT_EQ(ReadHeaderInto(f->fhid[0], h), 0);
  RSXCLOSE(f);
  EXPECT_EQ(h[hdr::kProj], 2);
  EXPECT_EQ(h[hdr::kProg], 2);
}

TEST_F(TreeTest, HostNamesThroughRestore) {
  Fresh(800);
  Ufd("[2,2]");
  std::filesystem::create_directories("H");
  const struct {
    const char* host;
    const char* line;  // what R prints for it
  } cases[] = {
      {".hidden", "Name H\\.hidden cannot be held by RSX: it begins with a point\n"},
      {"a-b.txt", "Name H\\a-b.txt cannot be held by RSX: \"-\" is not a letter or digit\n"},
      {"A.B.C", "Name H\\A.B.C cannot be held by RSX: more than one point\n"},
      {"DCLDEASSQ.HLP", "H\\DCLDEASSQ.HLP   to  [2,2] DCLDEASSQ.HLP;1\n"},
      {"startup.cmd", "H\\STARTUP.CMD     to  [2,2] STARTUP.CMD  ;1\n"},
      {"TOOLONGNAME.TXT", "Name H\\TOOLONGNAME.TXT cannot be held by RSX: name longer than 9 characters\n"},
      {"x.text", "Name H\\x.text cannot be held by RSX: type longer than 3 characters\n"},
  };
  std::string want = "\t    Text files restored: \n";
  for (const auto& c : cases) {
    Put(std::string("H/") + c.host, {'x', '\n'});
    want += c.line;
  }
  EXPECT_EQ(Restore("H\\*.*"), want);
  // The one file whose name RSX cannot hold, under a name of the user's choice.
  EXPECT_EQ(Restore("H\\a-b.txt", "[2,2]AB.TXT"), "\t    Text files restored: \n"
                                                  "H\\A-B.TXT         to  [2,2] AB.TXT       ;1\n");
  EXPECT_EQ(Restore("H\\*.TXT", "[2,2]AB.TXT"),
            "\t    Text files restored: \nSeveral host files match H\\*.TXT: one file only to "
            "[2,2]AB.TXT\nNo files restored\n");
  EXPECT_EQ(List("[2,2]").find("TOOLONG"), std::string::npos);
}

TEST(ManifestTest, LinesParseBackOrSayWhy) {
  const std::string good =
      "001002 FOO.TXT;3 3 text 2 2 80 0202500000000001000000020008000000000000000000000000000000000000 "
      "01JAN80.101010 - 4 [2,3] 164000 yes";
  ManifestEntry e;
  ASSERT_EQ(ParseEntry(good, &e), "");
  EXPECT_EQ(FormatEntry(e), good);
  EXPECT_EQ(e.stamp.group, 2);
  EXPECT_EQ(e.stamp.protection, 0164000);
  EXPECT_TRUE(e.contiguous);
  const struct {
    const char* from;
    const char* to;
    const char* reason;
  } bad[] = {
      {" 3 text ", " 0 text ", "bad version"},
      {" text ", " texte ", "mode is neither text nor binary"},
      {" 2 2 80 ", " 2 2 70000 ", "bad record type, attributes or size"},
      {" 0202500000", " 0202500z00", "bad user attribute area"},
      {"01JAN80.101010", "01JAN80-101010", "bad date"},
      {"[2,3]", "[2,400]", "bad owner"},
      {"164000", "1640009", "bad protection"},
      {" yes", " maybe", "contiguous is neither yes nor no"},
  };
  for (const auto& c : bad) {
    std::string line = good;
    line.replace(line.find(c.from), std::strlen(c.from), c.to);
    EXPECT_EQ(ParseEntry(line, &e), c.reason) << line;
  }
}

}  // namespace
}  // namespace quillon
