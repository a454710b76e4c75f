// The headers along a file's chain.  A file's map may continue from its
// first header in extension headers: each names the next by file and
// sequence number, and segment numbers count up from 0 in the first.  Files
// that have such a chain are truncated and deleted with every segment.  New
// extension headers are added only on volumes past one storage-bitmap
// block: on the smaller ones a file keeps to one header of 102 pointers, and
// more is "File header full".
#ifndef QUILLON_VOLUME_EXTENSION_CHAIN_H_
#define QUILLON_VOLUME_EXTENSION_CHAIN_H_

#include <vector>

#include "volume/rsxfile.h"

namespace quillon {

struct Link {
  word fnum = 0;
  word fseq = 0;
};

// Whether new extension headers may be added on the mounted volume.
bool MayAddExtensions();

// The extension headers the first header h names, in chain order: 0, -4
// for a chain that breaks off or loops, or a read code.
int ReadChain(const uint8_t* h, std::vector<Link>* chain);

// fil's extents as map entries of at most 256 blocks each.
void MapEntries(const RSXFILE* fil, std::vector<Vbn>* counts, std::vector<Lbn>* lbns);

// Fills the map area of h: segment number, link to the next header, entries
// [from, to) of the map; then its checksum.
void PutSegment(uint8_t* h, int segment, Link next, const std::vector<Vbn>& counts, const std::vector<Lbn>& lbns,
                size_t from, size_t to);

// Writes fil's header, whose block rsxd.index.block holds, with its map and
// attributes, and as many extension headers as its map needs: those it has,
// then new ones, taken as new files take headers; those it no longer needs
// are freed last.  *first_written tells whether the first header has been
// written.  0; -15 when the map needs more headers than this volume may
// give a file (nothing written); the codes of header allocation when no new
// header can be had (the ones taken for this call freed again); a read or
// write code.
int WriteHeaders(RSXFILE* fil, bool* first_written);

}  // namespace quillon

#endif  // QUILLON_VOLUME_EXTENSION_CHAIN_H_
