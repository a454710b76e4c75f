// Finding files.  An open is a pair of records: the file record, whose
// patterns select files, and its directory record, whose pattern selects
// directories in the master directory (rsxd.mfd, which mount leaves open and
// which is its own parent).  A scan step moves a record on within its parent
// and, when the parent is exhausted, moves the parent on first.
#include "files/open.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "device/codes.h"
#include "files/create.h"
#include "files/fspec.h"
#include "volume/bytes.h"
#include "volume/mount.h"
#include "volume/rad50.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// A directory entry as the scan compares it.
struct EntryText {
  char name[10];
  char type[4];
  char vers[8];
};

const uint8_t* EntryAt(const RSXFILE* p, unsigned j) { return p->block + j * dirent::kSize; }

void Decode(const uint8_t* e, EntryText* t) {
  DecodeName(e, dirent::kFnam, 3, t->name);
  DecodeName(e, dirent::kFtyp, 1, t->type);
  std::snprintf(t->vers, sizeof t->vers, "%u", static_cast<unsigned>(Get16(e, dirent::kFver)));
}

// True when entry j of block k lies past the directory's end of data.
bool PastEnd(const RSXFILE* p, unsigned k, unsigned j) {
  return k == p->efbk && (j + 1) * dirent::kSize > p->ffby;
}

// The highest-version rule: true when P holds an entry of the same name and
// type words with a greater version.  A read failure ends the look-up and
// keeps the candidate.  Uses P's buffer; callers re-read their block.
bool HigherVersionExists(RSXFILE* p, const uint16_t words[4], uint16_t version) {
  // k is wider than a VBN so that an end of file of 65535 cannot wrap it.
  for (unsigned k = 1; k <= p->efbk; ++k) {
    if (p->ffby == 0 && k == p->efbk) break;
    if (RSXRVB(p, static_cast<word>(k)) != kOk) return false;
    for (unsigned j = 0; j < static_cast<unsigned>(dirent::kPerBlock); ++j) {
      if (PastEnd(p, k, j)) break;
      const uint8_t* e = EntryAt(p, j);
      if (Get16(e, dirent::kFnum) == 0) continue;
      if (Get16(e, dirent::kFnam) == words[0] && Get16(e, dirent::kFnam + 2) == words[1] &&
          Get16(e, dirent::kFnam + 4) == words[2] && Get16(e, dirent::kFtyp) == words[3] &&
          Get16(e, dirent::kFver) > version)
        return true;
    }
  }
  return false;
}

// Searches P from R's position for the next entry matching R's patterns.
// 0 with *k, *j at the entry; -6 when P's end is reached; or a read code.
int SearchDirectory(RSXFILE* r, RSXFILE* p, unsigned* k_out, unsigned* j_out) {
  r->stat &= static_cast<word>(~kStFound);
  unsigned j = r->dirrec;
  // Every VBN above hibk is refused by RSXRVB, so the search ends there too
  // (and k never comes near the 16-bit limit).
  for (unsigned k = r->dirvbn; k <= p->efbk && k <= p->hibk; ++k, j = 0) {
    if (p->ffby == 0 && k == p->efbk) break;
    for (; j < static_cast<unsigned>(dirent::kPerBlock); ++j) {
      if (PastEnd(p, k, j)) break;
      int rc = RSXRVB(p, static_cast<word>(k));
      if (rc == kInvalidVbn) break;
      if (rc != kOk) return rc;
      const uint8_t* e = EntryAt(p, j);
      if (Get16(e, dirent::kFnum) == 0) continue;
      EntryText t;
      Decode(e, &t);
      // A wildcard directory search never selects the master directory itself.
      if ((r->stat & (kStSingle | kStWild)) == (kStSingle | kStWild) &&
          std::strcmp(t.name, "000000") == 0 && std::strcmp(t.type, "DIR") == 0)
        continue;
      if (!RSX_TWCD(t.name, r->wfnam) || !RSX_TWCD(t.type, r->wftyp) ||
          !RSX_TWCD(t.vers, r->wfver))
        continue;
      if (r->stat & kStNoVer) {
        uint16_t words[4] = {Get16(e, dirent::kFnam), Get16(e, dirent::kFnam + 2),
                             Get16(e, dirent::kFnam + 4), Get16(e, dirent::kFtyp)};
        bool higher = HigherVersionExists(p, words, Get16(e, dirent::kFver));
        int again = RSXRVB(p, static_cast<word>(k));
        if (again != kOk) return again;
        if (higher) continue;
      }
      *k_out = k;
      *j_out = j;
      return kOk;
    }
  }
  return kEndOfFile;
}

void SetText(char* to, size_t size, const char* text) { std::snprintf(to, size, "%s", text); }

}  // namespace

RSXFILE* NewRecord() {
  RSXFILE* f = new (std::nothrow) RSXFILE{};
  if (f == nullptr) return nullptr;
  f->ufd = new (std::nothrow) RSXFILE{};
  if (f->ufd == nullptr) {
    delete f;
    return nullptr;
  }
  return f;
}

void FreeRecord(RSXFILE* f) {
  if (f == nullptr) return;
  RSXFILE* d = f->ufd;
  delete f;
  // The records of the volume context are never released.
  if (d != nullptr && d != &rsxd.mfd && d != &rsxd.index && d != &rsxd.bitmap) delete d;
}

int RSX_OPEN(RSXFILE** fil, const char* fspec, int new_file) {
  *fil = nullptr;
  RSXFILE* f = NewRecord();
  if (f == nullptr) return kNoMemory;
  RSXFILE* d = f->ufd;

  int wdir = 0, wfile = 0;
  int j = RSX_FSPEC(fspec, d->wfnam, f->wfnam, f->wftyp, f->wfver, &wdir, &wfile);
  if (j != kOk) {
    FreeRecord(f);
    return j;
  }

  f->stat = 0;
  if (f->wfnam[0] == '\0' && f->wftyp[0] == '\0') {
    SetText(f->wfnam, sizeof f->wfnam, "*");
    SetText(f->wftyp, sizeof f->wftyp, "*");
    wfile = 1;
  }
  if (wfile) f->stat |= kStWild;
  if (f->wfver[0] == '\0') {
    SetText(f->wfver, sizeof f->wfver, "*");
    f->stat |= kStNoVer;
  }
  f->dirvbn = 1;
  f->dirrec = 0;

  if (d->wfnam[0] == '\0') SetText(d->wfnam, sizeof d->wfnam, "000000");
  d->stat = static_cast<word>(kStSingle | (wdir ? kStWild : 0));
  SetText(d->wftyp, sizeof d->wftyp, "DIR");
  SetText(d->wfver, sizeof d->wfver, "1");
  d->ufd = &rsxd.mfd;
  d->dirvbn = 1;
  d->dirrec = 0;

  j = new_file ? RSX_CREATE(f) : RSXNEXT(f);
  if (j != kOk) {
    FreeRecord(f);
    return j;
  }
  *fil = f;
  return kOk;
}

int RSXOPEN(RSXFILE** fil, const char* fspec) { return RSX_OPEN(fil, fspec, 0); }
int RSXOPENW(RSXFILE** fil, const char* fspec) { return RSX_OPEN(fil, fspec, 1); }

int RSXNEXT(RSXFILE* r) {
  RSXFILE* p = r->ufd;
  r->stat &= static_cast<word>(~(kStRewrite | kStNewDir));
  bool search = (p->stat & kStFound) != 0;
  for (;;) {
    if (search) {
      // A fixed name is looked for once per directory.
      if ((r->stat & kStFound) && !(r->stat & kStWild)) {
        if (r->stat & kStSingle) return kEndOfFile;
      } else {
        unsigned k = 0, j = 0;
        int rc = SearchDirectory(r, p, &k, &j);
        if (rc == kOk) {
          const uint8_t* e = EntryAt(p, j);
          word fnum = Get16(e, dirent::kFnum);
          if (++j == static_cast<unsigned>(dirent::kPerBlock)) {
            j = 0;
            ++k;
          }
          r->dirvbn = static_cast<word>(k);
          r->dirrec = static_cast<word>(j);
          if ((rc = RSX_RDHD(fnum, r)) != kOk) return rc;
          r->stat |= kStFound;
          return kOk;
        }
        if (rc != kEndOfFile) return rc;
        r->dirvbn = 1;
        r->dirrec = 0;
        if (!(p->stat & kStWild)) return kEndOfFile;
      }
    }
    // Move the parent on to its next match and start over in it.  The
    // master directory is its own parent and never wild, so this ends.
    if (p == r) return kEndOfFile;
    int rc = RSXNEXT(p);
    if (rc != kOk) return rc;
    r->dirvbn = 1;
    r->dirrec = 0;
    r->stat &= static_cast<word>(~kStFound);
    r->stat |= kStNewDir;
    search = true;
  }
}

int RSXCLOSE(RSXFILE* fil) {
  FreeRecord(fil);
  return kOk;
}

}  // namespace quillon
