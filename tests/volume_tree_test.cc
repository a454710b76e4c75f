// The mount's tree of host names, walked in-process (no FUSE): names,
// versions, sizes and contents of the sample volume, the user.rsx
// attributes, errors confined to a damaged name, and damaged volumes walked
// to the end.
#include "mount/volume_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "mount/open_file.h"
#include "mount/rsx_xattrs.h"
#include "tests/support/fake_console.h"
#include "tests/support/memfile.h"
#include "tests/support/sample_volume.h"
#include "volume/layout.h"

namespace quillon {
namespace {

// What a walk saw: for each path its contents, or "error N" for a name
// that failed with errno N, and the listing errors of folders.
using Seen = std::map<std::string, std::string>;

std::string ReadAll(const TreeOptions& opt, const NodeAttr& a) {
  OpenFile f(opt);
  if (int err = f.Open(FidOf(a.node), SeqOf(a.node))) return "error " + std::to_string(err);
  std::string out;
  uint8_t buf[700];  // not a multiple of a block: reads start and end inside blocks
  for (;;) {
    const long n = f.Read(out.size(), sizeof buf, buf);
    if (n < 0) return "error " + std::to_string(-n);
    if (n == 0) return out;
    out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
}

// Every name of every folder, looked up by name as well as listed, with its
// attributes and bytes.
Seen Walk(VolumeTree& t) {
  Seen seen;
  std::vector<std::pair<std::string, NodeAttr>> folders;
  int err = t.List(kRootNode, 0, [&](const char* name, const NodeAttr&, uint64_t) {
    NodeAttr a;
    if (int e = t.Lookup(kRootNode, name, &a)) seen[name] = "error " + std::to_string(e);
    else folders.push_back({name, a});
    return true;
  });
  if (err) seen["/"] = "error " + std::to_string(err);
  for (const auto& [folder, fa] : folders) {
    err = t.List(fa.node, 0, [&, &folder = folder, &fa = fa](const char* name, const NodeAttr& listed, uint64_t) {
      const std::string path = folder + "/" + name;
      NodeAttr a;
      if (int e = t.Lookup(fa.node, name, &a)) {
        seen[path] = "error " + std::to_string(e);
        return true;
      }
      EXPECT_EQ(a.size, listed.size) << path;
      FileInfo fi;
      if (t.Info(a.node, &fi) == 0) XattrNames(fi);
      seen[path] = ReadAll(t.options(), a);
      if (seen[path].rfind("error ", 0) != 0) {
        EXPECT_EQ(seen[path].size(), a.size) << path;
      }
      return true;
    });
    if (err) seen[folder] = "error " + std::to_string(err);
  }
  return seen;
}

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class VolumeTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { s = BuildSample(b); }
  void TearDown() override { DisconnectImage(); }
  Seen WalkWith(TreeOptions o = {}, bool damaged = false) {
    b.Connect();
    VolumeTree t(o);
    const int mounted = t.Mount();
    if (!damaged) {
      EXPECT_EQ(mounted, 0);
    }
    return Walk(t);
  }
  FakeConsole con;
  VolumeBuilder b;
  SampleVolume s;
};

TEST_F(VolumeTreeTest, EveryVersionBesideTheHighestWithItsBytes) {
  const std::string foo5 = Str(Records({"hello", "", "world"}));
  const std::string macro = Str(Records({std::string(300, 'm'), std::string(390, 'n')}));
  const std::string note = Str(Records({"note"}));
  const std::string x = Str(Records({"x"}));
  const std::string tsk(1024, '\x80');
  const Seen want = {
      {"001054/ABCDEFGHI.MAC", macro}, {"001054/ABCDEFGHI.MAC;12345", macro},
      {"001054/FOO.TXT", foo5},        {"001054/FOO.TXT;3", Str(Records({"old"}))},
      {"001054/FOO.TXT;5", foo5},      {"001054/NOTYPE", x},
      {"001054/NOTYPE;1", x},          {"001054/TWO.DAT", Str(TwoDatBytes())},
      {"001054/TWO.DAT;1", Str(TwoDatBytes())},
      {"002002/BIN.TSK", tsk},         {"002002/BIN.TSK;1", tsk},
      {"MYDIR/NOTE.TXT", note},        {"MYDIR/NOTE.TXT;1", note},
  };
  EXPECT_EQ(WalkWith(), want);

  TreeOptions highest;
  highest.highest_only = true;
  Seen only;
  for (const auto& [path, bytes] : want)
    if (path.find(';') == std::string::npos) only[path] = bytes;
  EXPECT_EQ(WalkWith(highest), only);
}

TEST_F(VolumeTreeTest, NamesNodesAndModes) {
  b.Connect();
  VolumeTree t({});
  ASSERT_EQ(t.Mount(), 0);
  NodeAttr dir, high, v5, v3;
  ASSERT_EQ(t.Lookup(kRootNode, "001054", &dir), 0);
  EXPECT_TRUE(dir.folder);
  EXPECT_EQ(t.Lookup(dir.node, "FOO.TXT", &high), 0);
  EXPECT_EQ(t.Lookup(dir.node, "FOO.TXT;5", &v5), 0);
  EXPECT_EQ(t.Lookup(dir.node, "FOO.TXT;3", &v3), 0);
  EXPECT_NE(high.node, v5.node);  // two names, two nodes of one file
  EXPECT_EQ(FidOf(high.node), FidOf(v5.node));
  EXPECT_EQ(FidOf(v3.node), s.foo3);
  EXPECT_FALSE(high.folder);
  NodeAttr a;
  EXPECT_EQ(t.Lookup(dir.node, "foo.txt", &a), ENOENT);  // names are upper case as stored
  EXPECT_EQ(t.Lookup(dir.node, "FOO.TXT;4", &a), ENOENT);
  EXPECT_EQ(t.Lookup(kRootNode, "000000", &a), ENOENT);  // the master directory is no folder
  EXPECT_EQ(t.Lookup(high.node, "X", &a), ENOTDIR);
  // A node whose header now holds another file is stale.
  EXPECT_EQ(t.Attr(MakeNode(NodeKind::kVersion, FidOf(v5.node), 77), &a), ESTALE);
}

TEST_F(VolumeTreeTest, RsxAttributesAsText) {
  b.Connect();
  VolumeTree t({});
  ASSERT_EQ(t.Mount(), 0);
  NodeAttr dir, two;
  ASSERT_EQ(t.Lookup(kRootNode, "001054", &dir), 0);
  ASSERT_EQ(t.Lookup(dir.node, "TWO.DAT", &two), 0);
  FileInfo info;
  ASSERT_EQ(t.Info(two.node, &info), 0);
  const std::map<std::string, std::string> want = {
      {"user.rsx.file_id", std::to_string(s.two) + "," + std::to_string(s.two)},
      {"user.rsx.version", "1"},
      {"user.rsx.record_type", "variable"},
      {"user.rsx.organization", "sequential"},
      {"user.rsx.record_attributes", "implied-cc"},
      {"user.rsx.characteristics", "locked"},
      {"user.rsx.blocks", "3/3"},
      {"user.rsx.created", "15-JUL-92 08:08:41"},
  };
  for (const auto& [name, value] : want) {
    std::string v;
    EXPECT_TRUE(XattrValue(info, name, &v)) << name;
    EXPECT_EQ(v, value) << name;
  }
  std::string v;
  EXPECT_FALSE(XattrValue(info, "user.rsx.revised", &v));  // never revised
  EXPECT_FALSE(XattrValue(info, "user.other", &v));
  const std::string names = XattrNames(info);
  EXPECT_NE(names.find(std::string("user.rsx.protection\0", 20)), std::string::npos);
  EXPECT_EQ(names.find("user.rsx.revised"), std::string::npos);
}

// The text view: lines with LF, the size of the text, reads at any offset
// (going back starts the text again); a text file whose records do not
// parse fails on its name; binary files stay as they are.
TEST_F(VolumeTreeTest, TextViewByOffset) {
  b.SetHeaderByte(s.two, hdr::kUfat + 1, 0);  // TWO.DAT: no carriage control
  b.Connect();
  TreeOptions o;
  o.text = true;
  VolumeTree t(o);
  ASSERT_EQ(t.Mount(), 0);
  NodeAttr dir, foo, two, tsk, d22;
  ASSERT_EQ(t.Lookup(kRootNode, "001054", &dir), 0);
  ASSERT_EQ(t.Lookup(dir.node, "FOO.TXT", &foo), 0);
  EXPECT_EQ(foo.size, 13u);
  OpenFile f(o);
  ASSERT_EQ(f.Open(FidOf(foo.node), SeqOf(foo.node)), 0);
  uint8_t buf[16] = {};
  struct {
    uint64_t offset;
    size_t n;
    std::string want;
  } reads[] = {{7, 16, "world\n"}, {0, 6, "hello\n"}, {6, 2, "\nw"}, {13, 4, ""}, {99, 4, ""}};
  for (const auto& r : reads) {
    const long n = f.Read(r.offset, r.n, buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(std::max(n, 0L))), r.want)
        << r.offset;
  }
  ASSERT_EQ(t.Lookup(dir.node, "TWO.DAT", &two), 0);
  EXPECT_EQ(two.size, TwoDatBytes().size());
  ASSERT_EQ(t.Lookup(kRootNode, "002002", &d22), 0);
  EXPECT_EQ(t.Lookup(d22.node, "BIN.TSK", &tsk), EIO);  // says text, holds no records
}

TEST_F(VolumeTreeTest, DamageFailsOnItsOwnNameOnly) {
  b.BreakHeaderChecksum(s.foo5);
  b.BreakHeaderChecksum(s.d22);
  const Seen seen = WalkWith();
  EXPECT_EQ(seen.at("001054/FOO.TXT"), "error " + std::to_string(EIO));
  EXPECT_EQ(seen.at("001054/FOO.TXT;5"), "error " + std::to_string(EIO));
  EXPECT_EQ(seen.at("002002"), "error " + std::to_string(EIO));
  EXPECT_EQ(seen.at("001054/FOO.TXT;3"), Str(Records({"old"})));
  EXPECT_EQ(seen.at("MYDIR/NOTE.TXT"), Str(Records({"note"})));
}

// Every byte of the headers and directory blocks the tree reads, at its
// extremes: each walk ends, whatever it finds.
TEST_F(VolumeTreeTest, DamagedVolumesAreWalkedToTheEnd) {
  const std::vector<uint8_t> clean = b.bytes();
  TreeOptions text;
  text.text = true;
  std::vector<std::pair<int, bool>> blocks;  // LBN, a header
  for (int f : {VolumeBuilder::kMfd, s.d154, s.two, s.macro}) blocks.push_back({b.HeaderLbn(f), true});
  blocks.push_back({b.DataLbn(VolumeBuilder::kMfd, 1), false});
  blocks.push_back({b.DataLbn(s.d154, 1), false});
  for (const auto& [lbn, header] : blocks) {
    for (int off = 0; off < kBlockSize; ++off) {
      for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}}) {
        b.bytes() = clean;
        b.SetByte(lbn, off, v);
        if (header) b.FixHeaderChecksum(lbn - b.HeaderLbn(0));
        WalkWith(off % 2 ? text : TreeOptions{}, true);
      }
    }
  }
}

}  // namespace
}  // namespace quillon
