// The fuzz targets' PC, scratch folder, kit reset and door run.
#include "fuzz/support/fuzz.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wicket/session/session.h"
#include "wicket/wicket.h"

namespace fuzz {

namespace {

std::filesystem::path scratch;

void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

const std::filesystem::path& scratch_folder() {
  if (!scratch.empty()) return scratch;
  // Memory-backed when there is no other wish: the targets write files for
  // every input.
  bool shm = std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm");
  std::filesystem::path base = shm ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "quotix-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  scratch = pattern;
  std::atexit(remove_scratch);
  return scratch;
}

}  // namespace

void boot(const pc::testing::Settings& settings) {
  pc::testing::boot(settings);
  wk_kit_reset();  // the kit's variables as a fresh process has them
}

std::string scratch_path(const char* name) { return (scratch_folder() / name).string(); }

std::string write_file(const char* name, std::string_view bytes) {
  std::string path = scratch_path(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

int16_t open_and_close_door(const char* dropfile, const char* usersfile, void (*while_open)()) {
  std::vector<char> path(dropfile, dropfile + std::strlen(dropfile) + 1);
  int16_t result = wk_open_door(path.data(), usersfile, "");
  if (result == 0) {
    wk_inkey();
    if (while_open) while_open();
  }
  wk_close_door();
  wk_close_door();  // the application's second close finds nothing to undo
  return result;
}

int drop_file(const char* name, const uint8_t* data, size_t size) {
  boot();
  open_and_close_door(write_file(name, {reinterpret_cast<const char*>(data), size}).c_str());
  return 0;
}

}  // namespace fuzz
