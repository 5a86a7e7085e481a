// The door session record: everything the kit knows about the running door
// session, as process-wide variables an application reaches by name.
//
// Texts are NUL-terminated with a fixed capacity: "text N" is char[N + 1].
// Flags are 16-bit words holding 0 or 1 unless noted as 8-bit. Every member
// is zero at program start except wk_page_length (23), wk_node (three
// spaces), wk_logoff_remote (1), wk_logoff_color (13), wk_comm_handle (-1)
// and the message tables.
// Closing the door resets nothing.
//
// Members that belong to the terminal (wk_scan_code, wk_key_source,
// wk_chatmode, wk_par, wk_cmdline, wk_linenum, wk_DOTS, wk_silent) and to the
// serial link (wk_uart_base, wk_irq, wk_FOSSIL, wk_Digiboard,
// wk_carrier_lost, wk_cts_low, wk_kybd_timeout, wk_status_due) are declared
// by those subsystems.
#pragma once

#include <cstdint>

// ------------------------------------------------------------ wk_option
// Why the door ends; also the index into the logoff message table.
constexpr int16_t WK_OPTION_NORMAL = 0;        // normal return to the BBS
constexpr int16_t WK_OPTION_CARRIER_LOST = 1;  // carrier watch or close itself
constexpr int16_t WK_OPTION_KYBD_TIMEOUT = 2;  // keyboard inactivity limit
constexpr int16_t WK_OPTION_SYSOP_RETURN = 3;  // sysop sent the caller back
constexpr int16_t WK_OPTION_TIME_EXPIRED = 4;  // time left ran out
constexpr int16_t WK_OPTION_LEAVE_SYSTEM = 5;  // caller logs off from the door

// ------------------------------------------------------ message tables
constexpr int WK_LOGOFF_MSG_COUNT = 6;  // indexed by wk_option
constexpr int WK_GEN_MSG_COUNT = 12;

// Indexes into the general message table.
constexpr int WK_MSG_SCREEN_ON = 0;
constexpr int WK_MSG_EVENT_ADJUST = 1;
constexpr int WK_MSG_PRESS_ENTER = 2;
constexpr int WK_MSG_CHAT_START = 3;
constexpr int WK_MSG_CHAT_END = 4;
constexpr int WK_MSG_SHELL_START = 5;
constexpr int WK_MSG_SHELL_END = 6;
constexpr int WK_MSG_ENTER_NONE = 7;
constexpr int WK_MSG_ENTER_YES = 8;
constexpr int WK_MSG_ENTER_NO = 9;
constexpr int WK_MSG_MORE_CHOICES = 10;
constexpr int WK_MSG_MORE = 11;

// The logoff texts are writable in place (an application may empty one by
// storing a terminator in its first character); the table itself can be
// replaced by pointing wk_logoff_msgs at one of the application's own.
extern char** wk_logoff_msgs;
// Every use reads through the table, so an application may replace single
// entries or point wk_gen_msgs at a table of its own with the same entries.
extern const char** wk_gen_msgs;
// The file-display error.
extern char wk_error_msg11[];

// --------------------------------------------- drop-file kind, switches
extern int16_t wk_PCB;            // the binary PCBOARD.SYS was read
extern int16_t wk_PCB12;          // ... in the PCBoard 12 layout
extern int16_t wk_GAP;            // DOOR.SYS
extern int16_t wk_WILDCAT;        // CALLINFO.BBS
extern int16_t wk_RBBS;           // DORINFOn.DEF
extern int16_t wk_GENERIC;        // GENERIC.SYS (and while reading the no-file record)
extern int16_t wk_DOOR32;         // DOOR32.SYS
extern uint8_t wk_text_dropfile;  // opened from a text drop file or the no-file record
extern int16_t wk_NOSYSTEM;       // no drop file: wk_open_door gets a wicketgeneric
extern int16_t wk_USERSFILE;      // read the caller's record from the users file
extern int16_t wk_FORCEOFFHOOK;   // take the modem off hook at close after a carrier loss
extern int16_t wk_etadpu_posys;   // 0: users-file record 1 is shown as "SYSOP"
extern int16_t wk_NO_STATUS;      // no status line
extern int16_t wk_NO_FKEYS;       // no sysop function keys

// What an application passes to wk_open_door instead of a drop-file path.
struct wicketgeneric {
  char port[7];      // "COMn:", index 3 is the port digit, '0' is local
  int16_t min_left;  // minutes the caller has left
};

// ------------------------------------------------------ the user record
// The caller's PCBoard users-file record as the kit holds it. Texts are
// terminated; the 8- and 4-byte counters are kept exactly as stored.
struct pcbuserstype {
  char name[26];
  char city[25];
  char pwrd[13];
  char bphone[14];
  char phone[14];
  char last_date[7];  // YYMMDD
  char last_time[6];  // HH:MM
  char expert[2];
  char protocol[2];
  uint8_t packed_byte;
  char filedate[7];  // YYMMDD
  uint8_t security;
  int16_t total_calls;
  uint8_t page_length;
  int16_t uploads;
  int16_t downloads;
  uint8_t dload_bytes[8];
  char comment1[31];
  char comment2[31];
  int16_t time_used;
  char expire_date[7];  // YYMMDD
  uint8_t expire_level;
  uint8_t current_conf;
  uint8_t conferences[6];  // 5 bytes as stored, then a zero
  uint8_t expire_conf[6];
  uint8_t scan_conf[6];
  uint8_t dload_total[8];
  uint8_t upload_total[8];
  char delete_user[2];
  uint32_t last_msg_read;
  int32_t last_read[39];
  uint8_t space2[15];  // spare, never filled
};

// ------------------------------------------------------- caller identity
extern char wk_fullname[26];
extern char wk_firstname[16];
extern char wk_password[13];
extern char wk_security_level[6];  // decimal text, text drop files only
extern uint16_t wk_user_record;    // users-file record, from 1; 1 is the sysop
extern char wk_alias[26];          // the caller's alias (DOOR32.SYS)
extern char wk_language[5];
extern char wk_caller_bday[9];
extern int16_t wk_expert;
extern char wk_protocol[16];
extern uint8_t wk_name_in_use;
extern pcbuserstype wk_user;

// ------------------------------------------------------------ connection
extern int16_t wk_port;  // 1 = COM1, 0 = local
extern char wk_aport[2];
// DOOR32.SYS lines 1 and 2: how the host reaches the caller (WK_COMM_...)
// and the open handle of that connection it handed over (-1: none).
constexpr int16_t WK_COMM_LOCAL = 0;
constexpr int16_t WK_COMM_SERIAL = 1;
constexpr int16_t WK_COMM_TELNET = 2;
extern int16_t wk_comm_type;
extern int32_t wk_comm_handle;
extern char wk_baud_rate[6];  // connect speed or "Local"
extern char wk_bps_open[6];   // DTE speed
extern int16_t wk_parity;     // character code of the parity line's first character
extern int16_t wk_error_connection;
extern int16_t wk_local;
extern char wk_node[6];  // three spaces by default; wide enough for nodes above 999
extern char wk_netchat;
extern char wk_sysop_next;

// ------------------------------------------------------- time and limits
extern int16_t wk_min_left;  // minutes left at opening: base of all time-left arithmetic
extern char wk_min_remaining[6];
extern char wk_sec_remaining[6];
extern int16_t wk_time_on;  // logon time, minutes since midnight
extern int16_t wk_prev_used;
extern int16_t wk_time_limit;
extern char wk_time_logged[6];  // HH:MM
extern int16_t wk_time_added;
extern int16_t wk_time_credit;
extern int16_t wk_time_credit_old;
extern int16_t wk_dload_limit;  // kilobytes
extern char wk_event_time[6];   // HH:MM
extern int16_t wk_event_active;
extern int16_t wk_event_slide;
extern char wk_system_time_HHMMSS[9];
extern char wk_todays_date_MMDDYY[9];
extern char wk_door_start_HHMMSS[9];
extern char wk_door_opened[6];
extern char wk_last_called[6];
extern char wk_last_file_scan[9];

// ----------------------------------------------- caller terminal settings
extern int16_t wk_graphics;  // colour changes are sent only when set
extern int16_t wk_ANSI;      // cursor and screen sequences may be sent
extern int16_t wk_ansi_ng;   // ANSI without colour
extern int16_t wk_non_ibm;
extern uint8_t wk_page_length;  // 23 by default
extern int16_t wk_display;      // local screen shows the caller's output
extern int16_t wk_printer;
extern int16_t wk_pagebell;
extern int16_t wk_callalarm;
extern char wk_default_color[3];
extern char wk_monitor_type[6];
extern int16_t wk_record_lock;

// ----------------------------------- statistics and environment (as read)
extern char wk_upload_total[6];
extern char wk_dload_total[6];
extern char wk_daily_bytes[6];
extern char wk_daily_files[6];
extern char wk_max_files[5];
extern char wk_max_sec[6];
extern char wk_download_Kbytes[11];
extern char wk_upload_Kbytes[11];
extern char wk_high_msg[11];
extern char wk_total_doors[6];
extern char wk_msgs_left[6];
extern char* wk_conferences;  // allocated by the reader that sets it, or none
extern int16_t wk_current_conf;
extern uint8_t wk_conf_joined[5];
extern uint8_t wk_conf_scanned[5];
extern uint8_t wk_mem_msg[4];
extern char wk_BBSname[64];
extern char wk_sysop_name[26];
extern char wk_sysop_alias[16];
extern char wk_main_dir[82];
extern char wk_gen_dir[82];

// --------------------------------------------------- session bookkeeping
extern int wk_dropfile_handle;    // DOS handle; PCBOARD.SYS stays open until close
extern uint8_t* wk_dropfile_buf;  // the drop file as read
extern uint8_t* wk_pcbsysbuf;     // the same buffer when PCBOARD.SYS was read
extern uint16_t wk_dropfile_size;
extern int16_t wk_dropfile_lines;  // CR LF line ends in a text drop file
extern int wk_users_handle;        // the open PCBoard users file
extern uint8_t* wk_users_recbuf;   // the caller's raw 400-byte record
extern int16_t wk_user_changed;
// Set by the timer tick at any moment; each is one 16-bit store.
extern volatile int16_t wk_option;  // a WK_OPTION_ code (low byte used)
extern volatile int16_t wk_DUMP_USER;
extern int16_t wk_logoff_remote;  // 1: logoff text to the caller too; 0: local only
extern int16_t wk_logoff_color;   // colour number of the logoff text

// Puts every member above back to its program-start value and restores the
// message tables. For test harnesses that run several doors in one process;
// buffers the previous session owned are not released.
void wk_record_init(void);
