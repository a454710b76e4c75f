// A fresh temporary host directory that is the current directory while a
// test runs, with helpers to put and get whole host files.
#ifndef QUILLON_TESTS_SUPPORT_SCRATCH_DIR_H_
#define QUILLON_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillon {

using Bytes = std::vector<uint8_t>;

class ScratchDirTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillon-scratch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd);
    std::filesystem::remove_all(dir);
  }

  static void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // `blocks` blocks of 512 bytes, the pattern differing from block to block
  // and from seed to seed.
  static Bytes Pattern(size_t blocks, int seed) {
    Bytes b(blocks * 512);
    for (size_t i = 0; i < b.size(); ++i)
      b[i] = static_cast<uint8_t>((i / 512) * 7 + i * 13 + static_cast<size_t>(seed) * 101);
    return b;
  }

  std::string dir;
  std::filesystem::path old_cwd;
};

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_SCRATCH_DIR_H_
