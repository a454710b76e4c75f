#include "volume/mount.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "device/blockdev.h"
#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/header_alloc.h"
#include "volume/read_ahead.h"
#include "volume/rad50.h"
#include "volume/storage_bitmap.h"
#include "volume/vblock.h"

namespace quillon {

QUILLON rsxd;

namespace {

uint32_t g_mounts = 0;

// "[g,m]" for a directory named by six octal digits (leading zeros of each
// half dropped, its last digit always kept), otherwise "[name]".
void BuildDirnam(const char* dname, char* out) {
  size_t n = strnlen(dname, 9);
  bool octal = n == 6;
  for (size_t i = 0; octal && i < 6; ++i) octal = dname[i] >= '0' && dname[i] <= '7';
  if (!octal) {
    std::snprintf(out, sizeof(RSXFILE::dirnam), "[%.*s]", static_cast<int>(n), dname);
    return;
  }
  auto half = [](const char* p, char* q) {
    int k = 0;
    while (k < 2 && p[k] == '0') ++k;  // leading zeros go, the third digit stays
    for (; k < 3; ++k) *q++ = p[k];
    return q;
  };
  char* q = out;
  *q++ = '[';
  q = half(dname, q);
  *q++ = ',';
  q = half(dname + 3, q);
  *q++ = ']';
  *q = '\0';
}

// Appends the retrieval pointers of header block h to fil's extents:
// 0, or -4 for a map this program cannot read (more pointers than the map
// area holds, a pointer format other than 1-byte count and 3-byte LBN) or
// one that would pass the record's bound.
int AppendPointers(const uint8_t* h, RSXFILE* fil) {
  const int n = h[hdr::kUse] / 2;
  if (n > hdr::kMaxPointers) return kBadHeaderStructure;
  // The format bytes matter only to a map that holds pointers: a header
  // without blocks may leave them 0.
  if (n > 0 && (h[hdr::kCtsz] != hdr::kCountBytes || h[hdr::kLbsz] != hdr::kLbnBytes))
    return kBadHeaderStructure;
  if (fil->nrpt + n > kMaxExtents) return kBadHeaderStructure;
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = h + hdr::kMap + i * hdr::kPointerBytes;
    const int k = fil->nrpt++;
    fil->rptc[k] = static_cast<Vbn>(p[hdr::kPtrCount] + 1);
    fil->rptb[k] = static_cast<Lbn>(p[hdr::kPtrLbnHigh]) << 16 | Get16(p, hdr::kPtrLbn);
    fil->hibk += fil->rptc[k];
  }
  return kOk;
}

// Follows the extension headers of the header block h, file fid, appending
// their pointers to fil.  Each must carry the file and sequence number the
// header before names, and the next segment number: a chain that breaks
// off, names another file's header or loops back is a damaged header (-4).
// A loop needs no list of its own: the segment numbers only count up, and
// they are bytes.  A header the device cannot read gives the device's code.
int FollowChain(const uint8_t* h, RSXFILE* fil) {
  uint8_t ext[kBlockSize];
  word next = Get16(h, hdr::kEfnu);
  word seq = Get16(h, hdr::kEfsq);
  for (int segment = 1; next != 0; ++segment) {
    if (segment >= hdr::kMaxSegments) return kBadHeaderStructure;
    int j = ReadHeaderInto(next, ext);
    if (j == kBadDiskStructure) return kBadHeaderStructure;  // the index file has no such header
    if (j != kOk) return j;
    if (SumWords(ext, hdr::kCksmWords) != Get16(ext, hdr::kCksm)) return kBadHeaderStructure;
    if (Get16(ext, hdr::kFnum) != next || Get16(ext, hdr::kFseq) != seq) return kBadHeaderStructure;
    if (ext[hdr::kEsqn] != segment) return kBadHeaderStructure;
    if ((j = AppendPointers(ext, fil)) != kOk) return j;
    ++fil->nexth;
    next = Get16(ext, hdr::kEfnu);
    seq = Get16(ext, hdr::kEfsq);
  }
  return kOk;
}

// The count of bitmap blocks and the volume size from the storage control
// block: a count byte of 1 to 126 says how many and where the size stands;
// any other (127 to 255, or 0 from 256 blocks on) puts the size at offset
// 4, and the size gives the count (a size that needs fewer than 127 blocks,
// or more than 4096, is no such volume).
int ReadControlBlock(const uint8_t* b) {
  const int c = b[scb::kBitmapBlocks];
  int n = c;
  uint32_t size = 0;
  if (c > 0 && c < scb::kNoPairs) {
    size = GetDouble(b, static_cast<size_t>(scb::SizeOffset(c)));
  } else {
    size = GetDouble(b, static_cast<size_t>(scb::SizeOffset(scb::kNoPairs)));
    const uint64_t cluster = rsxd.cluster > 1 ? rsxd.cluster : 1;
    const uint64_t bits = (uint64_t{size} + cluster - 1) / cluster;
    const uint64_t blocks = (bits + kBitsPerBitmapBlock - 1) / kBitsPerBitmapBlock;
    if (blocks < scb::kNoPairs || blocks > scb::kMaxBitmapBlocks)
      return kBadDiskStructure;
    n = static_cast<int>(blocks);
  }
  rsxd.nbitmap = n;
  rsxd.mlbn = size - 1;
  return kOk;
}

}  // namespace

bool FindLbn(const RSXFILE& f, Vbn v, Lbn* lbn) {
  uint32_t run = 0;
  return MapRun(f, v, lbn, &run);
}

Lbn MapVbn(const RSXFILE& f, Vbn v) {
  Lbn lbn = 0;
  return FindLbn(f, v, &lbn) ? lbn : 0;
}

int VolumeWriteRefusal() {
  if (const int refused = DeviceWriteRefusal(rsxd.dtype); refused != kOk) return refused;
  // The allocators know one block per bit.
  if (rsxd.cluster != 1) return kClusteredVolume;
  return kOk;
}

uint32_t MountCount() { return g_mounts; }

int RSXINIT(word ndrive, int dtype) {
  ++g_mounts;
  rsxd.drive = static_cast<int16_t>(ndrive);
  rsxd.dtype = dtype;
  NewVolumeEpoch();  // the medium may have changed since the last command
  DropStorageBitmap();  // nothing held for the last command is trusted
  ForgetFreeHeaders();
  ClearRecord(&rsxd.index);
  ClearRecord(&rsxd.bitmap);
  ClearRecord(&rsxd.mfd);
  rsxd.nbitmap = 0;

  uint8_t* hb = rsxd.block;
  int j = RSXRLBN(ndrive, dtype, kHomeLbn, hb);
  if (j != kOk) return j;

  // Beyond 100 index-bitmap blocks lies no volume this program knows: 16
  // blocks map the most files there can be.
  rsxd.ibsz = Get16(hb, home::kIbsz);
  if (rsxd.ibsz > home::kMaxIbsz) return kBadDiskStructure;
  rsxd.fmax = Get16(hb, home::kFmax);
  rsxd.fiex = static_cast<word>(static_cast<int8_t>(hb[home::kFiex]));
  rsxd.iblb = GetDouble(hb, home::kIblbHi);
  rsxd.header0 = static_cast<word>(rsxd.ibsz + 2);
  // One storage-bitmap bit stands for this many blocks: F counts them, and
  // only a factor of 1 is written.
  rsxd.cluster = Get16(hb, home::kSbcl);
  rsxd.dfpr = Get16(hb, home::kDfpr);
  // Both checksums must hold, or this is not a home block at all.
  if (SumWords(hb, home::kChk1Words) != Get16(hb, home::kChk1)) return kBadDiskStructure;
  if (SumWords(hb, home::kChk2Words) != Get16(hb, home::kChk2)) return kBadDiskStructure;

  RSXFILE& mfd = rsxd.mfd;
  mfd.ufd = &mfd;
  std::strcpy(mfd.wfnam, "000000");
  std::strcpy(mfd.fnam, "000000");  // the index file's dirnam is built from it
  std::strcpy(mfd.wftyp, "DIR");
  std::strcpy(mfd.wfver, "1");
  mfd.dirvbn = 1;
  mfd.dirrec = 0;
  mfd.stat = kStSingle;

  // Until the index file's own header is read, its first blocks are taken to
  // be the boot and home blocks, then the bitmap and the headers of files 1
  // to 16, which the structure keeps in a row.
  RSXFILE& ix = rsxd.index;
  ix.nrpt = 2;
  ix.rptc[0] = 2;
  ix.rptb[0] = 0;
  ix.rptc[1] = static_cast<Vbn>(rsxd.ibsz + kFixedHeaders);
  ix.rptb[1] = rsxd.iblb;
  ix.hibk = static_cast<Vbn>(rsxd.ibsz + 2 + kFixedHeaders);
  ix.ufd = &mfd;

  if ((j = RSX_RDHD(kIndexFileNumber, &ix)) != kOk) return j;
  ix.stat = kStFound;
  if ((j = RSX_RDHD(kMfdFileNumber, &mfd)) != kOk) return j;
  mfd.stat |= kStFound;
  RSXFILE& bm = rsxd.bitmap;
  bm.ufd = &mfd;
  if ((j = RSX_RDHD(kBitmapFileNumber, &bm)) != kOk) return j;
  bm.stat = kStFound;

  // The storage control block gives the number of bitmap blocks and the
  // volume size; its free counts are not kept up to date by RSX and are not
  // read.  A volume without a bitmap block is no volume.
  if ((j = RSXRVB(&bm, scb::kVbn)) != kOk) return j;
  if ((j = ReadControlBlock(bm.block)) != kOk) return j;
  // Only the first bitmap block is read here: the allocators need no other,
  // and the free-space report reads the rest itself.
  return RSXRVB(&bm, scb::kBitmapVbn);
}

int ReadHeaderInto(word fid, uint8_t* buf) {
  const Vbn v = rsxd.header0 + static_cast<Vbn>(fid);
  if (v < 1 || v > rsxd.index.hibk) return kBadDiskStructure;
  Lbn lbn = 0;
  uint32_t run = 0;
  if (!MapRun(rsxd.index, v, &lbn, &run) || lbn == 0) return kBadDiskStructure;
  return ReadAhead(lbn, run, buf);
}

int ReadHeaderBlock(word fid) { return ReadHeaderInto(fid, rsxd.block); }

int RSX_RDHD(word fid, RSXFILE* fil) {
  int j = ReadHeaderBlock(fid);
  if (j != kOk) return j;
  return DecodeHeader(fid, fil);
}

int DecodeHeader(word fid, RSXFILE* fil) {
  const uint8_t* h = rsxd.block;
  // Only the checksum is trusted; the stored file number is not compared
  // here (the directory scan compares it with the entry first).
  if (SumWords(h, hdr::kCksmWords) != Get16(h, hdr::kCksm)) return kBadHeaderStructure;

  fil->ucha = h[hdr::kUcha];
  fil->scha = h[hdr::kScha];
  fil->fhid[0] = fid;
  fil->fhid[1] = Get16(h, hdr::kFseq);
  DecodeName(h, hdr::kFnam, 3, fil->fnam);
  DecodeName(h, hdr::kFtyp, 1, fil->ftyp);
  fil->fvern = Get16(h, hdr::kFver);
  *std::to_chars(fil->fver, fil->fver + sizeof fil->fver - 1, fil->fvern).ptr = '\0';
  std::memcpy(fil->crdt, h + hdr::kCrdt, 7);
  fil->crdt[7] = '\0';
  std::memcpy(fil->crti, h + hdr::kCrti, 6);
  fil->crti[6] = '\0';
  fil->crti[7] = '\0';
  std::memcpy(fil->rvdt, h + hdr::kRvdt, 7);
  fil->rvdt[7] = '\0';
  std::memcpy(fil->rvti, h + hdr::kRvti, 6);
  fil->rvti[6] = fil->rvti[7] = '\0';
  fil->rtyp = h[hdr::kRtyp];
  fil->ratt = h[hdr::kRatt];
  fil->rsiz = Get16(h, hdr::kRsiz);
  fil->vfcsz = h[hdr::kVfcSize];
  fil->efbk = GetDouble(h, hdr::kEfbkHi);
  fil->ffby = Get16(h, hdr::kFfby);

  // The map, along the extension headers.  The highest-block field is not
  // read: RSX leaves it 0 on files whose map holds blocks, and the map is
  // what counts.  (For the index file itself the chain is found through the
  // part of its map already read, which the structure makes hold it.)
  fil->nrpt = 0;
  fil->nexth = 0;
  fil->hibk = 0;
  int j = AppendPointers(h, fil);
  if (j == kOk) j = FollowChain(h, fil);
  if (j != kOk) return j;
  // The system files end after their last allocated block, whatever their
  // headers say.
  if (fid <= kBadblkFileNumber) {
    fil->efbk = fil->hibk + 1;
    fil->ffby = 0;
  }
  fil->ltbk = fil->efbk;
  if (fil->ffby == 0 && fil->ltbk != 0) --fil->ltbk;
  fil->vbn = 0;
  fil->rdvbn = 1;
  fil->rdbyt = 0;
  BuildDirnam(fil->ufd != nullptr ? fil->ufd->fnam : "", fil->dirnam);

  // A contiguous file is held as one extent; its pointers must join up.
  if (fil->ucha & hdr::kContiguous) {
    for (int i = 1; i < fil->nrpt; ++i) {
      if (static_cast<uint64_t>(fil->rptb[i - 1]) + fil->rptc[i - 1] != fil->rptb[i])
        return kBadHeaderStructure;
    }
    if (fil->nrpt != 0) {
      fil->rptc[0] = fil->hibk;
      fil->nrpt = 1;
    }
  }
  return kOk;
}

}  // namespace quillon
