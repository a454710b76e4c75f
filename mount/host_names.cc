#include "mount/host_names.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "commands/tree_names.h"

namespace quillon {
namespace {

std::string_view Base(const TreeEntry& t) { return std::string_view(t.host, t.base_len); }

}  // namespace

bool HostName(const EntryText& t, char* out, size_t size, uint8_t* base_len) {
  const unsigned version = static_cast<unsigned>(std::strtoul(t.vers, nullptr, 10));
  const std::string base = HostFileName(t.name, t.type, version, false);
  const std::string full = HostFileName(t.name, t.type, version, true);
  if (base.empty() || base == "." || base == ".." || full.size() >= size) return false;
  std::memcpy(out, full.c_str(), full.size() + 1);
  *base_len = static_cast<uint8_t>(base.size());
  return true;
}

void SortAndMarkHighest(Listing* l) {
  std::vector<TreeEntry>& e = l->entries;
  l->by_name.resize(e.size());
  for (uint32_t i = 0; i < e.size(); ++i) l->by_name[i] = i;
  // By name, then the highest version first, then directory order.
  auto version = [&](uint32_t i) { return std::string_view(e[i].host).substr(e[i].base_len + 1); };
  auto number = [&](uint32_t i) { return std::atol(std::string(version(i)).c_str()); };
  std::stable_sort(l->by_name.begin(), l->by_name.end(), [&](uint32_t a, uint32_t b) {
    const int c = Base(e[a]).compare(Base(e[b]));
    if (c != 0) return c < 0;
    return number(a) > number(b);
  });
  for (size_t k = 0; k < l->by_name.size(); ++k) {
    TreeEntry& t = e[l->by_name[k]];
    const TreeEntry* before = k > 0 ? &e[l->by_name[k - 1]] : nullptr;
    const bool same_name = before != nullptr && Base(*before) == Base(t);
    t.highest = !same_name;
    t.hidden = same_name && std::strcmp(before->host, t.host) == 0;
  }
}

const TreeEntry* FindName(const Listing& l, const std::string& name, bool highest_only) {
  const size_t semi = name.find(';');
  const std::string_view base = std::string_view(name).substr(0, semi);
  if (semi != std::string::npos && highest_only) return nullptr;
  auto it = std::lower_bound(l.by_name.begin(), l.by_name.end(), base,
                             [&](uint32_t i, std::string_view b) { return Base(l.entries[i]) < b; });
  for (; it != l.by_name.end() && Base(l.entries[*it]) == base; ++it) {
    const TreeEntry& t = l.entries[*it];
    if (t.hidden) continue;
    if (semi == std::string::npos ? t.highest : name == t.host) return &t;
  }
  return nullptr;
}

}  // namespace quillon
