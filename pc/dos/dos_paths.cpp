// DOS paths on the host: drive letters map to folders (PC_DRIVE_C ...),
// backslashes separate components, and every component is looked up
// without regard to case (an exact match wins), so C:\PCB\PCBOARD.SYS finds
// pcb/pcboard.sys under drive C's folder.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "pc/boot_error.h"
#include "pc/dos/dos.h"

namespace pc::dos {

namespace {

std::string setting_name(char letter) { return std::string("PC_DRIVE_") + letter; }

std::optional<std::string> drive_root(char letter) {
  int i = letter - 'A';
  const State& dos = state();
  if (dos.drives_configured) {
    if (dos.drive_root[i].empty()) return std::nullopt;
    return dos.drive_root[i];
  }
  const char* v = ::getenv(setting_name(letter).c_str());
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

bool is_dir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool same_ignoring_case(const char* a, const std::string& b) {
  size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The entry of `dir` named `name` in any case; the first in byte order when
// several differ only in case, so the choice does not depend on the disk.
std::optional<std::string> find_ignoring_case(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(d)) {
    if (same_ignoring_case(e->d_name, name) && (!best || *best > e->d_name)) best = e->d_name;
  }
  ::closedir(d);
  return best;
}

std::string join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// DOS reserves device names in every folder; the door may name them.
Device device_named(const std::string& component) {
  std::string base = component.substr(0, component.find('.'));
  if (!base.empty() && base.back() == ':') base.pop_back();
  if (same_ignoring_case("CON", base)) return Device::kConsole;
  if (same_ignoring_case("NUL", base)) return Device::kNull;
  return Device::kNone;
}

bool cwd_inside(const std::string& root, std::string* cwd_out) {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return false;
  char real_root[4096];
  if (!::realpath(root.c_str(), real_root)) return false;
  std::string cwd = buf, r = real_root;
  if (cwd == r || (cwd.size() > r.size() && cwd.compare(0, r.size(), r) == 0 &&
                   (r == "/" || cwd[r.size()] == '/'))) {
    *cwd_out = cwd;
    return true;
  }
  return false;
}

}  // namespace

void configure_drives(const Machine& m) {
  std::string roots[26];
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string v = m.setting(setting_name(letter));
    if (v.empty()) continue;
    if (!is_dir(v)) throw BootError(setting_name(letter), "\"" + v + "\" is not a folder");
    roots[letter - 'A'] = v;
  }
  State& dos = state();
  for (int i = 0; i < 26; ++i) dos.drive_root[i] = roots[i];
  dos.drives_configured = true;
}

HostPath resolve_path(const char* dos_path) {
  HostPath out;
  if (!dos_path || !*dos_path) {
    out.error = kErrFileNotFound;
    return out;
  }
  std::string p = dos_path;
  std::replace(p.begin(), p.end(), '\\', '/');

  std::string base;  // resolved so far; empty means the current folder
  size_t pos = 0;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(uint8_t(p[0]))) {
    char letter = upper(p[0]);
    auto root = drive_root(letter);
    if (!root) {
      out.error = kErrPathNotFound;
      return out;
    }
    pos = 2;
    // "C:NAME" is relative to the current folder when it lies on drive C.
    if (pos < p.size() && p[pos] == '/') {
      base = *root;
    } else if (!cwd_inside(*root, &base)) {
      base = *root;
    }
  } else if (p[0] == '/') {
    base = "/";
  }

  std::vector<std::string> parts;
  while (pos <= p.size()) {
    size_t slash = p.find('/', pos);
    if (slash == std::string::npos) slash = p.size();
    std::string comp = p.substr(pos, slash - pos);
    if (!comp.empty() && comp != ".") parts.push_back(comp);
    pos = slash + 1;
  }
  if (!parts.empty()) {
    Device dev = device_named(parts.back());
    if (dev != Device::kNone) {
      out.device = dev;
      out.path = dev == Device::kNull ? "/dev/null" : "CON";
      return out;
    }
  }

  bool found = true;
  for (const std::string& comp : parts) {
    std::string exact = join(base, comp);
    struct stat st;
    if (!found || comp == ".." || ::lstat(exact.c_str(), &st) == 0) {
      base = exact;
      continue;
    }
    if (auto match = find_ignoring_case(base, comp)) {
      base = join(base, *match);
    } else {
      base = exact;   // a new name keeps the case it was given
      found = false;  // and nothing below it can exist
    }
  }
  out.path = base.empty() ? "." : base;
  return out;
}

std::string folder_of(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

int not_found_error(const std::string& host_path) {
  return is_dir(folder_of(host_path)) ? kErrFileNotFound : kErrPathNotFound;
}

}  // namespace pc::dos

namespace pc {

int truename(const char* path, char* out, size_t size) {
  dos::enter();
  dos::HostPath p = dos::resolve_path(path);
  if (p.error) {
    dos::fail(p.error);
    return -1;
  }
  std::string canon = p.path;
  if (p.device == dos::Device::kNone) {
    char buf[PATH_MAX];
    if (::realpath(p.path.c_str(), buf)) {
      canon = buf;
    } else {
      // A name still to be made (or a link to one): its folder's true
      // name and the name itself.
      std::string folder = dos::folder_of(p.path);
      if (!::realpath(folder.c_str(), buf)) {
        dos::fail(dos::kErrPathNotFound);
        return -1;
      }
      std::string name = p.path.substr(p.path.find_last_of('/') + 1);
      canon = std::string(buf) + (std::strcmp(buf, "/") == 0 ? "" : "/") + name;
    }
  }
  if (canon.size() >= size) {
    dos::fail(dos::kErrPathNotFound);
    return -1;
  }
  std::memcpy(out, canon.c_str(), canon.size() + 1);
  return 0;
}

}  // namespace pc
