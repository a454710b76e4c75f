// Finding files.  An open is a pair of records: the file record, whose
// patterns select files, and its directory record, whose pattern selects
// directories in the master directory (rsxd.mfd, which mount leaves open and
// which is its own parent).  A scan step moves a record on within its parent
// and, when the parent is exhausted, moves the parent on first.
#include "files/open.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "device/codes.h"
#include "files/create.h"
#include "files/entries.h"
#include "files/fspec.h"
#include "volume/bytes.h"
#include "volume/dir_entry.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {
namespace {

// The highest-version rule: a candidate is dropped when P holds an entry of
// the same name and type words with a greater version.  The look-up reads
// P's blocks from VBN 1 under the end-of-data rules; a read failure ends it
// (the entries before the failure count).
//
// Looking the whole directory through for every candidate costs the square
// of its size, which on a large or damaged directory is a hang in all but
// name.  So the versions of every name are gathered in one pass and kept
// while the same directory is scanned and nothing is written; the answers
// are those the full look-up gives.
//
// A stale entry of a greater version hides nothing.  Whether an entry is
// stale costs a header read, so it is asked only of the greater versions of
// a candidate, once each.  An entry whose header cannot be read counts as
// live here; its error is reported when the scan reaches the entry itself.
struct Key {
  uint64_t words;  // name words and type word
  uint16_t version;
  uint8_t entry[dirent::kSize];
  int8_t live;     // -1 not yet known, 0 stale, 1 live
};

uint64_t KeyOf(const uint8_t* e) {
  return static_cast<uint64_t>(Get16(e, dirent::kFnam)) << 48 |
         static_cast<uint64_t>(Get16(e, dirent::kFnam + 2)) << 32 |
         static_cast<uint64_t>(Get16(e, dirent::kFnam + 4)) << 16 | Get16(e, dirent::kFtyp);
}

class HighestVersions {
 public:
  // True when P has a greater version of entry e's name and type.
  bool HigherExists(RSXFILE* p, const uint8_t* e) {
    uint64_t key = KeyOf(e);
    uint16_t version = Get16(e, dirent::kFver);
    if (!Fresh(p)) Gather(p);
    auto it = std::lower_bound(versions_.begin(), versions_.end(), key,
                               [](const Key& k, uint64_t w) { return k.words < w; });
    // The versions of one name run from the highest down.
    for (; it != versions_.end() && it->words == key && it->version > version; ++it) {
      if (it->live < 0) {
        bool live = false;
        it->live = EntryHeader(it->entry, &live) != kOk || live ? 1 : 0;
      }
      if (it->live) return true;
    }
    return false;
  }

 private:
  bool Fresh(const RSXFILE* p) const {
    return valid_ && dir_ == p && epoch_ == VolumeEpoch() && fid_[0] == p->fhid[0] &&
           fid_[1] == p->fhid[1] && efbk_ == p->efbk && ffby_ == p->ffby && hibk_ == p->hibk &&
           lbn_ == p->rptb[0];
  }
  void Gather(RSXFILE* p) {
    versions_.clear();
    EntryCursor c(p);
    while (c.Next() == kOk) {
      const uint8_t* e = c.entry();
      if (Get16(e, dirent::kFnum) == 0) continue;
      Key v{KeyOf(e), Get16(e, dirent::kFver), {}, -1};
      std::memcpy(v.entry, e, sizeof v.entry);
      versions_.push_back(v);
    }
    std::sort(versions_.begin(), versions_.end(), [](const Key& a, const Key& b) {
      return a.words != b.words ? a.words < b.words : a.version > b.version;
    });
    valid_ = true;
    dir_ = p;
    epoch_ = VolumeEpoch();
    fid_[0] = p->fhid[0];
    fid_[1] = p->fhid[1];
    efbk_ = p->efbk;
    ffby_ = p->ffby;
    hibk_ = p->hibk;
    lbn_ = p->rptb[0];
  }

  std::vector<Key> versions_;
  bool valid_ = false;
  const RSXFILE* dir_ = nullptr;
  uint32_t epoch_ = 0;
  word fid_[2] = {0, 0};
  Vbn efbk_ = 0, hibk_ = 0;
  word ffby_ = 0;
  Lbn lbn_ = 0;
};

HighestVersions& Versions() {
  static HighestVersions* v = new HighestVersions;
  return *v;
}

// Searches P from R's position for the next entry matching R's patterns.
// 0 with *k, *j at the entry and the header it names in rsxd.block; -6 when
// P's end is reached; or a read code.
int SearchDirectory(RSXFILE* r, RSXFILE* p, Vbn* k_out, unsigned* j_out) {
  r->stat &= static_cast<word>(~kStFound);
  EntryCursor c(p, r->dirvbn, r->dirrec);
  for (;;) {
    int got = c.Next();
    if (got == kInvalidVbn) {
      // Every VBN above hibk is refused, so the search ends there; a block
      // the map does not hold is passed over.
      if (c.vbn() > p->hibk) return kEndOfFile;
      c.SkipBlock();
      continue;
    }
    if (got != kOk) return got;  // -6 included
    const uint8_t* e = c.entry();
    if (Get16(e, dirent::kFnum) == 0) continue;
    const EntryText t = DecodeEntry(e);
    // A wildcard directory search never selects the master directory itself.
    if ((r->stat & (kStSingle | kStWild)) == (kStSingle | kStWild) &&
        std::strcmp(t.name, "000000") == 0 && std::strcmp(t.type, "DIR") == 0)
      continue;
    if (!RSX_TWCD(t.name, r->wfnam) || !RSX_TWCD(t.type, r->wftyp) ||
        !RSX_TWCD(t.vers, r->wfver))
      continue;
    if (r->stat & kStNoVer) {
      bool higher = Versions().HigherExists(p, e);
      int again = RSXRVB(p, static_cast<Vbn>(c.vbn()));  // the look-up may have used the buffer
      if (again != kOk) return again;
      if (higher) continue;
    }
    // Last of all, so that the header read stays in rsxd.block.
    bool live = false;
    int rc = EntryHeader(e, &live);
    if (rc != kOk) return rc;
    if (!live) continue;  // passed over as a free entry
    *k_out = static_cast<Vbn>(c.vbn());
    *j_out = c.rec();
    return kOk;
  }
}

void SetText(char* to, size_t size, const char* text) { std::snprintf(to, size, "%s", text); }

}  // namespace

RSXFILE* NewRecord() {
  RSXFILE* f = new (std::nothrow) RSXFILE;
  if (f == nullptr) return nullptr;
  ClearRecord(f);
  f->ufd = new (std::nothrow) RSXFILE;
  if (f->ufd == nullptr) {
    delete f;
    return nullptr;
  }
  ClearRecord(f->ufd);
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
        Vbn k = 0;
        unsigned j = 0;
        int rc = SearchDirectory(r, p, &k, &j);
        if (rc == kOk) {
          const uint8_t* e = EntryAt(p->block, static_cast<int>(j));
          word fnum = Get16(e, dirent::kFnum);
          if (++j == static_cast<unsigned>(dirent::kPerBlock)) {
            j = 0;
            ++k;
          }
          r->dirvbn = k;
          r->dirrec = static_cast<word>(j);
          // The search left the entry's header in rsxd.block.
          if ((rc = DecodeHeader(fnum, r)) != kOk) return rc;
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
