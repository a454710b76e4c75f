// Extension-header chains: reading a file's chain and writing its map across
// the first header and its extension headers.
//
// An extension header carries the header and identification areas of the
// first header (owner, protection, characteristics, record attributes, end
// of file, name, dates), its own file and sequence number, and a map area of
// its own.  It is written before the header that names it, so that a chain
// never names a header not yet written; headers no longer needed are freed
// after the header before them stops naming them.
#include "volume/extension_chain.h"

#include <algorithm>
#include <cstring>

#include "device/codes.h"
#include "volume/bytes.h"
#include "volume/header_alloc.h"
#include "volume/header_code.h"
#include "volume/layout.h"
#include "volume/mount.h"
#include "volume/vblock.h"

namespace quillon {

bool MayAddExtensions() { return rsxd.nbitmap > 1; }


int ReadChain(const uint8_t* h, std::vector<Link>* chain) {
  uint8_t ext[kBlockSize];
  Link next{Get16(h, hdr::kEfnu), Get16(h, hdr::kEfsq)};
  while (next.fnum != 0) {
    if (chain->size() + 1 >= static_cast<size_t>(hdr::kMaxSegments)) return kBadHeaderStructure;
    int j = ReadHeaderInto(next.fnum, ext);
    if (j == kBadDiskStructure) return kBadHeaderStructure;
    if (j != kOk) return j;
    if (SumWords(ext, hdr::kCksmWords) != Get16(ext, hdr::kCksm) || Get16(ext, hdr::kFnum) != next.fnum ||
        Get16(ext, hdr::kFseq) != next.fseq || ext[hdr::kEsqn] != chain->size() + 1)
      return kBadHeaderStructure;
    chain->push_back(next);
    next = Link{Get16(ext, hdr::kEfnu), Get16(ext, hdr::kEfsq)};
  }
  return kOk;
}

void MapEntries(const RSXFILE* fil, std::vector<Vbn>* counts, std::vector<Lbn>* lbns) {
  for (int i = 0; i < fil->nrpt; ++i) {
    Vbn left = fil->rptc[i];
    Lbn lbn = fil->rptb[i];
    while (left > 0) {
      const Vbn piece = left > hdr::kMaxPointerBlocks ? hdr::kMaxPointerBlocks : left;
      counts->push_back(piece);
      lbns->push_back(lbn);
      left -= piece;
      lbn += piece;
    }
  }
}

void PutSegment(uint8_t* h, int segment, Link next, const std::vector<Vbn>& counts, const std::vector<Lbn>& lbns,
                size_t from, size_t to) {
  h[hdr::kEsqn] = static_cast<uint8_t>(segment);
  h[hdr::kErvn] = 0;
  Put16(h, hdr::kEfnu, next.fnum);
  Put16(h, hdr::kEfsq, next.fseq);
  h[hdr::kCtsz] = hdr::kCountBytes;
  h[hdr::kLbsz] = hdr::kLbnBytes;
  h[hdr::kMax] = hdr::kMapWords;
  PutMap(h, counts.data() + from, lbns.data() + from, static_cast<int>(to - from));
  PutChecksum(h);
}

int WriteHeaders(RSXFILE* fil, bool* first_written) {
  *first_written = false;
  RSXFILE* ix = &rsxd.index;
  uint8_t first[kBlockSize];
  std::memcpy(first, ix->block, kBlockSize);
  const Vbn first_vbn = ix->vbn;
  std::vector<Link> chain;
  int j = ReadChain(first, &chain);
  if (j != kOk) return j;
  std::vector<Vbn> counts;
  std::vector<Lbn> lbns;
  MapEntries(fil, &counts, &lbns);
  const size_t per = hdr::kMaxPointers;
  const size_t segments = counts.empty() ? 1 : (counts.size() + per - 1) / per;
  if (segments > static_cast<size_t>(hdr::kMaxSegments)) return kHeaderFull;
  if (segments > chain.size() + 1 && !MayAddExtensions()) return kHeaderFull;
  PutAttributes(fil, first);

  // The extension headers from the last back, each before the one that
  // names it.
  std::vector<word> taken;
  auto give_back = [&](int code) {
    for (word f : taken) RSXFRHD(f);
    return code;
  };
  Link next;
  for (size_t seg = segments - 1; seg >= 1; --seg) {
    Link self;
    if (seg - 1 < chain.size()) {
      self = chain[seg - 1];
    } else {
      word fid[2];
      if ((j = RSXGTHD(fid)) != kOk) return give_back(j);
      self = Link{fid[0], fid[1]};
      taken.push_back(fid[0]);
    }
    uint8_t h[kBlockSize] = {};
    std::memcpy(h, first, hdr::kEsqn);
    Put16(h, hdr::kFnum, self.fnum);
    Put16(h, hdr::kFseq, self.fseq);
    PutSegment(h, static_cast<int>(seg), next, counts, lbns, seg * per, std::min(counts.size(), (seg + 1) * per));
    if ((j = RSXWVB(ix, rsxd.header0 + static_cast<Vbn>(self.fnum), h)) != kOk) return give_back(j);
    next = self;
  }
  PutSegment(first, 0, next, counts, lbns, 0, std::min(counts.size(), per));
  if ((j = RSXWVB(ix, first_vbn, first)) != kOk) return give_back(j);
  *first_written = true;
  fil->nexth = static_cast<int>(segments - 1);
  for (size_t k = segments - 1; k < chain.size(); ++k)
    if ((j = RSXFRHD(chain[k].fnum)) != kOk) return j;
  // The first header stays in the buffer, as a single header's write leaves it.
  return RSXRVB(ix, first_vbn);
}



}  // namespace quillon
