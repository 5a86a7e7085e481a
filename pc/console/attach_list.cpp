// wicket-attach --list DIR: the sockets in a folder (one per node, as the
// start script makes them), each with the caller on line and his minutes
// left as the door said them, or why nobody answers there.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/console/attach.h"
#include "pc/console/console_parts.h"

namespace pc {

namespace {

constexpr int kAnswerTimeoutMs = 2000;

// Pads to `width` glyphs (every code page 437 byte is one glyph).
std::string padded(const std::string& utf8, size_t glyphs, size_t width) {
  return utf8 + std::string(glyphs < width ? width - glyphs : 0, ' ');
}

}  // namespace

int attach_list(const std::string& dir, const char* program) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    std::perror((std::string(program) + ": " + dir).c_str());
    return 1;
  }
  std::vector<std::string> sockets;
  while (dirent* e = readdir(d)) {
    struct stat st;
    std::string path = dir + "/" + e->d_name;
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) sockets.push_back(e->d_name);
  }
  closedir(d);
  if (sockets.empty()) {
    std::printf("No door serves its console in %s.\n", dir.c_str());
    return 0;
  }
  std::sort(sockets.begin(), sockets.end());
  size_t width = 6;
  for (const auto& s : sockets) width = std::max(width, s.size());
  std::printf("%s  %s  %s\n", padded("SOCKET", 6, width).c_str(),
              padded("CALLER", 6, attach::kNameMax).c_str(), "LEFT");
  for (const auto& s : sockets) {
    AttachConnection connection;
    std::string error;
    std::string line = padded(s, s.size(), width) + "  ";
    if (!connection.open(dir + "/" + s, kAnswerTimeoutMs, &error)) {
      // The reason without the path the line already names.
      line += '(';
      line += error.substr(error.find(": ") + 2);
      line += ')';
    } else {
      const attach::Picture& p = connection.picture;
      std::string name = p.name.empty() ? "-" : glyph_text(p.name);
      line += padded(name, p.name.empty() ? 1 : p.name.size(), attach::kNameMax) + "  ";
      if (p.minutes_left != attach::kMinutesUnknown)
        line += std::to_string(p.minutes_left) + " min";
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

}  // namespace pc
