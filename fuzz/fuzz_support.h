// Shared pieces of the fuzz targets: a console that discards output and
// answers every question with a fixed key, and an image held in memory that
// must never change size.
#ifndef QUILLON_FUZZ_FUZZ_SUPPORT_H_
#define QUILLON_FUZZ_FUZZ_SUPPORT_H_

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/support/memfile.h"
#include "platform/console.h"

namespace quillon {

class SinkConsole : public Console {
 public:
  explicit SinkConsole(int answer) : answer_(answer) { SetConsole(this); }
  ~SinkConsole() override { SetConsole(nullptr); }
  void Write(const char*, size_t n) override { written += n; }
  void Flush() override {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return answer_; }
  bool ReadLine(std::string*) override { return false; }
  size_t written = 0;

 private:
  int answer_;
};

// Mutated volumes almost never carry valid checksums, which stops them at
// mount.  This variant makes every block's last word the checksum of the
// words before it (the form of a file header) and gives the home block both
// of its checksums, so that the fuzzer reaches the code behind the checks.
inline void RepairChecksums(std::vector<uint8_t>& image) {
  auto word = [&](size_t off) { return static_cast<uint16_t>(image[off] | (image[off + 1] << 8)); };
  auto put = [&](size_t off, uint16_t v) {
    image[off] = static_cast<uint8_t>(v);
    image[off + 1] = static_cast<uint8_t>(v >> 8);
  };
  for (size_t b = 0; b + 512 <= image.size(); b += 512) {
    uint16_t sum = 0;
    if (b == 512) {  // the home block: words 0..28, then words 0..254
      for (size_t i = 0; i < 29; ++i) sum = static_cast<uint16_t>(sum + word(b + 2 * i));
      put(b + 58, sum);
      sum = 0;
    }
    for (size_t i = 0; i < 255; ++i) sum = static_cast<uint16_t>(sum + word(b + 2 * i));
    put(b + 510, sum);
  }
}

// The fuzz input as an image of whole blocks (a multiple of 16 blocks, at
// most 4096: the volumes mount serves), connected as the virtual device;
// with `repair`, checksums made valid first.
inline std::shared_ptr<MemData> ConnectFuzzImage(const uint8_t* data, size_t size, bool repair) {
  auto image = std::make_shared<MemData>();
  size_t blocks = (size + 511) / 512;
  blocks = (blocks + 15) / 16 * 16;
  if (blocks == 0) blocks = 16;
  if (blocks > 4096) blocks = 4096;
  image->bytes.assign(blocks * 512, 0);
  std::copy(data, data + std::min(size, image->bytes.size()), image->bytes.begin());
  if (repair) RepairChecksums(image->bytes);
  ConnectMemoryImage(image);
  return image;
}

}  // namespace quillon

#endif  // QUILLON_FUZZ_FUZZ_SUPPORT_H_
