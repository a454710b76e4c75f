// DOS names on a Linux file system: how a DOS path becomes a host path,
// which names are devices, and which host files a DOS directory search
// delivers.
//  - "\" and "/" both separate directories; a drive prefix "X:" is dropped
//    ("X:\A" starts at the root, "X:A" in the current directory).
//  - Names are passed as the user typed them.  Every component of a path is
//    found by that spelling first, then by its upper-case form, then without
//    regard to case (the first match in byte order); a file that does not
//    exist yet is created with its name upper-cased.
//  - CON, PRN, LPT1, LPT2 and NUL, in any case, with or without a trailing
//    colon, are devices (what each one is: platform/hostfs.h).
//
// Case-insensitive lookups read whole directories; the listing of the last
// directory read is kept until ForgetDirectoryListings(), and follows the
// files the program creates and the directory's modification time.
#ifndef QUILLON_PLATFORM_HOSTNAMES_H_
#define QUILLON_PLATFORM_HOSTNAMES_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/hostfs.h"

namespace quillon {

// True when `name` is one of the device names above (any case, optional ':').
bool IsDeviceName(std::string_view name);

// Drops the kept listing.  The shell does so before every command, so that
// changes made between commands are always seen.
void ForgetDirectoryListings();

std::string UpperCase(std::string_view s);

// With options, a name that does not exist yet is created as typed, as
// Linux commands do, not upper-cased.  Off by default.
void SetNewNamesAsTyped(bool on);

// ---- For the host file system (platform/hostfs.cc) --------------------------

// The host path of DOS path `dos`, its existing components found as above;
// empty for an empty path.
std::string HostPath(std::string_view dos);

// The kept listing across the creation of a file at host path `path`: ask
// whether it is current for the file's directory just before creating the
// file, and note the file just after (when it was current).
bool ListingIsCurrentFor(const std::string& path);
void NoteCreated(const std::string& path, bool listing_was_current);

// The directory search behind HostFs::Find (platform/hostfs.h).
std::vector<FoundFile> FindDosFiles(std::string_view dos_dir);
// Behind HostFs::FindDirectories and HostFs::MakeDirectories.
std::vector<std::string> FindSubdirectories(std::string_view dos_dir);
bool MakeHostDirectories(std::string_view dos_dir);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_HOSTNAMES_H_
