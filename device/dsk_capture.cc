#include "device/dsk_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libdsk.h>
}

#include "device/disktype.h"

namespace quillon {
namespace {

// What a capture may be: the sizes a diskette controller formats, and no
// more bytes than the largest volume the program addresses.
constexpr unsigned kMinSectorBytes = 128;
constexpr unsigned kMaxSectorBytes = 8192;
constexpr unsigned kMaxHeads = 2;
constexpr unsigned kMaxCylinders = 255;

// What libdsk's failures mean for a capture read from a whole local copy.
std::string DskError(dsk_err_t e) {
  switch (e) {
    case DSK_ERR_SYSERR: return "ends early";  // a read past its end
    case DSK_ERR_NOTME: return "not a capture libdsk can read";
    case DSK_ERR_COMPRESS: return "bad compressed data";
    default: break;
  }
  const char* s = dsk_strerror(e);
  return s != nullptr ? s : "libdsk error";
}

// libdsk's progress reports go nowhere, and so does what its Teledisk
// reader prints on standard error: the program says what went wrong.  (In
// the helper, whose standard error goes nowhere anyway.)
void Silent(const char*) {}
void SilentEnd() {}
void Quiet() {
  dsk_reportfunc_set(Silent, SilentEnd);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
}

bool Open(const std::string& path, const char* type, DSK_PDRIVER* drv, std::string* error) {
  Quiet();
  const dsk_err_t e = dsk_open(drv, path.c_str(), type, nullptr);
  if (e != DSK_ERR_OK) {
    *error = DskError(e);
    return false;
  }
  dsk_set_retry(*drv, 1);
  return true;
}

// The geometry the capture holds, found by asking for the sector IDs of
// its tracks (libdsk's own guess goes by the size, as for a PC diskette):
// as many cylinders as the last one with sectors on head 0, two heads when
// head 1 holds sectors, and the sectors per track, their size and the
// lowest sector ID from the first track past track 0 (which on an RX02 is
// single density).
bool LearnGeometry(DSK_PDRIVER drv, DSK_GEOMETRY* dg, CaptureGeometry* g, std::string* error) {
  dsk_err_t e = dsk_getgeom(drv, dg);
  if (e != DSK_ERR_OK) {
    *error = DskError(e);
    return false;
  }
  dg->dg_cylinders = kMaxCylinders;
  dg->dg_heads = kMaxHeads;
  *g = CaptureGeometry{};
  g->heads = 1;
  for (unsigned c = 0; c < kMaxCylinders; ++c) {
    for (unsigned h = 0; h < kMaxHeads; ++h) {
      dsk_psect_t count = 0;
      DSK_FORMAT* ids = nullptr;
      e = dsk_ptrackids(drv, dg, c, h, &count, &ids);
      if (e == DSK_ERR_OK && count > 0 && ids != nullptr) {
        if (h == 0) g->cylinders = c + 1;
        if (h > 0) g->heads = h + 1;
        if (g->sectors == 0 || c == 1) {
          g->sectors = count;
          g->size = static_cast<unsigned>(ids[0].fmt_secsize);
          g->base = ids[0].fmt_sector;
          for (dsk_psect_t i = 1; i < count; ++i) g->base = std::min<unsigned>(g->base, ids[i].fmt_sector);
        }
      }
      free(ids);
    }
  }
  const bool fits = g->cylinders > 0 && g->sectors > 0 && g->size >= kMinSectorBytes &&
                    g->size <= kMaxSectorBytes && (g->size & (g->size - 1)) == 0 &&
                    g->Sectors() * g->size <= static_cast<uint64_t>(kImageMaxBlocks) * 512;
  if (!fits) {
    *error = "no diskette geometry";
    return false;
  }
  dg->dg_cylinders = g->cylinders;
  dg->dg_heads = g->heads;
  dg->dg_sectors = g->sectors;
  dg->dg_secbase = g->base;
  dg->dg_secsize = g->size;
  return true;
}

// Sector `n` of the plain form: cylinder, head and ID.
void Place(const CaptureGeometry& g, uint64_t n, dsk_pcyl_t* c, dsk_phead_t* h, dsk_psect_t* id) {
  *c = static_cast<dsk_pcyl_t>(n / (uint64_t{g.heads} * g.sectors));
  *h = static_cast<dsk_phead_t>(n / g.sectors % g.heads);
  *id = static_cast<dsk_psect_t>(g.base + n % g.sectors);
}

}  // namespace

bool DskReadCapture(const std::string& path, CaptureFormat format, HostFile& out, CaptureGeometry* g,
                    std::vector<bool>* missing, std::string* error) {
  DSK_PDRIVER drv = nullptr;
  if (!Open(path, format == CaptureFormat::kImageDisk ? "imd" : "tele", &drv, error)) return false;
  DSK_GEOMETRY dg{};
  bool ok = LearnGeometry(drv, &dg, g, error);
  std::vector<uint8_t> buf(ok ? g->size : 0);
  missing->assign(ok ? g->Sectors() : 0, false);
  for (uint64_t n = 0; ok && n < g->Sectors(); ++n) {
    dsk_pcyl_t c;
    dsk_phead_t h;
    dsk_psect_t id;
    Place(*g, n, &c, &h, &id);
    std::fill(buf.begin(), buf.end(), 0);
    (*missing)[n] = dsk_pread(drv, &dg, buf.data(), c, h, id) != DSK_ERR_OK;
    if (out.WriteAt(n * g->size, buf.data(), buf.size()) != static_cast<long>(buf.size())) {
      *error = "cannot write its sectors";
      ok = false;
    }
  }
  dsk_close(&drv);
  return ok;
}

bool DskWriteCapture(const std::string& path, const CaptureGeometry& g, const std::vector<bool>& changed,
                     HostFile& sectors, std::string* error) {
  DSK_PDRIVER drv = nullptr;
  if (!Open(path, "imd", &drv, error)) return false;
  DSK_GEOMETRY dg{};
  dsk_getgeom(drv, &dg);
  dg.dg_cylinders = g.cylinders;
  dg.dg_heads = g.heads;
  dg.dg_sectors = g.sectors;
  dg.dg_secbase = g.base;
  dg.dg_secsize = g.size;
  std::vector<uint8_t> buf(g.size);
  bool ok = true;
  for (uint64_t n = 0; ok && n < g.Sectors() && n < changed.size(); ++n) {
    if (!changed[n]) continue;
    dsk_pcyl_t c;
    dsk_phead_t h;
    dsk_psect_t id;
    Place(g, n, &c, &h, &id);
    ok = sectors.ReadAt(n * g.size, buf.data(), buf.size()) == static_cast<long>(buf.size());
    const dsk_err_t e = ok ? dsk_pwrite(drv, &dg, buf.data(), c, h, id) : DSK_ERR_SYSERR;
    if (e != DSK_ERR_OK) {
      *error = DskError(e);
      ok = false;
    }
  }
  const dsk_err_t e = dsk_close(&drv);
  if (ok && e != DSK_ERR_OK) {
    *error = DskError(e);
    ok = false;
  }
  return ok;
}

}  // namespace quillon
