// Dates RSX writes for the years from 2000 (a tens character past '9'): the
// listing shows the year's last two digits, a copy carries the right time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/fake_console.h"
#include "tests/support/temp_dir.h"
#include "tests/support/volume_builder.h"

namespace quillon {
namespace {

class RsxDatesTest : public TempDirTest {
 protected:
  void TearDown() override {
    DisconnectImage();
    TempDirTest::TearDown();
  }
  FakeConsole con;
};

TEST_F(RsxDatesTest, YearsFrom2000) {
  VolumeBuilder v;
  const int d = v.Dir("001002");
  v.File(d, FileDesc("NEW", "TXT").Text({"x"}).Created("17OCT:1", "101500"));
  v.Build();
  v.Connect();
  RSX_DIR(0, kVirtual, "[1,2]", "");
  EXPECT_NE(con.Take().find("NEW      .TXT;1           1./1           17-OCT-01  10:15:00 \n"),
            std::string::npos);
  char to[80] = {};
  std::snprintf(to, sizeof to, "%s/", dir.c_str());
  RSX_COPY(0, kVirtual, "[1,2]NEW.TXT", to, 1, 1);
  struct stat st {};
  ASSERT_EQ(::stat("NEW.TXT", &st), 0);
  std::tm tm{};
  const std::time_t mtime = st.st_mtime;
  ::localtime_r(&mtime, &tm);
  EXPECT_EQ(std::vector<int>({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min}),
            std::vector<int>({2001, 10, 17, 10, 15}));
}

}  // namespace
}  // namespace quillon
