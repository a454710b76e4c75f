// Every text file of the RSX-11M-PLUS system disk read as host text, against
// a reader written here from the record layout alone: the records cut from
// the file's bytes, the paper moves RSX makes for them, and those moves as
// host lines.  The disk is unpacked into memory and never written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/codes.h"
#include "files/open.h"
#include "files/text_records.h"
#include "tests/support/memfile.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

const std::string kDisk = QUILLON_SOURCE_DIR "/../shared/fixtures/rsx/rsx11mp46-rl02pg.rl02.gz";

using Raw = std::vector<uint8_t>;

struct Attributes {
  int type, att, size, vfc;
};

int Word(const Raw& b, size_t at) { return b[at] | b[at + 1] << 8; }

// The records of a file's bytes, or false when they do not parse.
bool CutRecords(const Raw& b, const Attributes& a, std::vector<std::string>* out) {
  const bool fixed = a.type == 1, no_span = a.att & 8;
  size_t pos = 0;
  while (pos < b.size()) {
    const size_t in_block = pos % 512;
    size_t n = fixed ? static_cast<size_t>(a.size) : 0;
    size_t head = fixed ? 0 : 2;
    if (!fixed) {
      if (pos + 2 > b.size()) return false;
      n = static_cast<size_t>(Word(b, pos));
      if (n == 0xFFFF) {
        pos += 512 - in_block;
        continue;
      }
      if (n & 0x8000) return false;
    }
    if (no_span && in_block != 0 && in_block + head + n > 512) {
      pos += 512 - in_block;
      continue;
    }
    if (pos + head + n > b.size() || (fixed && n == 0)) return false;
    out->emplace_back(b.begin() + static_cast<long>(pos + head), b.begin() + static_cast<long>(pos + head + n));
    pos += head + n + (n & 1);
  }
  return true;
}

// What RSX sends a terminal for one record of print-file control byte c.
std::string PrintMove(uint8_t c) {
  if (c == 0) return "";
  if ((c & 0x80) == 0) return std::string(c, '\n');
  if ((c & 0xE0) == 0x80) return std::string(1, static_cast<char>(c & 0x1F));
  return "";
}

// The terminal stream of the records: line feeds, returns, form feeds, text.
std::string Stream(const std::vector<std::string>& records, const Attributes& a) {
  const size_t vfc = a.type == 3 ? (a.vfc == 0 ? 2 : static_cast<size_t>(a.vfc)) : 0;
  std::string s;
  for (const std::string& r : records) {
    if (r.size() < vfc) return "?";
    std::string text = r.substr(vfc);
    if (a.att & 1) {
      const char c = text.empty() ? ' ' : text[0];
      if (!text.empty()) text.erase(0, 1);
      if (c == '0') s += "\n\n" + text + "\r";
      else if (c == '1') s += "\f" + text + "\r";
      else if (c == '+') s += text + "\r";
      else if (c == '$') s += "\n" + text;
      else if (c == '\0') s += text;
      else s += "\n" + text + "\r";
    } else if ((a.att & 4) && vfc == 2) {
      s += PrintMove(static_cast<uint8_t>(r[0])) + text + PrintMove(static_cast<uint8_t>(r[1]));
    } else {
      s += "\n" + text + "\r";
    }
  }
  return s;
}

// The stream as host lines: the first line feed is where the text starts,
// CR LF is one line end, a CR before a form feed ends its line, a CR at the
// end ends the last line.
std::string HostLines(std::string s) {
  if (!s.empty() && s[0] == '\n') s.erase(0, 1);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] == '\n' || s[i + 1] == '\f')) {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += '\n';
      continue;
    }
    out += s[i];
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

class RsxDiskTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDisk)) GTEST_SKIP() << "no " << kDisk;
    auto image = std::make_shared<MemData>();
    FILE* p = ::popen(("gzip -dc '" + kDisk + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) image->bytes.insert(image->bytes.end(), buf, buf + n);
    ASSERT_EQ(::pclose(p), 0);
    ASSERT_EQ(image->bytes.size(), 20480u * 512);
    ConnectMemoryImage(image);
    ASSERT_EQ(RSXINIT(0, kVirtual), kOk);
  }
  void TearDown() override { DisconnectImage(); }
};

// The bytes of f up to its end of file.
Raw Bytes(RSXFILE* f) {
  Raw b;
  for (Vbn v = 1; v <= f->efbk && v <= f->hibk; ++v) {
    if (RSXRVB(f, v) != kOk) break;
    b.insert(b.end(), f->block, f->block + (v == f->efbk ? std::min<int>(f->ffby, 512) : 512));
  }
  return b;
}

// Every sequential file: those with carriage control are the text files,
// those without (libraries, task images, object files) are read one line
// per record just the same, or fail where their bytes are no records.
TEST_F(RsxDiskTextTest, EverySequentialFileReadsAsItsRecords) {
  RSXFILE* f = nullptr;
  int j = RSXOPEN(&f, "[*,*]*.*;*");
  std::map<std::string, int> kinds;  // format and control -> files
  int text_files = 0, failed = 0;
  for (; j == kOk; j = RSXNEXT(f)) {
    const Attributes a{f->rtyp, f->ratt, f->rsiz, f->vfcsz};
    if ((a.type >> 4) != 0) continue;  // relative and indexed files hold no text
    const std::string name = std::string(f->dirnam) + f->fnam + "." + f->ftyp + ";" + f->fver;
    std::vector<std::string> records;
    const bool parses = CutRecords(Bytes(f), a, &records);
    TextRecords text(f, HostText(LineEnd::kLf));
    std::string got;
    uint8_t buf[4096];
    size_t n = 0;
    int end;
    while ((end = text.Read(buf, sizeof buf, &n)) == kOk) got.append(reinterpret_cast<char*>(buf), n);
    if (!parses) {
      EXPECT_NE(end, kEndOfFile) << name;
      ++failed;
      continue;
    }
    EXPECT_EQ(end, kEndOfFile) << name;
    if (a.att & 7) {
      EXPECT_EQ(got, HostLines(Stream(records, a))) << name;
    } else {  // binary bytes as they stand, a line end after each record
      std::string lines;
      for (const std::string& r : records) lines += r + "\n";
      EXPECT_EQ(got, lines) << name;
    }
    ++kinds["type " + std::to_string(a.type) + " att " + std::to_string(a.att)];
    if (a.att & 7) ++text_files;
  }
  EXPECT_EQ(j, kEndOfFile);
  RSXCLOSE(f);
  for (const auto& [kind, count] : kinds) std::printf("%s: %d files\n", kind.c_str(), count);
  std::printf("%d files are no records\n", failed);
  EXPECT_EQ(text_files, 282);
}

}  // namespace
}  // namespace quillon
