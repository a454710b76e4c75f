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

// The fuzz input as an image of whole blocks (a multiple of 16 blocks, as a
// connected image must be; at most 4096), connected as the virtual device.
inline std::shared_ptr<MemData> ConnectFuzzImage(const uint8_t* data, size_t size) {
  auto image = std::make_shared<MemData>();
  size_t blocks = (size + 511) / 512;
  blocks = (blocks + 15) / 16 * 16;
  if (blocks == 0) blocks = 16;
  if (blocks > 4096) blocks = 4096;
  image->bytes.assign(blocks * 512, 0);
  std::copy(data, data + std::min(size, image->bytes.size()), image->bytes.begin());
  ConnectMemoryImage(image);
  return image;
}

}  // namespace quillon

#endif  // QUILLON_FUZZ_FUZZ_SUPPORT_H_
