// The RSX attributes of a file as extended attributes of its host names
// (user.rsx.*), each a short text, as getfattr shows them:
//   user.rsx.file_id            file number,sequence number   "123,4"
//   user.rsx.version            "3"
//   user.rsx.owner              owner UIC, octal              "[1,2]"
//   user.rsx.protection         system,owner,group,world      "[RWED,RWED,RWED,R]"
//   user.rsx.record_type        undefined, fixed, variable, vfc or stream
//   user.rsx.organization       sequential, relative or indexed
//   user.rsx.record_attributes  fortran-cc, implied-cc, print-cc, no-span, or none
//   user.rsx.record_size        "80"
//   user.rsx.characteristics    contiguous, locked, or none
//   user.rsx.blocks             blocks used/allocated         "12/15"
//   user.rsx.created            "05-JUL-92 08:08:41"
//   user.rsx.revised            the same, when the file was revised
//   user.rsx.attributes         the 32-byte user attribute area, hex
// Lists of several words are joined by commas.
#ifndef QUILLON_MOUNT_RSX_XATTRS_H_
#define QUILLON_MOUNT_RSX_XATTRS_H_

#include <string>

#include "mount/file_info.h"

namespace quillon {

// The names, each followed by a NUL, as listxattr gives them.
std::string XattrNames(const FileInfo& info);
// The value of `name`; false when the file has no such attribute.
bool XattrValue(const FileInfo& info, const std::string& name, std::string* value);

}  // namespace quillon

#endif  // QUILLON_MOUNT_RSX_XATTRS_H_
