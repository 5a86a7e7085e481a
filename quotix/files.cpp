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
#include "quotix/shared_files.h"
#include "wicket/record.h"

namespace {

// Positions and reads `count` bytes into the image at the same offset; a
// short read leaves the missing bytes 0. nullptr, or why it failed.
const char* read_span(pc::File* fp, uint8_t* image, long off, size_t count) {
  if (pc::fseek(fp, off, SEEK_SET) != 0) return last_dos_error();
  pc::fread(image + off, 1, count, fp);
  return pc::ferror(fp) != 0 ? last_dos_error() : nullptr;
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

}  // namespace

// Created exclusively (never through a symbolic link).
const char* create_temp_file(const std::string& target, const char* perms_from, std::string* name,
                             int* handle) {
  std::string folder, file;
  split_path(target, &folder, &file);
  const std::string base = temp_base(file);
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

std::string journal_name(const std::string& target) {
  std::string folder, file;
  split_path(target, &folder, &file);
  return folder + temp_base(file) + ".Q$$";
}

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
  int h = -1;
  if (const char* why = create_temp_file(path_, perms_from, &temp_, &h)) return why;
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
  // The rename puts the whole new file in place, or nothing. A copy is no
  // file a BBS reads: where the rename is refused over it (an SMB share
  // where it is open) the old one goes first.
  if (why == nullptr && pc::rename(temp_.c_str(), path_.c_str()) != 0) {
    pc::remove(path_.c_str());
    if (pc::rename(temp_.c_str(), path_.c_str()) != 0) why = last_dos_error();
  }
  if (why != nullptr) pc::remove(temp_.c_str());
  return why;
}

replacement::~replacement() { finish("abandoned"); }

pc::File* open_to_read(const char* path, const char* mode) {
  int h = pc::dos_open(path, pc::ACCESS_READ | pc::SHARE_DENY_NONE);
  if (h < 0) return nullptr;
  pc::File* f = pc::fdopen(h, mode);
  if (f == nullptr) pc::dos_close(h);
  return f;
}

const char* stream_file(const char* path, const char* mode,
                        const std::function<const char*(std::string_view)>& piece) {
  pc::File* f = open_to_read(path, mode);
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

const char* read_counters(pc::File* fp, counters* out) {
  uint8_t image[USERS_SYS_SPAN] = {};
  *out = counters_from_bytes(image, sizeof image);
  if (fp == nullptr) return "not open";
  // The door's reading order: files, level, bytes, calls, messages.
  const struct {
    long off;
    size_t count;
  } spans[] = {{150, 4}, {145, 2}, {228, 8}, {147, 2}, {254, 4}};
  for (const auto& s : spans)
    if (const char* why = read_span(fp, image, s.off, s.count)) return why;
  *out = counters_from_bytes(image, sizeof image);
  return nullptr;
}

counters read_counters(pc::File* fp) {
  counters c;
  read_counters(fp, &c);
  return c;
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
  const size_t start = text->size();
  return retry_racing_rename([&] {
           text->resize(start);  // a read begun again starts afresh
           return stream_file(path, "r", [&](std::string_view piece) {
             text->append(piece);
             return static_cast<const char*>(nullptr);
           });
         }) == nullptr;
}
