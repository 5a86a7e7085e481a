// Files put in place whole, read in pieces and copied. Functions that can
// fail return nullptr on success, else the reason, for say_failure
// (quotix/failure.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pc {
struct File;
}

// Appends the file's content, read as a text stream, to `text`. False when
// it cannot be opened or a read fails.
bool read_text_file(const char* path, std::string* text);

// The temporary names' stem for a file name, and whether a name is one.
std::string temp_base(const std::string& name);
bool is_temp_name(const std::string& base, const char* name);
// C:\PCB\PWRD gives the folder C:\PCB\ (separator kept; empty for a bare name)
// and the name PWRD.
void split_path(const std::string& path, std::string* folder, std::string* name);

// A file put in place of another in one step, written piece by piece: into
// a temporary file beside it that no one else can have named (base.Q00 ...
// base.QZZ, created exclusively, private until it has the owner and mode of
// the file its permissions come from), then renamed over it. A symbolic
// link at the target is replaced, never followed. Abandoned (destroyed before finish, or finished
// with a reason), it leaves the target as it was and no temporary file.
class replacement {
 public:
  replacement() = default;
  replacement(const replacement&) = delete;
  replacement& operator=(const replacement&) = delete;
  ~replacement();
  // Creates the temporary file for `target`, written as a text or binary
  // stream; nullptr or the reason. `durable`: on disk before the rename.
  const char* begin(const char* target, bool text, const char* perms_from, bool durable = true);
  const char* write(std::string_view bytes);  // nullptr or the reason
  // With `why` null: on disk and renamed over the target; nullptr, or the
  // reason it could not be. With a reason: abandoned, and `why` returned.
  const char* finish(const char* why);

 private:
  std::string path_, temp_;
  pc::File* out_ = nullptr;
  bool durable_ = true;
};

// Reads a file (fopen `mode`) in pieces of at most 64 KiB, handing each
// to `piece` until one of them returns a reason; nullptr, that reason, or
// why the file could not be read.
const char* stream_file(const char* path, const char* mode,
                        const std::function<const char*(std::string_view)>& piece);

// Opens a file to read (fopen `mode`) whatever other programs have open or
// deny: the door only reads it. nullptr, with the DOS error set.
pc::File* open_to_read(const char* path, const char* mode);

// A new file beside `target` that nobody else can have named (its
// temporary names), created exclusively (never through a symbolic link)
// and private until it has `perms_from`'s permissions.
const char* create_temp_file(const std::string& target, const char* perms_from, std::string* name,
                             int* handle);

// Copies a file byte for byte as a replacement, giving the copy the
// source's permissions; a copy for the sysop (QUOTIX.PWD at start, the
// snapshot), not waited on to be on disk. nullptr, or the reason.
const char* copy_file(const char* from, const char* to);
