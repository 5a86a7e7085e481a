// The application's file work through the DOS runtime: reading USERS.SYS,
// the diagnostic snapshot, and putting the rewritten security-level file
// in place.
#include <cstdio>
#include <string>

#include "pc/pc.h"
#include "quotix/quotix.h"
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

// Copies through a temporary name, so that a copy onto its own source never
// empties it.
bool copy_file(const char* from, const char* to) {
  pc::File* in = pc::fopen(from, "rb");
  if (in == nullptr) return false;
  std::string temp = std::string(to) + "$";
  pc::File* out = pc::fopen(temp.c_str(), "wb");
  bool ok = out != nullptr;
  if (ok) {
    char buf[4096];
    size_t n;
    while ((n = pc::fread(buf, 1, sizeof buf, in)) > 0) {
      if (pc::fwrite(buf, 1, n, out) != n) {
        ok = false;
        break;
      }
    }
    ok = pc::ferror(in) == 0 && ok;
    ok = pc::fclose(out) == 0 && ok;
  }
  pc::fclose(in);
  if (ok && pc::rename(temp.c_str(), to) == 0) return true;
  pc::remove(temp.c_str());
  return false;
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
    copy_file(join_path(sources[i], "users.sys").c_str(), join_path(dest, names[i]).c_str());
  }
}

bool read_text_file(const char* path, std::string* text) {
  pc::File* f = pc::fopen(path, "r");
  if (f == nullptr) return false;
  char buf[4096];
  size_t n;
  while ((n = pc::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  bool ok = pc::ferror(f) == 0;
  pc::fclose(f);
  return ok;
}

// The text is kept whole and rewritten in memory; a copy that cannot be read
// leaves PWRD alone.
bool update_pwrd_file(const char* copy_path, const char* pwrd_path, uint16_t level,
                      const ratio_rec& r, const verdict& v) {
  std::string old_text;
  if (!read_text_file(copy_path, &old_text)) return false;
  std::string new_text = rewrite_pwrd_text(old_text, level, r, v);

  // Written beside the file and put in place only when complete, so that
  // PCBoard never finds it emptied or cut short.
  // Nodes share PWRD, so each node writes a temporary file of its own.
  std::string temp = std::string(pwrd_path) + ".Q";
  for (const char* p = wk_node; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') temp += *p;
  }
  temp += '$';
  pc::File* out = pc::fopen(temp.c_str(), "w");
  if (out == nullptr) return false;
  // PWRD's permissions before any password is written into the new file.
  pc::copy_mode(pwrd_path, temp.c_str());
  bool ok = pc::fwrite(new_text.data(), 1, new_text.size(), out) == new_text.size();
  ok = pc::fflush(out) == 0 && ok;
  ok = pc::fsync(out) == 0 && ok;
  ok = pc::fclose(out) == 0 && ok;
  if (!ok || pc::rename(temp.c_str(), pwrd_path) != 0) {
    pc::remove(temp.c_str());
    return false;
  }
  return true;
}
