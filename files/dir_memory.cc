// The per-command memory of directories.  Free entries are a bit each, one
// word per directory block; the versions of the names are a list, chained
// per name and found through a hash table, so that a directory of 10,000
// entries costs about 300 KiB and a look-up costs the same whatever its size.
#include "files/dir_memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "device/codes.h"
#include "files/entries.h"
#include "volume/bytes.h"
#include "volume/dir_entry.h"
#include "volume/mount.h"
#include "volume/rad50.h"

namespace quillon {

NameKey KeyOfText(const char* name, const char* type) {
  NameKey k{};
  for (int i = 0; i < 9 && name[i] != '\0'; ++i) k[static_cast<size_t>(i)] = name[i];
  for (int i = 0; i < 3 && type[i] != '\0'; ++i) k[static_cast<size_t>(9 + i)] = type[i];
  return k;
}

NameKey KeyOfEntry(const uint8_t* e) {
  char name[10], type[4];
  DecodeName(e, dirent::kFnam, 3, name);
  DecodeName(e, dirent::kFtyp, 1, type);
  return KeyOfText(name, type);
}

namespace {

// Versions kept: as many as there are file numbers.  A directory holds more
// live entries only when it is damaged.
constexpr size_t kMostVersions = 65536;
static_assert(dirent::kPerBlock == 32, "one word of bits per directory block");

uint32_t Hash(const NameKey& k) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (char c : k) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

}  // namespace

int DirMemory::Load(RSXFILE* d) {
  free_.clear();
  first_ = 0;
  versions_.clear();
  table_.assign(64, 0);
  names_ = 0;
  overflow_ = false;
  tail_ = false;
  kept_vbn_ = 0;
  EntryCursor c(d);
  int j;
  while ((j = c.Next()) == kOk) {
    const uint8_t* e = c.entry();
    const word fnum = Get16(e, dirent::kFnum);
    if (fnum == 0) {
      if (kept_vbn_ == 0) Keep(d);  // the block of the first free entry
      MarkFree(static_cast<Vbn>(c.vbn()), c.rec(), true);
    } else Add(KeyOfEntry(e), Get16(e, dirent::kFver), fnum, Get16(e, dirent::kFseq));
  }
  if (j != kEndOfFile) return j;
  if (c.EndsInsideBlock()) {
    tail_ = true;
    tail_vbn_ = static_cast<Vbn>(c.vbn());
    tail_rec_ = c.rec();
  }
  fid_[0] = d->fhid[0];
  fid_[1] = d->fhid[1];
  Settle(d);
  return kOk;
}

bool DirMemory::Describes(const RSXFILE* d) const {
  return mount_ == MountCount() && fid_[0] == d->fhid[0] && fid_[1] == d->fhid[1] &&
         efbk_ == d->efbk && ffby_ == d->ffby && hibk_ == d->hibk;
}

void DirMemory::Settle(const RSXFILE* d) {
  mount_ = MountCount();
  efbk_ = d->efbk;
  ffby_ = d->ffby;
  hibk_ = d->hibk;
}

uint32_t* DirMemory::Find(const NameKey& key) {
  const size_t mask = table_.size() - 1;
  for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
    uint32_t& t = table_[i];
    if (t == 0 || versions_[t - 1].key == key) return &t;
  }
}

void DirMemory::Grow() {
  std::vector<uint32_t> old(table_.size() * 2, 0);
  old.swap(table_);
  for (uint32_t t : old) {
    if (t != 0) *Find(versions_[t - 1].key) = t;
  }
}

void DirMemory::Add(const NameKey& key, word ver, word fnum, word fseq) {
  if (versions_.size() >= kMostVersions) {
    overflow_ = true;
    return;
  }
  uint32_t* head = Find(key);
  const bool new_name = *head == 0;
  versions_.push_back(Version{key, ver, fnum, fseq, *head});
  *head = static_cast<uint32_t>(versions_.size());
  // At most half the table is in use, so that every probe ends soon.
  if (new_name && ++names_ * 2 > table_.size()) Grow();
}

int DirMemory::VersionsOf(RSXFILE* d, const NameKey& key, std::vector<Seen>* seen) {
  if (!overflow_) {
    for (uint32_t t = *Find(key); t != 0; t = versions_[t - 1].next) {
      const Version& v = versions_[t - 1];
      seen->push_back(Seen{v.ver, v.fnum, v.fseq});
    }
    return kOk;
  }
  char name[10] = {}, type[4] = {};
  std::memcpy(name, key.data(), 9);
  std::memcpy(type, key.data() + 9, 3);
  EntryCursor c(d);
  int j;
  while ((j = c.Next()) == kOk) {
    const uint8_t* e = c.entry();
    if (Get16(e, dirent::kFnum) != 0 && DecodesAs(e, dirent::kFnam, 3, name) &&
        DecodesAs(e, dirent::kFtyp, 1, type))
      seen->push_back(Seen{Get16(e, dirent::kFver), Get16(e, dirent::kFnum), Get16(e, dirent::kFseq)});
  }
  return j == kEndOfFile ? kOk : j;
}

// Whether the entry seen names a live file; one whose header cannot be read
// counts as live.
bool DirMemory::IsLive(const Seen& s) {
  uint8_t e[dirent::kSize] = {};
  Put16(e, dirent::kFnum, s.fnum);
  Put16(e, dirent::kFseq, s.fseq);
  bool live = false;
  return EntryHeader(e, &live) != kOk || live;
}

int DirMemory::HighestLive(RSXFILE* d, const NameKey& key, word* ver) {
  *ver = 0;
  std::vector<Seen> seen;
  const int j = VersionsOf(d, key, &seen);
  if (j != kOk) return j;
  std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.ver > b.ver; });
  for (const Seen& s : seen) {
    if (IsLive(s)) {
      *ver = s.ver;
      break;
    }
  }
  return kOk;
}

int DirMemory::HasLive(RSXFILE* d, const NameKey& key, word ver, bool* live) {
  *live = false;
  std::vector<Seen> seen;
  const int j = VersionsOf(d, key, &seen);
  if (j != kOk) return j;
  for (const Seen& s : seen) {
    if (s.ver == ver && IsLive(s)) {
      *live = true;
      break;
    }
  }
  return kOk;
}

void DirMemory::MarkFree(Vbn vbn, unsigned rec, bool free) {
  const size_t i = static_cast<size_t>(vbn) - 1;
  if (i >= free_.size()) free_.resize(i + 1, 0);
  const uint32_t bit = uint32_t{1} << rec;
  free_[i] = free ? free_[i] | bit : free_[i] & ~bit;
  if (free && i < first_) first_ = i;
}

DirSlot DirMemory::FirstFree() const {
  DirSlot s;
  size_t i = first_;
  while (i < free_.size() && free_[i] == 0) ++i;
  if (i == free_.size()) return s;
  s.found = true;
  s.vbn = static_cast<Vbn>(i + 1);
  s.rec = std::countr_zero(free_[i]);
  return s;
}

bool DirMemory::EndsInsideBlock(Vbn* vbn, unsigned* rec) const {
  *vbn = tail_vbn_;
  *rec = tail_rec_;
  return tail_;
}

void DirMemory::FreeFrom(Vbn vbn, unsigned rec) {
  for (unsigned r = rec; r < static_cast<unsigned>(dirent::kPerBlock); ++r) MarkFree(vbn, r, true);
  if (tail_ && tail_vbn_ == vbn) tail_ = false;
}

void DirMemory::Take(const DirSlot& s, const NameKey& key, word ver, word fnum, word fseq) {
  MarkFree(s.vbn, static_cast<unsigned>(s.rec), false);
  // The blocks before the first with a free entry are passed over from now on.
  while (first_ < free_.size() && free_[first_] == 0) ++first_;
  Add(key, ver, fnum, fseq);
}

void DirMemory::Keep(const RSXFILE* d) {
  kept_vbn_ = d->vbn;
  std::memcpy(kept_.data(), d->block, kBlockSize);
}

bool DirMemory::Lend(RSXFILE* d, Vbn vbn) const {
  if (vbn == 0 || vbn != kept_vbn_) return false;
  std::memcpy(d->block, kept_.data(), kBlockSize);
  d->vbn = vbn;
  return true;
}

namespace {

// The memories of the current command, the most recent last; a command
// creates in few directories, and a handful is kept.
constexpr size_t kMostDirectories = 4;
std::vector<DirMemory*>& Memories() {
  static auto* m = new std::vector<DirMemory*>;
  return *m;
}
uint32_t g_mount = 0;

}  // namespace

int RecallDirectory(RSXFILE* d, DirMemory** m) {
  std::vector<DirMemory*>& all = Memories();
  if (g_mount != MountCount()) {  // a new command: nothing from before counts
    for (DirMemory* x : all) delete x;
    all.clear();
    g_mount = MountCount();
  }
  for (DirMemory* x : all) {
    if (x->Describes(d)) {
      *m = x;
      return kOk;
    }
  }
  ForgetDirectory(d);
  if (all.size() >= kMostDirectories) {
    delete all.front();
    all.erase(all.begin());
  }
  auto* x = new DirMemory;
  const int j = x->Load(d);
  if (j != kOk) {
    delete x;
    return j;
  }
  all.push_back(x);
  *m = x;
  return kOk;
}

void ForgetDirectory(const RSXFILE* d) {
  std::vector<DirMemory*>& all = Memories();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if ((*it)->Owns(d)) {
      delete *it;
      all.erase(it);
      return;
    }
  }
}

}  // namespace quillon
