// The QUOTIX application: ratio logic in plain functions, the statistics
// screen, the security-level file rewrite, the log and the upgrade report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {
struct File;
}

// --------------------------------------------------- caller counters
// Read from the door user file USERS.SYS at fixed offsets, little-endian.
struct counters {
  uint16_t level;   // 145
  uint16_t t_call;  // 147
  uint16_t upload;  // 150
  uint16_t dnload;  // 152
  int32_t dlbyte;   // 228
  int32_t upbyte;   // 232
  int32_t t_msg;    // 254
};
constexpr size_t USERS_SYS_SPAN = 258;  // bytes up to the end of the last counter

// Counters from an image of the file's first bytes; bytes past `size` read 0.
counters counters_from_bytes(const uint8_t* data, size_t size);
// Reads the counters from an open USERS.SYS, field by field in the door's
// reading order; what cannot be read counts as 0. The file is not changed.
counters read_counters(pc::File* fp);
// True when a byte or message count has its top bit set.
bool counters_look_damaged(const counters& c);
// Copies users.sys of the two BBS directories to u1.sys and u2.sys in the
// snapshot directory (QUOTIX_SNAPSHOT_DIR1, _DIR2, _DEST); off while unset.
void take_diagnostic_snapshot();

// ----------------------------------------------- ratio configuration
struct ratio_rec {
  int16_t f_lev;
  int16_t f_ratio;
  int16_t b_ratio;
  int16_t f_free;
  int16_t b_free;   // thousands of bytes
  float m_ratio;    // IEEE single, as the sysop's decimal rounds to it
  int32_t b_daily;  // thousands of bytes
  int32_t b_limit;  // thousands of bytes
  uint16_t d_lev;
};

// QUOTIX.CNF text read record by record, the way the lookup reads it (the
// run and --check share it). Reading stops for good at the end or at
// anything that is not a number; an incomplete record at the end is no
// record.
struct ratio_cursor {
  const char* text;  // the start, for line numbers
  const char* pos;   // where reading goes on; once stopped, what stopped it
  const char* end;
  const char* record;  // where the record read last (or being read) began
  int numbers;         // numbers of the record reading stopped in; 0 between records
};
ratio_cursor ratio_records(const char* text, size_t size);
// The next record; false once reading has stopped.
bool next_ratio_record(ratio_cursor& in, ratio_rec* out);
// The line, from 1, of a place in the text.
int line_of(const ratio_cursor& in, const char* place);
// Once reading has stopped: what keeps records from being read ("line 3:
// reading stops at ..."), or "" when it stopped at the clean end.
std::string ratio_stop_problem(const ratio_cursor& in);

// Finds the first record for `level`. Returns false when no record matched;
// `stopped`, when given, then tells where reading stopped.
bool find_ratio_record(const char* text, size_t size, uint16_t level, ratio_rec* out,
                       ratio_cursor* stopped = nullptr);

// ------------------------------------------------------- evaluation
struct verdict {
  int16_t limit;
  int16_t f_left;
  int32_t byte_limit;
  int32_t byte_left;
  int32_t msg_limit;
  int16_t overlimit_f;
  int16_t overlimit_b;
  int16_t overlimit_m;
  int16_t found;
  bool upgrade;  // uploads passed the level's threshold: report the caller
};

// Evaluates one record against the counters with the door's exact widths:
// file values wrap at 16 bits, byte values at 32 bits.
verdict evaluate(const counters& c, const ratio_rec& r);
bool ratio_exceeded(const verdict& v);

// ------------------------------------------------------- caller output
// Where the statistics screen goes. The run binds these to the kit's
// wk_clear_screen, wk_color and wk_s_puts; tests bind recorders.
struct screen_ops {
  void (*clear)();
  void (*color)(int16_t number);
  void (*puts)(const char* text);
};
extern screen_ops screen;

// Door printf: formats into an 82-byte buffer (longer output is cut) and
// sends it through screen.puts.
void s_printf(const char* s_format, ...) __attribute__((format(printf, 1, 2)));
// A byte count with commas between millions, thousands and units.
void byte_type(int32_t value);

// Rows of the statistics screen up to the colour of the Enter prompt.
// `r` is the level's record, or all zero when none matched.
void show_stats(const counters& c, const ratio_rec& r, const verdict& v);

// --------------------------------------------------- security-level file
// The level a PWRD line carries in its second field (at most four
// characters, as the door reads it); false for a line without a comma.
bool pwrd_line_level(const std::string& line, int16_t* level);
// Whether the line is rewritten for a caller of `level`.
bool pwrd_line_is_level(const std::string& line, uint16_t level);
// Where the last three fields of a line begin: at the third comma from the
// end, the first character never counting; npos when there are fewer.
size_t pwrd_fields_cut(const std::string& line);
// The lines of a text, each with its "\n" when it has one.
std::vector<std::string> text_lines(const std::string& text);
// Rewrites one line (text-mode content, "\n" as its end when it has one)
// for the caller's level; other lines come back unchanged. See pwrd.cpp.
std::string rewrite_pwrd_line(const std::string& line, uint16_t level, const ratio_rec& r,
                              const verdict& v);
// The rewrite of a whole PWRD text that comes in pieces, line by line as
// the lines complete, so that only the line at hand is held.
class pwrd_rewriter {
 public:
  pwrd_rewriter(uint16_t level, const ratio_rec& r, const verdict& v)
      : level_(level), r_(r), v_(v) {}
  // Appends to `out` the rewritten lines that `piece` completes; the
  // unfinished last one waits for the next piece.
  void feed(std::string_view piece, std::string* out);
  // The last line, when the text does not end with "\n".
  void finish(std::string* out);

 private:
  uint16_t level_;
  ratio_rec r_;
  verdict v_;
  std::string open_line_;
};
// Rewrites a whole text at once.
std::string rewrite_pwrd_text(const std::string& text, uint16_t level, const ratio_rec& r,
                              const verdict& v);
// The update of the security-level file, one transaction among all the
// nodes that share it: under PWRD's lock, read it as it is now, refresh the
// working copy `copy_path` from that, and put the rewritten text in place
// whole. A PWRD reached through a symbolic link is updated where the link
// leads. Every failure is said (quotix/failure.h) and leaves PWRD as it
// was; returns true when PWRD was replaced.
bool update_pwrd_file(const char* copy_path, const char* pwrd_path, uint16_t level,
                      const ratio_rec& r, const verdict& v);

// ------------------------------------------------------ log and report
std::string log_header(const char* date_mmddyy, const char* time_hhmmss);
std::string log_user_line(const char* fullname);
std::string log_counter_lines(const counters& c);
std::string upgrade_entry(const char* fullname, uint16_t level, uint16_t d_lev);

// ------------------------------------------------- files nodes share
// Functions that can fail return nullptr on success, else the reason, for
// say_failure (quotix/failure.h).

// How long a door waits for a lock another node holds: QUOTIX_LOCK_WAIT,
// whole seconds from 1 to kMaxLockWaitSeconds, default 10. Not 0: nodes
// appending at the same moment hold the log's lock for an instant, and a
// door that never waited would drop its entry.
extern unsigned lock_wait_seconds;
constexpr unsigned kMaxLockWaitSeconds = 3600;
// Takes the setting's text (null or empty keeps the default); false when
// it is not such a number.
bool take_lock_wait_setting(const char* text);
// Locks a region of an open handle, waiting up to lock_wait_seconds while
// another node holds it.
const char* lock_within(int handle, long offset, long length);
// Appends `entry` to an open stream as one write under the appenders'
// lock, so nodes sharing the file never interleave inside an entry; a
// write cut short (disk full) is undone, leaving whole entries only.
const char* append_whole(pc::File* f, const std::string& entry);
// The same for a file opened (and created) for the one entry.
const char* append_entry(const char* path, const std::string& entry);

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

// Copies a file byte for byte as a replacement, giving the copy the
// source's permissions; a copy for the sysop (QUOTIX.PWD at start, the
// snapshot), not waited on to be on disk. nullptr, or the reason.
const char* copy_file(const char* from, const char* to);

// --------------------------------------------------------- the run
// The program: the run sequence from the command line to the exit code.
int quotix_main(int argc, char** argv);

// Exit codes besides 0 (the run did its work) and the usage screens' 1 to
// 4; a setting that cannot be used is pc::EXIT_BAD_SETTING.
constexpr int kExitPwrdNotUpdated = 5;  // the run did its work but could not update PWRD
constexpr int kExitNoKeyboard = 6;      // a local session nobody can answer
constexpr int kExitDoorNotOpened = 10;  // plus wk_open_door's result: 11 to 20

// The drop-file names the kit knows, "PCBOARD.SYS, ..., DORINFOn.DEF, ...".
std::string known_dropfile_names();
// Start-up checks (startup.cpp); each failure is said with say_failure.
// Why argument `position` (1 to 3) cannot be used, or "" when it can.
std::string argument_problem(int position, const char* path);
void say_door_not_opened(const char* dropfile, int16_t result);
// Warns when a caller waits on a COM line of a local session, or when a
// remote session's port has nothing on its line.
void warn_about_com_wiring(const char* dropfile);
// Says so and returns true for a local session without a local keyboard.
bool refuse_without_keyboard(const char* dropfile);

// The commands a sysop runs by hand (commands.cpp): --help, -h,
// --version and --check [PWRD]. The exit code, or -1 for a door run.
int sysop_command(int argc, char** argv);
// --check: QUOTIX.CNF and PWRD as a run reads them; 0 when there is
// nothing to report, 1 otherwise.
int check_node(const char* pwrd_path);
