#pragma once
// The door session: opening and closing the door, the drop-file readers,
// the PCBoard users-file record and the caller's time.

#include <cstdint>

#include "wicket/record.h"
#include "wicket/session/dropfile_layouts.h"

// Result codes of wk_open_door and of the readers it calls.
constexpr int16_t WK_OPEN_OK = 0;                   // the door is open
constexpr int16_t WK_OPEN_DROPFILE_UNREADABLE = 1;  // the drop file cannot be opened
constexpr int16_t WK_OPEN_DROPFILE_INVALID = 2;     // its contents are invalid
constexpr int16_t WK_OPEN_UNKNOWN_NAME = 3;         // its name is not one the kit knows
constexpr int16_t WK_OPEN_USERS_UNREADABLE = 4;     // the users file cannot be opened
constexpr int16_t WK_OPEN_USERS_NO_RECORD = 5;      // ... cannot be positioned at the record
constexpr int16_t WK_OPEN_USERS_SHORT_READ = 6;     // ... the record read returned one byte
constexpr int16_t WK_OPEN_PORT_MALFORMED = 7;       // the PORT option is malformed
constexpr int16_t WK_OPEN_NO_DRIVER = 8;            // its FOSSIL/DigiBoard driver is not there
constexpr int16_t WK_OPEN_NO_MEMORY = 9;            // not enough memory
constexpr int16_t WK_OPEN_LINE_UNUSABLE = 10;       // the connection DOOR32.SYS names cannot be
                                                    // used (wk_wire_error says why)

// ------------------------------------------------------------- opening
// dropfile is upper-cased in place. With wk_NOSYSTEM set it is the
// address of a wicketgeneric record instead. usersfile names the PCBoard
// users file (read when wk_USERSFILE is set); both usersfile and portopt
// are examined for a PORT option.
int16_t wk_open_door(char* dropfile, const char* usersfile, const char* portopt);

// Step 2 of opening on its own: recognise the drop file by its name and
// read it into the session record. wicket-info uses it.
int16_t wk_read_dropfile(char* dropfile);

// The drop files the kit knows, by the file's own name (the last component
// of the path, in any case): the first kind whose text stands anywhere in
// the name. Adding a kind is adding a row.
struct wk_dropfile_kind {
  const char* name;                   // as messages name the kind
  const char* match;                  // upper case: the text the name holds
  int16_t* flag;                      // the kind's switch, set before reading (or null)
  int16_t (*read)(const char* path);  // the reader, with the upper-cased path
};
extern const wk_dropfile_kind wk_dropfile_kinds[];
extern const uint16_t wk_dropfile_kind_count;
// The kind a path names, or null for a name the kit does not know.
const wk_dropfile_kind* wk_dropfile_kind_of(const char* path);
// The last component of a DOS or host path (after the last \, / or :).
const char* wk_dropfile_name(const char* path);

// ------------------------------------------------------------- closing
// Remembers which files the opening left open for the write-back (the
// drop file, the users file), so that closing writes into neither once the
// host has put another file in its place or removed it.
void wk_note_opened_files(const char* dropfile, const char* usersfile);
// Writes PCBOARD.SYS and the users record back, says goodbye for the
// reason in wk_option and releases the serial port. Safe to call again,
// and harmless without a successful wk_open_door.
void wk_close_door(void);
// Closes an open door that the application will not run after all: the
// port and the hooks are let go, nothing is written back and nothing is
// said to the caller. PCBOARD.SYS and the users file stay as they were.
void wk_cancel_door(void);

// ----------------------------------------------------------- drop files
// Each returns 0 or a result code.
int16_t wk_read_pcboard_sys(const char* path);
// A sysop toggle's member (display, printer, page bell, caller alarm, the
// sysop letter) into the PCBOARD.SYS image, as its row writes it.
void wk_pcbsys_store(wk_pcbsys field);
// Closing: the rows the door changes (minutes left, time credit; all the
// caller's bytes blanked when wk_option is 5) into the image, and the image
// back over the open PCBOARD.SYS.
void wk_pcbsys_write_back(void);
// path, or the wicketgeneric record when wk_NOSYSTEM is set.
int16_t wk_read_text_dropfile(const char* path);

// When set before reading, PCBOARD.SYS and the users file are opened for
// reading only and shared with writers; closing writes nothing back. For
// tools that look at a node's files while the node may be in use.
inline constexpr auto& wk_read_only = wk_session.read_only;

// Session state of the kit's own: which files opening left open for the
// write-back, and whether wk_open_door completed.
inline constexpr auto& wk_dropfile_open = wk_session.dropfile_open;  // PCBOARD.SYS is open
inline constexpr auto& wk_users_open = wk_session.users_open;        // the users file is open
// wk_open_door returned 0; close has work to do
inline constexpr auto& wk_door_is_open = wk_session.door_is_open;
// 1 while close lets the goodbye drain out before it releases the port:
// the door is ending already, so the time check raises nothing.
inline constexpr auto& wk_door_closing = wk_session.door_closing;

// Lines a text drop-file reader took (DOOR.SYS stops early; a short file
// ends sooner). Members of later lines were left as they were.
inline constexpr auto& wk_dropfile_lines_taken = wk_session.dropfile_lines_taken;
// After result 2: where the drop file is not what its layout says, and
// which field ("line 1, port: \"hello\" is not COMn or COMn:"); empty
// otherwise.
inline constexpr auto& wk_dropfile_fault = wk_session.dropfile_fault;

// Decodes a Microsoft Binary Format single to its whole-number part
// (truncated towards zero). Exponent 0 means zero.
int32_t wk_mbf_to_long(const uint8_t bytes[4]);

// ----------------------------------------------------------- users file
// Reads record wk_user_record (counted from 1) of the users file into
// user. reclen is the record length of the PCBoard 14 layout (400).
int16_t wk_read_users_record(const char* path, uint16_t reclen, pcbuserstype* user);
// Copies one field of wk_user (its address; for last_read one entry) into
// the raw record for the write-back at close. 0 done, 1 refused.
int16_t wk_update_user(const void* field);

// ----------------------------------------------------------------- time
int32_t wk_get_time(void);       // seconds since midnight, 0..86399
void wk_wait(uint16_t seconds);  // up to 65 seconds exact
int16_t wk_mins_left_system(void);
int16_t wk_system_time_used(void);
void wk_check_time_left(void);  // on every key poll
void wk_adjust_time_allowed(int16_t minutes);
int16_t wk_event_minutes(void);
int16_t wk_mins_before_event(void);
int16_t wk_check_event(void);

// HH:MM or HH:MM:SS to minutes since midnight; non-digits count as 0.
int16_t wk_hhmm_to_minutes(const char* text);
void wk_get_time_text(char* dest);  // HH:MM:SS, 9 bytes
void wk_get_date_text(char* dest);  // MM/DD/YY, 9 bytes
int16_t wk_door_minutes(void);
// Stores a word little-endian into the PCBOARD.SYS image, if it reaches.
void wk_store_pcbsys_word(uint16_t value, uint16_t offset);
// Where the time credit is in the PCBOARD.SYS layout that was read.
uint16_t wk_pcbsys_credit_offset(void);
// Newline, colour 12 and "Warning, Time adjusted due to upcoming event!".
void wk_event_warning(void);
