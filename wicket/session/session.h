#pragma once
// The door session: opening and closing the door, the drop-file readers,
// the PCBoard users-file record and the caller's time.
//
// Result codes of wk_open_door and of the readers it calls:
//   0 the door is open            5 users file cannot be positioned
//   1 drop file cannot be opened  6 users-file read returned one byte
//   2 drop file contents invalid  7 port option malformed
//   3 drop file name unknown      8 FOSSIL/DigiBoard driver not present
//   4 users file cannot be opened 9 not enough memory

#include <cstdint>

#include "wicket/record.h"

// ------------------------------------------------------------- opening
// dropfile is upper-cased in place. With wk_NOSYSTEM set it is the
// address of a wicketgeneric record instead. usersfile names the PCBoard
// users file (read when wk_USERSFILE is set); both usersfile and portopt
// are examined for a PORT option.
int16_t wk_open_door(char* dropfile, const char* usersfile, const char* portopt);

// Step 2 of opening on its own: recognise the drop file by its (upper-
// cased) path and read it into the session record. wicket-info uses it.
int16_t wk_read_dropfile(char* dropfile);

// ------------------------------------------------------------- closing
// Writes PCBOARD.SYS and the users record back, says goodbye for the
// reason in wk_option and releases the serial port. Safe to call again,
// and harmless without a successful wk_open_door.
void wk_close_door(void);

// ----------------------------------------------------------- drop files
// Each returns 0 or a result code.
int16_t wk_read_pcboard_sys(const char* path);
// path, or the wicketgeneric record when wk_NOSYSTEM is set.
int16_t wk_read_text_dropfile(const char* path);

// When set before reading, PCBOARD.SYS and the users file are opened for
// reading only and shared with writers; closing writes nothing back. For
// tools that look at a node's files while the node may be in use.
extern uint8_t wk_read_only;

// Session state of the kit's own: which files opening left open for the
// write-back, and whether wk_open_door completed.
extern uint8_t wk_dropfile_open;  // PCBOARD.SYS is open (wk_dropfile_handle)
extern uint8_t wk_users_open;     // the users file is open (wk_users_handle)
extern uint8_t wk_door_is_open;   // wk_open_door returned 0; close has work to do

// Lines a text drop-file reader took (DOOR.SYS stops early; a short file
// ends sooner). Members of later lines were left as they were.
extern int16_t wk_dropfile_lines_taken;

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
// Newline, colour 12 and "Warning, Time adjusted due to upcoming event!".
void wk_event_warning(void);
