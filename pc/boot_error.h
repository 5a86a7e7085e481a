// A setting that cannot be used. Boot stops with the message, which names
// the setting, and exit status EXIT_BAD_SETTING (pc.h); tests booting
// in-process can catch it. Any part may throw it while boot installs it.
#pragma once

#include <stdexcept>
#include <string>

namespace pc {

class BootError : public std::runtime_error {
 public:
  BootError(const std::string& setting, const std::string& problem)
      : std::runtime_error(setting + ": " + problem), setting_(setting) {}
  const std::string& setting() const { return setting_; }

 private:
  std::string setting_;
};

}  // namespace pc
