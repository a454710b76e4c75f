// Creating a file, or a new version of a name, in one directory; and
// deleting a file that a scan found.
//
// What a create writes, in order: entries past the directory's end of data
// are freed and the end moved to the block's end (the directory grows when it
// has no free entry), the directory's header, the new file's
// header (with the index bitmap bit before it), and last the directory
// entry.  A failure part-way leaves what was written; the caller's deletion
// of the file, if any, cleans up.
#include "files/create.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/codes.h"
#include "files/dir_memory.h"
#include "files/entries.h"
#include "files/open.h"
#include "platform/clock.h"
#include "volume/block_alloc.h"
#include "volume/bytes.h"
#include "volume/dir_entry.h"
#include "volume/header_alloc.h"
#include "volume/layout.h"
#include "volume/rad50.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

constexpr int kNameChars = 9;
constexpr int kTypeChars = 3;
// RSX reads version 0 as the latest and a negative one as the oldest, so a
// new version is never made above the largest positive 16-bit number.
constexpr word kMaxVersion = 32767;

struct Attributes {
  const char* type;
  uint8_t rtyp, ratt;
  word rsiz;
};
// Record attributes by file type; anything else is a text file.
constexpr Attributes kByType[] = {
    {"DIR", kRecFixed, kAttNone, dirent::kSize},
    {"TSK", kRecFixed, kAttNone, kBlockSize},
    {"OLB", kRecFixed, kAttNone, kBlockSize},
    {"MLB", kRecFixed, kAttNone, kBlockSize},
    {"SML", kRecFixed, kAttNone, kBlockSize},
    {"ULB", kRecFixed, kAttNone, kBlockSize},
};
constexpr Attributes kText = {"", kRecVariable, kAttImpliedCc, 128};

// The requested name and type as the header will hold them: the first 9 and
// 3 characters; and the version asked for (0: the next one).
struct Name {
  char name[kNameChars + 1];
  char type[kTypeChars + 1];
  unsigned version = 0;
};
void CopyCut(char* to, const char* from, int most) {
  int i = 0;
  for (; i < most && from[i] != '\0'; ++i) to[i] = from[i];
  to[i] = '\0';
}
Name Requested(const RSXFILE* f) {
  Name n;
  CopyCut(n.name, f->wfnam, kNameChars);
  CopyCut(n.type, f->wftyp, kTypeChars);
  if (!(f->stat & kStNoVer)) {
    unsigned v = 0;
    for (const char* c = f->wfver; *c != '\0' && v <= kMaxVersion; ++c)
      v = (*c >= '0' && *c <= '9') ? v * 10 + static_cast<unsigned>(*c - '0') : kMaxVersion + 1;
    n.version = v;
  }
  return n;
}

// The directory's end of data moves to the end of block efbk, so that an
// entry may stand anywhere in it; ltbk = hibk, so that rewriting the header
// gives no block back.
void EndAtBlockEnd(RSXFILE* d) {
  d->ffby = 0;
  ++d->efbk;
  d->stat |= kStRewrite;
  d->ltbk = d->hibk;
}

// Chooses the entry and the version for the new file from the memory of
// directory d: *lv the version before the one asked for, else the highest
// version the requested name and type have (0 for none); *slot the first
// free entry.  When the data end inside a block,
// the entries past the end are freed and the end moved to the block's end;
// that block, the only one changed, is written once the new version is known
// to be possible, so that a refused create writes nothing.  0, -19, -23
// (the version asked for exists), or a read or write code.
int ChooseSlot(RSXFILE* d, DirMemory* m, const Name& want, DirSlot* slot, word* lv) {
  const NameKey key = KeyOfText(want.name, want.type);
  int j;
  if (want.version != 0) {
    // A version asked for is made as it is, unless it exists.
    if (want.version > kMaxVersion) return kVersionLimit;
    bool live = false;
    if ((j = m->HasLive(d, key, static_cast<word>(want.version), &live)) != kOk) return j;
    if (live) return kVersionExists;
    *lv = static_cast<word>(want.version - 1);
  } else {
    if ((j = m->HighestLive(d, key, lv)) != kOk) return j;
    if (*lv >= kMaxVersion) return kVersionLimit;
  }
  Vbn vbn = 0;
  unsigned rec = 0;
  if (m->EndsInsideBlock(&vbn, &rec)) {
    // What lies past the end of data is no entry: the rest of the block is
    // free, and the directory now ends with it.
    j = RSXRVB(d, vbn);
    if (j != kOk) return j;
    for (unsigned r = rec; r < static_cast<unsigned>(dirent::kPerBlock); ++r)
      FreeEntry(EntryAt(d->block, static_cast<int>(r)));
    m->FreeFrom(vbn, rec);
    EndAtBlockEnd(d);
    if ((j = RSXWVB(d, 0, nullptr)) != kOk) return j;
    m->Keep(d);
  }
  *slot = m->FirstFree();
  return kOk;
}

// The master directory's record in rsxd follows a change that the directory
// record of a create made to the same file (its end of file, or its blocks
// when it grew and moved).
void FollowMfd(const RSXFILE* d) {
  if (d->fhid[0] != kMfdFileNumber) return;
  RSXFILE& m = rsxd.mfd;
  m.hibk = d->hibk;
  m.ltbk = d->ltbk;
  m.efbk = d->efbk;
  m.ffby = d->ffby;
  m.ucha = d->ucha;
  m.nrpt = d->nrpt;
  m.nexth = d->nexth;
  const size_t n = d->nrpt > 0 ? static_cast<size_t>(d->nrpt) : 0;
  std::memcpy(m.rptc, d->rptc, n * sizeof m.rptc[0]);
  std::memcpy(m.rptb, d->rptb, n * sizeof m.rptb[0]);
  m.vbn = 0;  // its buffer may hold a block from before
}

// A directory grows by 2 blocks while it is small.  Growing keeps it in one
// run by moving it, a copy of every block, so a large directory grows by an
// eighth of its size instead: filling it then costs a fixed number of block
// copies per entry, however many it holds.  When the volume has no run for
// that much, 2 blocks will still do.
constexpr Vbn kSmallGrowth = 2;
constexpr Vbn kGrowthShare = 8;

int Grow(RSXFILE* d) {
  const Vbn k = std::max(kSmallGrowth, static_cast<Vbn>(d->hibk / kGrowthShare));
  const int j = RSXEXTD(d, k);
  if (j == kDeviceFull && k > kSmallGrowth) return RSXEXTD(d, kSmallGrowth);
  return j;
}

// Gives d a free entry when it has none, and writes d's header when its
// end of file moved.  The data then end on a block boundary: the entry goes
// to entry 0 of block efbk, written empty first, which d may have to grow
// into (see Grow).  0 or the first failing code.
int MakeRoom(RSXFILE* d, DirMemory* m, DirSlot* slot) {
  int j;
  if (!slot->found) {
    if (d->efbk >= d->hibk && (j = Grow(d)) != kOk) return j;
    std::memset(d->block, 0, kBlockSize);
    d->vbn = d->efbk;
    if ((j = RSXWVB(d, 0, nullptr)) != kOk) return j;
    m->Keep(d);
    m->FreeFrom(d->efbk, 0);
    *slot = DirSlot{true, d->efbk, 0};
    EndAtBlockEnd(d);
  }
  if (d->stat & kStRewrite) {
    if ((j = RSXTRKF(d)) != kOk) return j;  // ltbk = hibk: only the header changes
  }
  FollowMfd(d);
  return kOk;
}

// Takes a header for f and writes it as that of an empty file named `want`,
// of version lv + 1.  Nothing may read
// another index-file block until RSXTRKF has written the header: it lives
// only in rsxd.index.block until then, and stays there afterwards.
int FillHeader(RSXFILE* f, const Name& want, word lv) {
  int j = RSXGTHD(f->fhid);
  if (j != kOk) return j;
  std::memcpy(f->fnam, want.name, sizeof want.name);
  std::memcpy(f->ftyp, want.type, sizeof want.type);
  f->fvern = static_cast<word>(lv + 1);
  std::snprintf(f->fver, sizeof f->fver, "%u", static_cast<unsigned>(f->fvern));
  f->ucha = 0;
  f->scha = 0;
  f->hibk = 0;
  f->ltbk = 0;
  f->efbk = 1;
  f->ffby = 0;
  f->vbn = 0;
  f->rdvbn = 1;
  f->rdbyt = 0;
  f->nrpt = 0;
  f->stat = kStFound;
  std::memset(f->block, 0, kBlockSize);
  Attributes a = kText;
  for (const Attributes& t : kByType)
    if (std::strcmp(f->ftyp, t.type) == 0) a = t;
  f->rtyp = a.rtyp;
  f->ratt = a.ratt;
  f->rsiz = a.rsiz;
  RSXINIHD(f, rsxd.index.block, Now());
  return RSXTRKF(f);
}

}  // namespace

int RSX_CREATE(RSXFILE* f) {
  RSXFILE* d = f->ufd;
  if ((d->stat & kStWild) || (f->stat & kStWild)) return kBadSpec;
  int j = RSXNEXT(d);  // the directory file
  if (j != kOk) return j;
  // The directory's header is rewritten when it grows or its end moves, and
  // only a map of one header can be.
  if (d->nexth != 0) return kExtensionHeaders;
  // An end-of-file block of 0 marks an empty directory, as block 1, byte 0
  // does; the entry then goes where the first one belongs.  An end at byte
  // 512 of a block, as RSX may leave it, is the start of the block after.
  if (d->efbk == 0) {
    d->efbk = 1;
    d->ffby = 0;
  } else if (d->ffby == kBlockSize) {
    ++d->efbk;
    d->ffby = 0;
  }
  DirMemory* m = nullptr;
  if ((j = RecallDirectory(d, &m)) != kOk) return j;
  const Name want = Requested(f);
  DirSlot slot;
  word lv = 0;
  j = ChooseSlot(d, m, want, &slot, &lv);
  if (j == kOk) j = MakeRoom(d, m, &slot);
  // The entry's block, held while the header is made.
  if (j == kOk && !m->Lend(d, slot.vbn)) j = RSXRVB(d, slot.vbn);
  if (j == kOk) j = FillHeader(f, want, lv);
  if (j == kOk) {
    // The entry, copied from the header just written.
    uint8_t* e = EntryAt(d->block, slot.rec);
    const DirEntry made = EntryOfHeader(rsxd.index.block);
    PutEntry(e, made);
    j = RSXWVB(d, 0, nullptr);
    if (j == kOk) {
      m->Keep(d);
      m->Take(slot, KeyOfEntry(e), made.version, made.fnum, made.fseq);
      m->Settle(d);
      return kOk;
    }
  }
  // A refused version changed nothing; after any other failure the
  // directory is read again by the next create.
  if (j != kVersionLimit) ForgetDirectory(d);
  return j;
}

int RSXDELF(RSXFILE* f) {
  f->ltbk = 0;
  int j = RSXTRKF(f);  // every block back to the bitmap, the header rewritten
  if (j != kOk) return j;
  // The entry is the one just before the scan position.
  const Vbn vbn = f->dirrec == 0 ? f->dirvbn - 1 : f->dirvbn;
  const int rec = f->dirrec == 0 ? dirent::kPerBlock - 1 : f->dirrec - 1;
  ForgetDirectory(f->ufd);  // the next create in it reads it again
  ForgetDirectory(f);       // and a directory deleted is no more
  if ((j = RSXRVB(f->ufd, vbn)) != kOk) return j;
  FreeEntry(EntryAt(f->ufd->block, rec));
  if ((j = RSXWVB(f->ufd, 0, nullptr)) != kOk) return j;
  return RSXFRHD(f->fhid[0]);
}

}  // namespace quillon
