// Whole-volume copies between the volume and a host image file.
#include "commands/commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "commands/messages.h"
#include "device/blockdev.h"
#include "tests/support/fake_console.h"
#include "tests/support/memfile.h"
#include "tests/support/sim_diskette.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

// The progress text of blocks first..last.
std::string Progress(int first, int last) {
  std::string p;
  char b[16];
  for (int n = first; n <= last; ++n) {
    std::snprintf(b, sizeof b, "\r %4d.", n);
    p += b;
  }
  return p;
}

template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  char b[200];
  std::snprintf(b, sizeof b, fmt, args...);
  return b;
}

class ImageCopy : public TempDirTest {
 protected:
  // A memory image of `blocks` blocks connected as the virtual device.
  std::shared_ptr<MemData> Connect(const Bytes& bytes) {
    auto d = std::make_shared<MemData>();
    d->bytes = bytes;
    ConnectMemoryImage(d);
    return d;
  }
  void TearDown() override {
    DisconnectImage();
    TempDirTest::TearDown();
  }
  FakeConsole con;
};

TEST_F(ImageCopy, SaveThenRestoreReproducesTheImage) {
  const Bytes image = Pattern(16, 1);
  Connect(image);
  DC_RSXDOS(0, kVirtual, "SAVE.DSK");
  // The end of the volume is met at block 16, which is not copied.
  EXPECT_EQ(con.Take(), "\n" + Progress(0, 16) + "\n");
  EXPECT_EQ(Get("SAVE.DSK"), image);

  auto target = Connect(Bytes(16 * 512, 0));
  con.keys = {'Y'};
  DC_DOSRSX(0, kVirtual, "SAVE.DSK");
  EXPECT_EQ(con.Take(), std::string(msgrd3) + "Y\n\n" + Progress(0, 15) + "\n");
  EXPECT_EQ(target->bytes, image);
}

TEST_F(ImageCopy, CopiesWholeDiskettes) {
  SimDiskette drive({1, 10}, 80);
  for (size_t i = 0; i < drive.data.size(); ++i) drive.data[i] = static_cast<uint8_t>(i * 7 + i / 512);
  const Bytes medium = drive.data;
  DC_RSXDOS(0, kRx50, "RX50.DSK");
  std::string out = con.Take();
  EXPECT_EQ(Get("RX50.DSK").size(), 409600u);
  EXPECT_EQ(out.substr(out.size() - 8), "\r  800.\n");

  drive.data.assign(drive.data.size(), 0);
  con.keys = {'y'};
  DC_DOSRSX(0, kRx50, "RX50.DSK");
  out = con.Take();
  EXPECT_EQ(out.substr(out.size() - 8), "\r  799.\n");
  EXPECT_EQ(drive.data, medium);
}

TEST_F(ImageCopy, RestoreWritesOnlyAfterY) {
  const Bytes image = Pattern(16, 1);
  Put("IN.DSK", Pattern(16, 2));
  for (int key : {int{'n'}, int{'N'}, kKeyEnter, int{'E'}, int{'x'}, int{'?'}}) {
    auto d = Connect(image);
    con.keys = {key};
    DC_DOSRSX(0, kVirtual, "IN.DSK");
    std::string echo = key == kKeyEnter ? "" : std::string(1, static_cast<char>(key));
    EXPECT_EQ(con.Take(), msgrd3 + echo + "\n") << key;
    EXPECT_EQ(d->bytes, image) << key;
    EXPECT_EQ(d->writes, 0) << key;
  }
}

// The question before an existing file is overwritten: Y and A overwrite;
// N, Enter and E (exit) keep the file; any other key explains and asks again.
TEST_F(ImageCopy, OverwriteQuestion) {
  const Bytes image = Pattern(16, 1), old = {'o', 'l', 'd'};
  const std::string ask = Format(msg3, "OUT.DSK");
  const std::string explain = std::string(msg4) + msg5;
  const std::string copied = "\n" + Progress(0, 16) + "\n";
  const struct {
    std::deque<int> keys;
    bool overwritten;
    std::string out;
  } cases[] = {
      {{'y'}, true, ask + "y\n" + copied},
      {{'A'}, true, ask + "A\n" + copied},
      {{'n'}, false, ask + "n\n"},
      {{kKeyEnter}, false, ask + "\n"},
      {{'e'}, false, ask + "e\n"},
      {{'?', 'E'}, false, ask + "?\n" + explain + ask + "E\n"},
      {{'?', 'x', 'Y'}, true, ask + "?\n" + explain + ask + "x\n" + explain + ask + "Y\n" + copied},
      // End of input answers Enter.
      {{'?'}, false, ask + "?\n" + explain + ask + "\n"},
  };
  Connect(image);
  for (const auto& c : cases) {
    Put("OUT.DSK", old);
    con.keys = c.keys;
    DC_RSXDOS(0, kVirtual, "OUT.DSK");
    EXPECT_EQ(con.Take(), c.out);
    EXPECT_EQ(Get("OUT.DSK"), c.overwritten ? image : old);
  }
}

TEST_F(ImageCopy, ReportsFailures) {
  Put("ODD.DSK", Bytes(513));
  Put("EMPTY.DSK", {});
  Put("BIG.DSK", Pattern(32, 2));
  const std::string ask = msgrd3;
  const struct {
    bool save;  // C/D, else R/D
    int dtype;
    const char* name;
    std::deque<int> keys;
    std::string out;
  } cases[] = {
      {true, kVirtual, "", {}, msg11},
      {false, kVirtual, "", {}, msg11},
      // No usable device: the file is created and stays empty.
      {true, kNoDevice, "NEW.DSK", {}, "\n\r    0.Invalid drive \n\n"},
      // A write that fails part way.
      {true, kVirtual, "/dev/full", {'Y'}, Format(msg3, "/dev/full") + "Y\n\n\r    0." + msg6 + "\n"},
      {false, kVirtual, "NONE.DSK", {}, Format(msgrd2, "NONE.DSK")},
      {false, kVirtual, "ODD.DSK", {}, Format(msg12, "ODD.DSK")},
      {false, kVirtual, "EMPTY.DSK", {'Y'}, ask + "Y\n\n\n"},
      // A refusal at the first block: a device without blocks.
      {false, kNoDevice, "BIG.DSK", {'Y'}, ask + "Y\n\n\r    0.Invalid drive \n\n"},
  };
  for (const auto& c : cases) {
    if (std::string(c.name) == "/dev/full" && !std::filesystem::exists("/dev/full")) continue;
    const Bytes image = Pattern(16, 1);
    auto d = Connect(image);
    con.keys = c.keys;
    if (c.save) DC_RSXDOS(0, c.dtype, c.name);
    else DC_DOSRSX(0, c.dtype, c.name);
    EXPECT_EQ(con.Take(), c.out) << c.name;
    EXPECT_EQ(d->bytes, image) << c.name;
  }
  EXPECT_EQ(Get("NEW.DSK").size(), 0u);
  EXPECT_TRUE(std::filesystem::exists("NEW.DSK"));
}

// R/D compares the sizes before it writes: an image of another size takes
// the file's size (the question names both), a diskette too small is
// refused, a larger one has its blocks behind the file's cleared.  No
// block of the old volume stays behind the new one.
TEST_F(ImageCopy, RestoreMakesTheVolumeExactlyTheFile) {
  Put("V16.DSK", Pattern(16, 2));
  const struct {
    const char* what;
    int image_blocks;  // the connected image's, 0 for a diskette of 800
    const char* file;
    std::string question;
    Bytes after;
  } cases[] = {
      {"same size", 16, "V16.DSK", msgrd3, Pattern(16, 2)},
      {"larger image", 40, "V16.DSK", Format(msgrd4, 40L, 16L), Pattern(16, 2)},
      {"smaller image", 5, "V16.DSK", Format(msgrd4, 5L, 16L), Pattern(16, 2)},
  };
  for (const auto& c : cases) {
    auto d = Connect(Pattern(c.image_blocks, 9));
    con.keys = {'Y'};
    DC_DOSRSX(0, kVirtual, c.file);
    EXPECT_EQ(con.Take(), c.question + "Y\n\n" + Progress(0, 15) + "\n") << c.what;
    EXPECT_EQ(d->bytes, c.after) << c.what;
    EXPECT_EQ(Virtual().virsiz, 16) << c.what;
    // C/D writes the volume, exactly its size.
    DC_RSXDOS(0, kVirtual, "BACK.DSK");
    con.Take();
    EXPECT_EQ(Get("BACK.DSK"), c.after) << c.what;
    std::filesystem::remove("BACK.DSK");
  }
  // Onto an RX-50 diskette: a larger file is refused before anything is
  // written; a smaller one is followed by zeros to the diskette's end.
  SimDiskette drive({1, 10}, 80);
  drive.data.assign(drive.data.size(), 0x5A);
  Put("BIG.DSK", Pattern(1600, 3));
  con.keys = {'Y'};
  DC_DOSRSX(0, kRx50, "BIG.DSK");
  EXPECT_EQ(con.Take(), Format(msgrd5, "BIG.DSK", 1600L, 800L));
  EXPECT_EQ(drive.data, Bytes(800 * 512, 0x5A));
  con.keys = {'Y'};
  DC_DOSRSX(0, kRx50, "V16.DSK");
  EXPECT_EQ(con.Take(), std::string(msgrd3) + "Y\n\n" + Progress(0, 799) + "\n");
  DC_RSXDOS(0, kRx50, "RX.DSK");
  con.Take();
  Bytes want = Pattern(16, 2);
  want.resize(800 * 512, 0);
  EXPECT_EQ(Get("RX.DSK"), want);
  // An empty file holds no volume: a Y writes nothing.
  Put("EMPTY.DSK", {});
  const Bytes before = drive.data;
  con.keys = {'Y'};
  DC_DOSRSX(0, kRx50, "EMPTY.DSK");
  EXPECT_EQ(con.Take(), std::string(msgrd3) + "Y\n\n\n");
  EXPECT_EQ(drive.data, before);
}

// An image that cannot take another size (a disk connected by its device
// node) is restored as a diskette is.
TEST_F(ImageCopy, RestoreOntoAFixedSizeImageIsAsOntoADiskette) {
  struct FixedSize : MemFile {
    using MemFile::MemFile;
    bool Resize(uint64_t) override { return false; }
    bool Resizable() override { return false; }
  };
  auto d = Connect(Pattern(40, 9));
  Virtual().virlun = std::make_unique<FixedSize>(d);
  Put("V16.DSK", Pattern(16, 2));
  Put("V80.DSK", Pattern(80, 3));
  con.keys = {'Y'};
  DC_DOSRSX(0, kVirtual, "V80.DSK");
  EXPECT_EQ(con.Take(), Format(msgrd5, "V80.DSK", 80L, 40L));
  EXPECT_EQ(d->bytes, Pattern(40, 9));
  con.keys = {'Y'};
  DC_DOSRSX(0, kVirtual, "V16.DSK");
  EXPECT_EQ(con.Take(), std::string(msgrd3) + "Y\n\n" + Progress(0, 39) + "\n");
  Bytes want = Pattern(16, 2);
  want.resize(40 * 512, 0);
  EXPECT_EQ(d->bytes, want);
}

}  // namespace
}  // namespace quillon
