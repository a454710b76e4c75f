#include "platform/hostnames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>

namespace quillon {
namespace {

// The names of one host directory by their upper-case form (the first in
// byte order for each).  Looking up a name that does not exist reads the
// whole directory, and a copy of many files into one directory does that
// for every file; so the last directory read is kept for the rest of the
// command, keyed by its identity and modification time, and kept current
// for the files created here.  (Timestamps are coarse: a change by another
// process in the same tick as one of ours may go unseen until the next
// command, as with any concurrent change to the directory.)
struct DirListing {
  bool valid = false;
  std::string dir;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  std::map<std::string, std::string> by_upper;
};
DirListing g_listing;
bool g_names_as_typed = false;

bool SameDir(const DirListing& l, const std::string& dir, const struct stat& st) {
  return l.valid && l.dir == dir && l.dev == st.st_dev && l.ino == st.st_ino &&
         l.mtime.tv_sec == st.st_mtim.tv_sec && l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

const DirListing* Listing(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  if (SameDir(g_listing, dir, st)) return &g_listing;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  g_listing = DirListing{true, dir, st.st_dev, st.st_ino, st.st_mtim, {}};
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    auto [it, added] = g_listing.by_upper.emplace(UpperCase(n), n);
    if (!added && n < it->second) it->second = n;
  }
  ::closedir(d);
  return &g_listing;
}

// Finds `name` in directory `dir`: the name as typed, then its upper-case
// form, then a match without regard to case (the first in byte order).
// Empty when none.
std::string FindEntry(const std::string& dir, const std::string& name) {
  struct stat st;
  if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  const std::string upper = UpperCase(name);
  if (upper != name && ::lstat((dir + "/" + upper).c_str(), &st) == 0) return upper;
  const DirListing* l = Listing(dir);
  if (l == nullptr) return {};
  auto it = l->by_upper.find(UpperCase(name));
  return it == l->by_upper.end() ? std::string() : it->second;
}

// The directory of a host path ("." for none) and its last name.
std::string ParentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string(1, '.');
  return slash == 0 ? std::string(1, '/') : path.substr(0, slash);
}

std::string LastName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool IsDeviceName(std::string_view name) {
  std::string u = UpperCase(name);
  if (!u.empty() && u.back() == ':') u.pop_back();
  return u == "CON" || u == "PRN" || u == "LPT1" || u == "LPT2" || u == "NUL";
}

void ForgetDirectoryListings() { g_listing.valid = false; }

void SetNewNamesAsTyped(bool on) { g_names_as_typed = on; }

void NoteCreated(const std::string& path, bool listing_was_current) {
  if (!listing_was_current) return;
  const std::string name = LastName(path);
  struct stat st;
  if (::stat(ParentDir(path).c_str(), &st) != 0) {
    g_listing.valid = false;
    return;
  }
  auto [it, added] = g_listing.by_upper.emplace(UpperCase(name), name);
  if (!added && name < it->second) it->second = name;
  g_listing.mtime = st.st_mtim;
}

bool ListingIsCurrentFor(const std::string& path) {
  const std::string dir = ParentDir(path);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && SameDir(g_listing, dir, st);
}

std::string HostPath(std::string_view dos) {
  if (dos.size() >= 2 && dos[1] == ':') dos.remove_prefix(2);
  size_t i = 0;
  const bool absolute = !dos.empty() && (dos[0] == '\\' || dos[0] == '/');
  if (absolute) i = 1;
  std::string path(absolute ? 1 : 0, '/');
  std::vector<std::string> parts;
  std::string cur;
  for (; i <= dos.size(); ++i) {
    if (i == dos.size() || dos[i] == '\\' || dos[i] == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(dos[i]);
    }
  }
  for (const std::string& part : parts) {
    std::string found = FindEntry(path.empty() ? "." : path, part);
    const std::string comp = !found.empty() ? found : g_names_as_typed ? part : UpperCase(part);
    if (path.empty()) {
      path = comp;
    } else {
      if (path.back() != '/') path += '/';
      path += comp;
    }
  }
  return path;
}

std::vector<FoundFile> FindDosFiles(std::string_view dos_dir) {
  std::vector<FoundFile> found;
  std::string dir = HostPath(dos_dir);
  std::string open_dir = dir.empty() ? "." : dir;
  DIR* d = ::opendir(open_dir.c_str());
  if (d == nullptr) return found;
  // Counted first, so that a directory of thousands of files is held once,
  // never twice while the list grows.
  size_t count = 0;
  while (::readdir(d) != nullptr) ++count;
  ::rewinddir(d);
  found.reserve(count);
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string host = dir.empty() ? n : (dir == "/" ? "/" + n : dir + "/" + n);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) >= (uint64_t{1} << 32)) continue;
    FoundFile ff{UpperCase(n), static_cast<uint32_t>(st.st_size), host};
    struct tm tm;
    if (::localtime_r(&st.st_mtime, &tm) != nullptr) {
      ff.has_modified = true;
      ff.modified = LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                              tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    found.push_back(std::move(ff));
  }
  ::closedir(d);
  // Sorted in place: no two entries have the same host path, so the order
  // is total and needs no stable sort (and its buffer of half the list).
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
    return a.name != b.name ? a.name < b.name : a.host_path < b.host_path;
  });
  return found;
}

std::vector<std::string> FindSubdirectories(std::string_view dos_dir) {
  std::vector<std::string> found;
  const std::string dir = HostPath(dos_dir);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return found;
  while (struct dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    const std::string host = dir.empty() ? n : (dir.back() == '/' ? dir + n : dir + "/" + n);
    struct stat st;
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) found.push_back(n);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

bool MakeHostDirectories(std::string_view dos_dir) {
  const size_t drive = dos_dir.size() >= 2 && dos_dir[1] == ':' ? 2 : 0;
  std::string sofar(dos_dir.substr(0, drive));
  size_t i = drive;
  for (; i <= dos_dir.size(); ++i) {
    const bool sep = i == dos_dir.size() || dos_dir[i] == '\\' || dos_dir[i] == '/';
    if (sep && !sofar.empty() && sofar.back() != '/' && sofar.back() != '\\' &&
        sofar.back() != ':') {
      std::string path = HostPath(sofar);
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) {
        // A component that does not exist: made by its name as given.
        const size_t cut = path.rfind('/');
        const size_t typed = sofar.find_last_of("\\/:");
        const std::string name = sofar.substr(typed == std::string::npos ? 0 : typed + 1);
        path = (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + name;
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
        g_listing.valid = false;
      }
    }
    if (i < dos_dir.size()) sofar.push_back(dos_dir[i]);
  }
  struct stat st;
  const std::string path = HostPath(dos_dir);
  return path.empty() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace quillon
