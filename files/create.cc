// The create path: a new file, or a new version of a name, in one directory.
//
// What reaches the volume, in order: entries past the directory's end of
// data are cleared and the end moved to the block's end (the directory grows
// by two blocks when it has no free entry), the directory's header, the new
// file's header (with the index bitmap bit before it), and last the directory
// entry.  A failure part-way leaves what was written; the caller's deletion
// of the file, if any, cleans up.
#include "files/create.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/codes.h"
#include "volume/block_alloc.h"
#include "volume/bytes.h"
#include "volume/header_alloc.h"
#include "volume/layout.h"
#include "volume/rad50.h"
#include "volume/vblock.h"
#include "files/open.h"
#include "platform/clock.h"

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
// 3 characters.
void CopyCut(char* to, const char* from, int most) {
  int i = 0;
  for (; i < most && from[i] != '\0'; ++i) to[i] = from[i];
  to[i] = '\0';
}
void Requested(const RSXFILE* f, char name[10], char type[4]) {
  CopyCut(name, f->wfnam, kNameChars);
  CopyCut(type, f->wftyp, kTypeChars);
}

// Clears entries j..31 of the block held in d.
void ClearEntriesFrom(RSXFILE* d, int j) {
  for (; j < dirent::kPerBlock; ++j) Put16(d->block, j * dirent::kSize + dirent::kFnum, 0);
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
  std::memcpy(m.rptc, d->rptc, sizeof m.rptc);
  std::memcpy(m.rptb, d->rptb, sizeof m.rptb);
  m.vbn = 0;  // its buffer may hold a block from before
}

}  // namespace

int RSX_CREATE(RSXFILE* f) {
  RSXFILE* d = f->ufd;
  if ((d->stat & kStWild) || (f->stat & kStWild)) return kBadSpec;
  int j = RSXNEXT(d);  // the directory file
  if (j != kOk) return j;
  // An end-of-file block of 0 marks an empty directory, as block 1, byte 0
  // does; the entry then goes where the first one belongs.
  if (d->efbk == 0) {
    d->efbk = 1;
    d->ffby = 0;
  }

  char want_name[kNameChars + 1], want_type[kTypeChars + 1];
  Requested(f, want_name, want_type);

  // Scan the whole directory: the first free entry, and the entries of the
  // requested name and type.  Only the block that holds the end of data can
  // change (the entries past the end cleared), and it is the last one
  // scanned; it is written after the version has been found possible, so
  // that a refused create writes nothing.
  struct Version {
    word ver;
    uint8_t entry[dirent::kSize];
  };
  std::vector<Version> versions;
  bool have_free = false;
  word free_vbn = 0;
  int free_rec = 0;
  for (int k = 1; k <= d->efbk; ++k) {  // int: an end of file of 65535 must not wrap
    if (d->ffby == 0 && k == d->efbk) break;
    if ((j = RSXRVB(d, static_cast<word>(k))) != kOk) return j;
    for (int e = 0; e < dirent::kPerBlock; ++e) {
      if (k == d->efbk && (e + 1) * dirent::kSize > d->ffby) {
        // Past the end of data: the directory now ends with this block, and
        // what lay there is no entry.
        d->ffby = 0;
        d->efbk = static_cast<word>(d->efbk + 1);
        d->stat |= kStRewrite;
        d->ltbk = d->hibk;
        ClearEntriesFrom(d, e);
      }
      const uint8_t* entry = d->block + e * dirent::kSize;
      if (Get16(entry, dirent::kFnum) == 0) {
        if (!have_free) {
          have_free = true;
          free_vbn = static_cast<word>(k);
          free_rec = e;
        }
        continue;
      }
      char name[kNameChars + 1], type[kTypeChars + 1];
      DecodeName(entry, dirent::kFnam, 3, name);
      DecodeName(entry, dirent::kFtyp, 1, type);
      if (std::strcmp(name, want_name) == 0 && std::strcmp(type, want_type) == 0) {
        Version v{Get16(entry, dirent::kFver), {}};
        std::memcpy(v.entry, entry, sizeof v.entry);
        versions.push_back(v);
      }
    }
    if (d->stat & kStRewrite) break;  // the end of data has moved to this block's end
  }
  // The highest version of a live entry: a stale one (left behind by a
  // deleted file) counts as free here too, so that U after a deleted
  // directory makes version 1 again.  Usually the highest entry is live and
  // one header read decides; one that cannot be read counts.
  std::sort(versions.begin(), versions.end(),
            [](const Version& a, const Version& b) { return a.ver > b.ver; });
  word lv = 0;
  for (const Version& v : versions) {
    bool live = false;
    if (EntryHeader(v.entry, &live) != kOk || live) {
      lv = v.ver;
      break;
    }
  }
  if (lv >= kMaxVersion) return kVersionLimit;
  if ((d->stat & kStRewrite) && (j = RSXWVB(d, 0, nullptr)) != kOk) return j;

  if (!have_free) {
    // The data end on a block boundary: the entry goes into block efbk,
    // which the directory may first have to grow into.
    if (d->efbk >= d->hibk && (j = RSXEXTD(d, 2)) != kOk) return j;
    std::memset(d->block, 0, kBlockSize);
    d->vbn = d->efbk;
    if ((j = RSXWVB(d, 0, nullptr)) != kOk) return j;
    free_vbn = d->efbk;
    free_rec = 0;
    d->ffby = 0;
    d->efbk = static_cast<word>(d->efbk + 1);
    d->stat |= kStRewrite;
    d->ltbk = d->hibk;
  }
  if (d->stat & kStRewrite) {
    if ((j = RSXTRKF(d)) != kOk) return j;  // ltbk = hibk: only the header changes
  }
  FollowMfd(d);
  if ((j = RSXRVB(d, free_vbn)) != kOk) return j;

  // The header.  Nothing may read another index-file block until RSXTRKF has
  // written it: it lives only in rsxd.index.block until then.
  if ((j = RSXGTHD(f->fhid)) != kOk) return j;
  std::memcpy(f->fnam, want_name, sizeof want_name);
  std::memcpy(f->ftyp, want_type, sizeof want_type);
  // One more than the highest version present; the version asked for is not
  // used.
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
  if ((j = RSXTRKF(f)) != kOk) return j;

  // The entry, copied from the header just written.
  const uint8_t* h = rsxd.index.block;
  uint8_t* entry = d->block + free_rec * dirent::kSize;
  Put16(entry, dirent::kFnum, Get16(h, hdr::kFnum));
  Put16(entry, dirent::kFseq, Get16(h, hdr::kFseq));
  Put16(entry, dirent::kFrvn, 0);
  for (int i = 0; i < 3; ++i) Put16(entry, dirent::kFnam + 2 * i, Get16(h, hdr::kFnam + 2 * i));
  Put16(entry, dirent::kFtyp, Get16(h, hdr::kFtyp));
  Put16(entry, dirent::kFver, Get16(h, hdr::kFver));
  return RSXWVB(d, 0, nullptr);
}

}  // namespace quillon
