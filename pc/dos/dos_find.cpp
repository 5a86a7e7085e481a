// Find first / find next: the names of a folder that match a DOS pattern.
// The folder is read once at find first, and the matches wait in a search
// of their own whose number stands in the find data's reserved bytes, as
// DOS keeps its place there. Only names a DOS program can hold (8.3, as in
// the find data's 13 bytes) are seen; matching is DOS's: the pattern's name
// and extension are padded to 8 and 3, '*' fills the rest of its part with
// '?', and '?' matches any character or none.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "pc/dos/dos.h"

namespace pc {

namespace {

using Search = dos::State::Search;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// A name in the 11 bytes of an FCB: name padded to 8, extension to 3.
bool fcb_form(const std::string& name, char out[11], bool pattern) {
  std::memset(out, ' ', 11);
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  if (!pattern && (base.empty() || name.find_first_of("*? ") != std::string::npos)) return false;
  auto fill = [&](const std::string& part, char* to, size_t width) {
    for (size_t i = 0; i < part.size(); ++i) {
      if (part[i] == '*') {
        std::memset(to + i, '?', width - i);
        return;
      }
      to[i] = upper(part[i]);
    }
  };
  fill(base, out, 8);
  fill(ext, out + 8, 3);
  return true;
}

bool matches(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

void stamp(FindData* f, time_t mtime) {
  struct tm tm {};
  localtime_r(&mtime, &tm);
  f->time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  int year = tm.tm_year + 1900 < 1980 ? 0 : tm.tm_year + 1900 - 1980;
  f->date = uint16_t(year << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

int take_next(FindData* f) {
  uint32_t id;
  std::memcpy(&id, f->reserved, sizeof id);
  auto& searches = dos::state().searches;
  auto it = searches.find(id);
  if (it == searches.end() || it->second.next == it->second.matches.size()) {
    if (it != searches.end()) searches.erase(it);
    return dos::fail(dos::kErrNoMoreFiles);
  }
  *f = it->second.matches[it->second.next++];
  std::memcpy(f->reserved, &id, sizeof id);
  return 0;
}

}  // namespace

namespace dos {

int find_first(const char* pattern, uint8_t attrib, FindData* f) {
  if (!pattern || !*pattern) return fail(kErrFileNotFound);
  std::string p = pattern;
  size_t cut = p.find_last_of("/\\:");
  std::string folder = cut == std::string::npos ? "." : p.substr(0, cut + 1);
  std::string wanted = cut == std::string::npos ? p : p.substr(cut + 1);
  char want[11];
  if (wanted.empty() || !fcb_form(wanted, want, true)) return fail(kErrFileNotFound);
  HostPath dir = resolve_path(folder.c_str());
  if (dir.error) return fail(dir.error);
  DIR* d = ::opendir(dir.path.c_str());
  if (!d) return fail(kErrPathNotFound);
  Search search;
  while (dirent* e = ::readdir(d)) {
    char have[11];
    std::string name = e->d_name;
    if (name == "." || name == ".." || !fcb_form(name, have, false) || !matches(want, have))
      continue;
    std::string full = dir.path + "/" + name;
    struct stat st;
    // A symbolic link that leads nowhere is still a name in the folder.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    FindData found{};
    found.attrib = attributes_of(full, st);
    if ((found.attrib & ATTR_DIRECTORY) && !(attrib & ATTR_DIRECTORY)) continue;
    found.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(st.st_size);
    stamp(&found, st.st_mtime);
    std::memcpy(found.name, name.c_str(), name.size() + 1);
    search.matches.push_back(found);
  }
  ::closedir(d);
  if (search.matches.empty()) return fail(kErrNoMoreFiles);
  uint32_t id = ++state().last_search;
  state().searches[id] = std::move(search);
  std::memset(f->reserved, 0, sizeof f->reserved);
  std::memcpy(f->reserved, &id, sizeof id);
  return take_next(f);
}

int find_next(FindData* f) { return take_next(f); }

}  // namespace dos

int findfirst(const char* pattern, FindData* f, uint8_t attrib) {
  dos::enter();
  return dos::find_first(pattern, attrib, f) < 0 ? -1 : 0;
}

int findnext(FindData* f) {
  dos::enter();
  return dos::find_next(f) < 0 ? -1 : 0;
}

}  // namespace pc
