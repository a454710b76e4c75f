// A fresh volume on the virtual device and a fresh host directory, with the
// commands that write and read the volume as one-line helpers returning their
// console output.
#ifndef QUILLON_TESTS_SUPPORT_VOLUME_SESSION_H_
#define QUILLON_TESTS_SUPPORT_VOLUME_SESSION_H_

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "platform/clock.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/fresh_volume.h"
#include "tests/support/memfile.h"
#include "tests/support/temp_dir.h"

namespace quillon {

class VolumeSession : public TempDirTest {
 protected:
  void TearDown() override {
    SetFixedClock(nullptr);
    DisconnectImage();
    TempDirTest::TearDown();
  }
  void Fresh(int blocks = 800, const char* headers = "") { image = NewVolume(con, blocks, headers); }

  std::string Restore(const std::string& files, const char* rsx_dir = "[2,2]", bool bin = false) {
    DOS_RESTORE(0, kVirtual, rsx_dir, files.c_str(), bin ? 1 : 0);
    return con.Take();
  }
  std::string Ufd(const char* rsx_dir) {
    RSX_UFD(0, kVirtual, rsx_dir);
    return con.Take();
  }
  // E with the given answers.
  std::string Del(const char* spec, std::deque<int> keys = {}) {
    con.keys = std::move(keys);
    RSX_DEL(0, kVirtual, spec, 1);
    return con.Take();
  }
  std::string Free() {
    RSX_FREE(0, kVirtual);
    return con.Take();
  }
  std::string List(const char* spec) {
    RSX_DIR(0, kVirtual, spec, "");
    return con.Take();
  }
  // Copies `spec` out (C or C/B) into a new host directory and returns the
  // files it received, by name.
  std::map<std::string, Bytes> CopyOut(const char* spec, bool bin) {
    const std::string out = "OUT" + std::to_string(++copies_);
    std::filesystem::create_directory(out);
    char to[80];
    std::snprintf(to, sizeof to, "%s\\", out.c_str());
    RSX_COPY(0, kVirtual, spec, to, bin ? 1 : 0, 1);
    con.Take();
    std::map<std::string, Bytes> files;
    for (const auto& e : std::filesystem::directory_iterator(out))
      files[e.path().filename().string()] = Get(e.path().string());
    return files;
  }
  VolumeReport Check() const { return CheckVolume(image->bytes); }

  FakeConsole con;
  std::shared_ptr<MemData> image;

 private:
  int copies_ = 0;
};

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_VOLUME_SESSION_H_
