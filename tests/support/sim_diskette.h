// A simulated diskette drive for tests: sectors held in memory in physical
// order (cylinder, head, sector), with injectable status results.
#ifndef QUILLON_TESTS_SUPPORT_SIM_DISKETTE_H_
#define QUILLON_TESTS_SUPPORT_SIM_DISKETTE_H_

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/diskette.h"

namespace quillon {

class SimDiskette : public Diskette {
 public:
  // A medium of `cylinders` x g.heads x g.sectors sectors, all zero.
  SimDiskette(Geometry g, int ncyl)
      : geometry(g), cylinders(ncyl),
        data(static_cast<size_t>(ncyl) * g.heads * g.sectors * 512) {
    SetDiskette(this);
  }
  ~SimDiskette() override { SetDiskette(nullptr); }

  int Reset(int) override {
    ++resets;
    return kBiosOk;
  }
  int ReadSector(int drive, const Geometry& g, int cyl, int head, int sect,
                 uint8_t* buf) override {
    ++reads;
    int s = Check(drive, g, cyl, head, sect);
    if (s != kBiosOk) return s;
    std::memcpy(buf, &data[Offset(cyl, head, sect)], 512);
    return kBiosOk;
  }
  int WriteSector(int drive, const Geometry& g, int cyl, int head, int sect,
                  const uint8_t* buf) override {
    ++writes;
    int s = Check(drive, g, cyl, head, sect);
    if (s != kBiosOk) return s;
    std::memcpy(&data[Offset(cyl, head, sect)], buf, 512);
    return kBiosOk;
  }

  size_t Offset(int cyl, int head, int sect) const {
    return ((static_cast<size_t>(cyl) * geometry.heads + head) * geometry.sectors +
            (sect - 1)) * 512;
  }

  Geometry geometry;
  int cylinders;
  std::vector<uint8_t> data;
  // Statuses returned by the next transfers, in order, before they succeed.
  std::deque<int> fail;
  int drive_present = 0;  // the drive number that has a medium
  long reads = 0, writes = 0, resets = 0;

 private:
  int Check(int drive, const Geometry& g, int cyl, int head, int sect) {
    if (!fail.empty()) {
      int s = fail.front();
      fail.pop_front();
      return s;
    }
    if (drive != drive_present) return kBiosTimeOut;
    if (g.heads != geometry.heads || g.sectors != geometry.sectors) return kBiosSectorNotFound;
    if (cyl < 0 || cyl >= cylinders || head < 0 || head >= g.heads || sect < 1 ||
        sect > g.sectors)
      return kBiosSectorNotFound;
    return kBiosOk;
  }
};

}  // namespace quillon

#endif  // QUILLON_TESTS_SUPPORT_SIM_DISKETTE_H_
