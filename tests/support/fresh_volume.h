// Test volumes made by the program's own initialisation, in memory, plus the
// checks every writing test runs afterwards.
#ifndef QUILLON_TESTS_SUPPORT_FRESH_VOLUME_H_
#define QUILLON_TESTS_SUPPORT_FRESH_VOLUME_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/commands.h"
#include "device/blockdev.h"
#include "platform/clock.h"
#include "tests/support/checker.h"
#include "tests/support/fake_console.h"
#include "tests/support/memfile.h"

namespace quillon {

// 9 March 2024, 14:05:07 ("09MAR24", "140507"): every header stamped in
// tests carries this time.
inline const LocalTime kTestTime = {2024, 3, 9, 14, 5, 7};

// Connects a zeroed image of `blocks` blocks as the virtual device and
// initialises it with `headers` ("" = the default count), answering the
// question with Y on `con`.  The console output of the initialisation is
// dropped.
inline std::shared_ptr<MemData> NewVolume(FakeConsole& con, int blocks,
                                          const char* headers = "") {
  SetFixedClock(&kTestTime);
  auto image = std::make_shared<MemData>();
  image->bytes.assign(static_cast<size_t>(blocks) * kBlockSize, 0);
  ConnectMemoryImage(image);
  std::string before = con.Take();
  con.keys.push_front('Y');
  RSXINID(0, kVirtual, headers);
  con.out = before;
  return image;
}

// The consistency checker on the image; a failure lists every problem.
#define EXPECT_CONSISTENT(image, ...)                                          \
  do {                                                                         \
    ::quillon::VolumeReport r_ = ::quillon::CheckVolume(image __VA_OPT__(, ) __VA_ARGS__); \
    EXPECT_TRUE(r_.problems.empty()) << ::quillon::Describe(r_);               \
  } while (0)

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_FRESH_VOLUME_H_
