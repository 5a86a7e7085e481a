// The application's file work through the DOS runtime: reading USERS.SYS,
// the diagnostic snapshot, and putting the rewritten security-level file
// in place.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "pc/pc.h"
#include "quotix/failure.h"
#include "quotix/counters.h"
#include "quotix/files.h"
#include "wicket/record.h"

namespace {

// Positions and reads `count` bytes into the image at the same offset; a
// short read leaves the missing bytes 0.
void read_span(pc::File* fp, uint8_t* image, long off, size_t count) {
  if (pc::fseek(fp, off, SEEK_SET) != 0) return;
  pc::fread(image + off, 1, count, fp);
}

std::string join_path(const char* dir, const char* name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\' && path.back() != ':') {
    path += path.find('/') != std::string::npos ? '/' : '\\';
  }
  return path + name;
}

}  // namespace

// The temporary names beside a file `base`: base.Q00 to base.QZZ, where
// base is the file's name up to its first dot, as DOS holds it (8
// characters).
std::string temp_base(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  if (base.size() > 8) base.resize(8);
  return base;
}

namespace {

constexpr char kTempDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned kTempNames = 36 * 36;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool is_temp_digit(char c) { return std::strchr(kTempDigits, upper(c)) != nullptr && c != '\0'; }

// A new file nobody else can have named: created exclusively (never through
// a symbolic link) and private until it has `perms_from`'s permissions.
const char* create_temp(const std::string& folder, const std::string& base, const char* perms_from,
                        std::string* name, int* handle) {
  for (unsigned n = 0; n < kTempNames; ++n) {
    *name = folder + base + ".Q" + kTempDigits[n / 36] + kTempDigits[n % 36];
    unsigned old_mask = pc::umask(077);
    int h = pc::dos_create_new(name->c_str());
    pc::umask(old_mask);
    if (h < 0 && pc::last_error() == pc::DOS_FILE_EXISTS) continue;
    if (h < 0) return last_dos_error();
    if (pc::copy_permissions(perms_from, h) != 0) {
      const char* why = last_dos_error();
      pc::dos_close(h);
      pc::remove(name->c_str());
      return why;
    }
    *handle = h;
    return nullptr;
  }
  return last_dos_error();
}

}  // namespace

void split_path(const std::string& path, std::string* folder, std::string* name) {
  size_t cut = path.find_last_of("/\\:");
  *folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
}

bool is_temp_name(const std::string& base, const char* name) {
  size_t n = std::strlen(name);
  if (n != base.size() + 4) return false;
  for (size_t i = 0; i < base.size(); ++i)
    if (upper(name[i]) != upper(base[i])) return false;
  return name[base.size()] == '.' && upper(name[base.size() + 1]) == 'Q' &&
         is_temp_digit(name[n - 2]) && is_temp_digit(name[n - 1]);
}

const char* replacement::begin(const char* target, bool text, const char* perms_from,
                               bool durable) {
  path_ = target;
  durable_ = durable;
  std::string folder, name;
  split_path(path_, &folder, &name);
  int h = -1;
  if (const char* why = create_temp(folder, temp_base(name), perms_from, &temp_, &h)) return why;
  out_ = pc::fdopen(h, text ? "w" : "wb");
  if (out_ == nullptr) {
    const char* why = last_dos_error();
    pc::dos_close(h);
    pc::remove(temp_.c_str());
    return why;
  }
  return nullptr;
}

const char* replacement::write(std::string_view bytes) {
  if (pc::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) return last_dos_error();
  return nullptr;
}

const char* replacement::finish(const char* why) {
  if (out_ == nullptr) return why;
  if (why == nullptr && durable_ && pc::fsync(out_) != 0) why = last_dos_error();
  if (pc::fclose(out_) != 0 && why == nullptr) why = last_dos_error();
  out_ = nullptr;
  // The rename puts the whole new file in place, or nothing.
  if (why == nullptr && pc::rename(temp_.c_str(), path_.c_str()) != 0) why = last_dos_error();
  if (why != nullptr) pc::remove(temp_.c_str());
  return why;
}

replacement::~replacement() { finish("abandoned"); }

const char* stream_file(const char* path, const char* mode,
                        const std::function<const char*(std::string_view)>& piece) {
  pc::File* f = pc::fopen(path, mode);
  if (f == nullptr) return last_dos_error();
  static char buf[64 * 1024];
  const char* why = nullptr;
  size_t n;
  while (why == nullptr && (n = pc::fread(buf, 1, sizeof buf, f)) > 0)
    why = piece(std::string_view(buf, n));
  if (why == nullptr && pc::ferror(f) != 0) why = last_dos_error();
  pc::fclose(f);
  return why;
}

const char* copy_file(const char* from, const char* to) {
  replacement r;
  if (const char* why = r.begin(to, false, from, /*durable=*/false)) return why;
  return r.finish(stream_file(from, "rb", [&](std::string_view piece) { return r.write(piece); }));
}

counters read_counters(pc::File* fp) {
  uint8_t image[USERS_SYS_SPAN] = {};
  if (fp != nullptr) {
    // The door's reading order: files, level, bytes, calls, messages.
    read_span(fp, image, 150, 4);
    read_span(fp, image, 145, 2);
    read_span(fp, image, 228, 8);
    read_span(fp, image, 147, 2);
    read_span(fp, image, 254, 4);
  }
  return counters_from_bytes(image, sizeof image);
}

void take_diagnostic_snapshot() {
  const char* dest = pc::getenv("QUOTIX_SNAPSHOT_DEST");
  if (dest == nullptr || *dest == '\0') return;
  const char* sources[2] = {pc::getenv("QUOTIX_SNAPSHOT_DIR1"), pc::getenv("QUOTIX_SNAPSHOT_DIR2")};
  const char* names[2] = {"u1.sys", "u2.sys"};
  for (int i = 0; i < 2; ++i) {
    if (sources[i] == nullptr || *sources[i] == '\0') continue;
    std::string from = join_path(sources[i], "users.sys"), to = join_path(dest, names[i]);
    if (const char* why = copy_file(from.c_str(), to.c_str()))
      say_failure((from + " -> " + to).c_str(), why);
  }
}

bool read_text_file(const char* path, std::string* text) {
  return stream_file(path, "r", [&](std::string_view piece) {
           text->append(piece);
           return static_cast<const char*>(nullptr);
         }) == nullptr;
}
