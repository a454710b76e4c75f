// V and ?: connecting an image file as the virtual device, and the status
// line that names it.
#include <memory>
#include <string>

#include "commands/homeblock.h"
#include "commands/messages.h"
#include "commands/state.h"
#include "device/blockdev.h"
#include "device/container.h"
#include "device/disktype.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/hostfs.h"
#include "platform/hostnames.h"
#include "shell/session.h"
#include "volume/init.h"

namespace quillon {
namespace {

// The image file `typed` opened for reading and writing, or for reading
// only (`*read_only` then true); `*fell_back` when writing was refused,
// `*why` the system's reason when it cannot be opened at all.
std::unique_ptr<HostFile> OpenImageFile(const std::string& typed, bool* read_only, bool* fell_back,
                                        int* why) {
  std::unique_ptr<HostFile> f;
  if (!*read_only) f = Fs().Open(typed, OpenMode::kReadWrite);
  if (!f) {
    f = Fs().Open(typed, OpenMode::kRead);
    if (!f) *why = Fs().OpenError();
    *fell_back = f != nullptr && !*read_only;
    *read_only = true;
  }
  return f;
}

// ARCHIVE:MEMBER, where no file has the whole name: the longest part
// before a colon that names a file is the archive, the rest the member.
std::unique_ptr<HostFile> OpenArchiveMember(const std::string& typed, std::string* file,
                                            std::string* member) {
  for (size_t colon = typed.rfind(':'); colon != std::string::npos && colon > 0;
       colon = typed.rfind(':', colon - 1)) {
    std::unique_ptr<HostFile> f = Fs().Open(typed.substr(0, colon), OpenMode::kRead);
    if (f) {
      *file = typed.substr(0, colon);
      *member = typed.substr(colon + 1);
      return f;
    }
  }
  return nullptr;
}

}  // namespace

void CloseImage() {
  SetConnectedImage(nullptr);
  Virtual().virlun.reset();
  Virtual().virsiz = 0;
  Virtual().order = SectorOrder::kLogical;
  Virtual().container.clear();
  Virtual().read_only = false;
}

// Connects the image file `name` as the virtual device; false after a
// refusal, which leaves no connection and disk type 128, so no command can
// reach a stale image.  A file that cannot be opened for writing (no write
// permission, a read-only mount) is connected read-only with a note, so that
// archives can be listed and copied from; with -r every image is.  A
// compressed or archived image, or a diskette capture, is read through its
// container (device/container.h); unpacked copies and Teledisk captures are
// connected read-only with the same note.
//
// `name` is what is printed; `typed` is the same name as the user typed it,
// by which the file is looked up.
bool Connect(Shell& sh, const std::string& name, const std::string& typed) {
  VirtualDevice& v = Virtual();
  sh.dtype = kNoDevice;
  v.virfil = name;
  CloseImage();
  if (name.empty()) {
    ConInvalid(msg11);
    return false;
  }
  // A character device has no blocks to connect.
  std::unique_ptr<HostFile> f;
  bool read_only = sh.read_only;
  bool fell_back = false;
  int open_error = 0;  // the system's reason when the file cannot be opened
  std::string file = typed, member;
  if (!IsDeviceName(name)) {
    f = OpenImageFile(typed, &read_only, &fell_back, &open_error);
    if (!f) f = OpenArchiveMember(typed, &file, &member);
  }
  if (f == nullptr || f->Size() < 0) {
    ConFail(OpeningError(msg2, name, open_error));
    return false;
  }
  ImageSource src;
  std::string why;
  switch (OpenContainer(*f, member, read_only ? "" : HostPath(file), IsHomeBlock, &src, &why)) {
    case ContainerOutcome::kFailed: ConFailf(msgct, name.c_str(), why.c_str()); return false;
    case ContainerOutcome::kNoArchive:  // no file of that name
      ConFail(OpeningError(msg2, name, open_error));
      return false;
    case ContainerOutcome::kPlain: break;
    case ContainerOutcome::kOpened:
      fell_back = fell_back || (src.read_only && !read_only);
      read_only = read_only || src.read_only;
      // No write may reach the container itself while its image is connected.
      SetConnectedImage(f.get());
      f = std::move(src.file);
      v.container = src.container;
      break;
  }
  int64_t size = f->Size();
  switch (CheckImageSize(size)) {
    case ImageSize::kPartialBlock: ConFailf(msg12, name.c_str()); CloseImage(); return false;
    case ImageSize::kTooLarge: ConFailf(msg17, name.c_str()); CloseImage(); return false;
    case ImageSize::kAccepted: break;
  }
  if (fell_back) ConNote(Format(msgro, name.c_str()));
  v.order = ImageOrder(*f, size, IsHomeBlock);
  v.virsiz = ImageBlocks(size, v.order);
  v.virlun = std::move(f);
  v.read_only = read_only;
  if (v.container.empty()) SetConnectedImage(v.virlun.get());
  sh.dtype = kVirtual;
  return true;
}

// V file: the file name as the parser gives it (upper case).
void ConnectImage(Shell& sh, const Command&) { Connect(sh, sh.to, sh.to_typed); }

// The name the status line gives the sector order of an image file kept in
// a diskette's physical order; nullptr for the logical order, whose line
// says nothing of it.
const char* OrderName(SectorOrder order) {
  switch (order) {
    case SectorOrder::kRx01: return "RX01";
    case SectorOrder::kRx02: return "RX02";
    case SectorOrder::kRx50: return "RX-50";
    case SectorOrder::kLogical: break;
  }
  return nullptr;
}

// ?: the default drive (or image file), the default directory and the size,
// and for an image file in physical order the order its blocks are read in.
void Status(Shell& sh, const Command&) {
  std::string dir(sh.from, sh.dirlen);
  char letter = static_cast<char>('A' + sh.devs);
  if (const DiskType* t = DisketteType(sh.dtype)) {
    ConPrintf("%c:%s     %s %d. blocks \n", letter, dir.c_str(), t->name, t->blocks);
  } else if (sh.dtype == kVirtual) {
    const VirtualDevice& v = Virtual();
    std::string what = v.container;
    if (const char* order = OrderName(v.order)) {
      if (!what.empty()) what += ' ';
      what += order;
      what += " order";
    }
    if (!what.empty()) what += ' ';
    ConPrintf("%s:%s     VIRTUAL %d. blocks %s\n", v.virfil.c_str(), dir.c_str(), v.virsiz, what.c_str());
  } else {
    ConPrintf("Invalid virtual device \n");
  }
}

}  // namespace quillon
