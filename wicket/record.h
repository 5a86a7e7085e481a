// The door session record: everything the kit knows about the running door
// session, in one struct whose members carry their program-start values.
// Each member is reachable by its wk_ name as a process-wide variable
// (wk_fullname is wk_session.fullname), so an application and the kit read
// and write them as plain variables.
//
// Texts are NUL-terminated with a fixed capacity: "text N" is char[N + 1].
// Flags are 16-bit words holding 0 or 1 unless noted as 8-bit. Closing the
// door resets nothing; wk_kit_reset (wicket/wicket.h) puts the whole kit
// back to its program-start state.
//
// Members that belong to the terminal (wk_scan_code, wk_key_source,
// wk_chatmode, wk_par, wk_cmdline, wk_linenum, wk_DOTS, wk_silent) and to the
// serial link (wk_uart_base, wk_irq, wk_FOSSIL, wk_Digiboard,
// wk_carrier_lost, wk_cts_low, wk_kybd_timeout, wk_status_due) are in those
// subsystems' state.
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

// ------------------------------------------------------------ connection
// DOOR32.SYS line 1: how the host reaches the caller.
constexpr int16_t WK_COMM_LOCAL = 0;
constexpr int16_t WK_COMM_SERIAL = 1;
constexpr int16_t WK_COMM_TELNET = 2;

// ------------------------------------------------------------ the record
struct wk_session_record {
  // --------------------------------------------- drop-file kind, switches
  int16_t PCB = 0;            // the binary PCBOARD.SYS was read
  int16_t PCB12 = 0;          // ... in the PCBoard 12 layout
  int16_t GAP = 0;            // DOOR.SYS
  int16_t WILDCAT = 0;        // CALLINFO.BBS
  int16_t RBBS = 0;           // DORINFOn.DEF
  int16_t GENERIC = 0;        // GENERIC.SYS (and while reading the no-file record)
  int16_t DOOR32 = 0;         // DOOR32.SYS
  uint8_t text_dropfile = 0;  // opened from a text drop file or the no-file record
  int16_t NOSYSTEM = 0;       // no drop file: wk_open_door gets a wicketgeneric
  int16_t USERSFILE = 0;      // read the caller's record from the users file
  int16_t FORCEOFFHOOK = 0;   // take the modem off hook at close after a carrier loss
  int16_t etadpu_posys = 0;   // 0: users-file record 1 is shown as "SYSOP"
  int16_t NO_STATUS = 0;      // no status line
  int16_t NO_FKEYS = 0;       // no sysop function keys

  // ------------------------------------------------------- caller identity
  char fullname[26] = {};
  char firstname[16] = {};
  char password[13] = {};
  char security_level[6] = {};  // decimal text, text drop files only
  uint16_t user_record = 0;     // users-file record, from 1; 1 is the sysop
  char alias[26] = {};          // the caller's alias (DOOR32.SYS)
  char language[5] = {};
  char caller_bday[9] = {};
  int16_t expert = 0;
  char protocol[16] = {};
  uint8_t name_in_use = 0;
  pcbuserstype user = {};

  // ------------------------------------------------------------ connection
  int16_t port = 0;  // 1 = COM1, 0 = local
  char aport[2] = {};
  // DOOR32.SYS lines 1 and 2: how the host reaches the caller (WK_COMM_...)
  // and the open handle of that connection it handed over (-1: none).
  int16_t comm_type = WK_COMM_LOCAL;
  int32_t comm_handle = -1;
  // Speeds are kept whole as the host wrote them (115200, 38400000): text 10.
  char baud_rate[11] = {};  // connect speed or "Local"
  char bps_open[11] = {};   // DTE speed
  int16_t parity = 0;      // character code of the parity line's first character
  int16_t error_connection = 0;
  int16_t local = 0;
  char node[6] = "   ";  // three spaces by default; wide enough for nodes above 999
  char netchat = 0;
  char sysop_next = 0;

  // ------------------------------------------------------- time and limits
  int16_t min_left = 0;  // minutes left at opening: base of all time-left arithmetic
  char min_remaining[6] = {};
  char sec_remaining[6] = {};
  int16_t time_on = 0;  // logon time, minutes since midnight
  int16_t prev_used = 0;
  int16_t time_limit = 0;
  char time_logged[6] = {};  // HH:MM
  int16_t time_added = 0;
  int16_t time_credit = 0;
  int16_t time_credit_old = 0;
  int16_t dload_limit = 0;  // kilobytes
  char event_time[6] = {};  // HH:MM
  int16_t event_active = 0;
  int16_t event_slide = 0;
  char system_time_HHMMSS[9] = {};
  char todays_date_MMDDYY[9] = {};
  char door_start_HHMMSS[9] = {};
  char door_opened[6] = {};
  char last_called[6] = {};
  char last_file_scan[9] = {};

  // ----------------------------------------------- caller terminal settings
  int16_t graphics = 0;  // colour changes are sent only when set
  int16_t ANSI = 0;      // cursor and screen sequences may be sent
  int16_t ansi_ng = 0;   // ANSI without colour
  int16_t non_ibm = 0;
  uint8_t page_length = 23;  // 23 by default
  int16_t display = 0;       // local screen shows the caller's output
  int16_t printer = 0;
  int16_t pagebell = 0;
  int16_t callalarm = 0;
  char default_color[3] = {};
  char monitor_type[6] = {};
  int16_t record_lock = 0;

  // ----------------------------------- statistics and environment (as read)
  char upload_total[6] = {};
  char dload_total[6] = {};
  char daily_bytes[6] = {};
  char daily_files[6] = {};
  char max_files[5] = {};
  char max_sec[6] = {};
  char download_Kbytes[11] = {};
  char upload_Kbytes[11] = {};
  char high_msg[11] = {};
  char total_doors[6] = {};
  char msgs_left[6] = {};
  char* conferences = nullptr;  // allocated by the reader that sets it, or none
  int16_t current_conf = 0;
  uint8_t conf_joined[5] = {};
  uint8_t conf_scanned[5] = {};
  uint8_t mem_msg[4] = {};
  char BBSname[64] = {};
  char sysop_name[26] = {};
  char sysop_alias[16] = {};
  char main_dir[82] = {};
  char gen_dir[82] = {};

  // --------------------------------------------------- session bookkeeping
  int dropfile_handle = 0;          // DOS handle; PCBOARD.SYS stays open until close
  uint8_t* dropfile_buf = nullptr;  // the drop file as read
  uint8_t* pcbsysbuf = nullptr;     // the same buffer when PCBOARD.SYS was read
  uint16_t dropfile_size = 0;
  int16_t dropfile_lines = 0;       // CR LF line ends in a text drop file
  int users_handle = 0;             // the open PCBoard users file
  uint8_t* users_recbuf = nullptr;  // the caller's raw 400-byte record
  int16_t user_changed = 0;
  // Set by the timer tick at any moment; each is one 16-bit store.
  volatile int16_t option = 0;  // a WK_OPTION_ code (low byte used)
  volatile int16_t DUMP_USER = 0;
  int16_t logoff_remote = 1;  // 1: logoff text to the caller too; 0: local only
  int16_t logoff_color = 13;  // colour number of the logoff text

  // The kit's own: which files opening left open for the write-back, and
  // where opening and closing are (wicket/session/session.h).
  uint8_t read_only = 0;
  uint8_t dropfile_open = 0;
  uint8_t users_open = 0;
  uint8_t door_is_open = 0;
  uint8_t door_closing = 0;
  int16_t dropfile_lines_taken = 0;
  // Why the drop file's contents are not valid: where, which field, what.
  char dropfile_fault[120] = {};

  // ------------------------------------------------------ message tables
  // The logoff texts are writable in place (an application may empty one by
  // storing a terminator in its first character); the table itself can be
  // replaced by pointing wk_logoff_msgs at one of the application's own.
  char logoff_texts[WK_LOGOFF_MSG_COUNT][64] = {
      "Returning to system, Please wait...      \r\n",
      "\r\n\aCARRIER LOST!!",
      "\r\n\aAutomatic disconnect, Keyboard Timeout!",
      "\r\n\aSysop has requested your return to the board...",
      "\r\n\a Returning to system, time Expired!",
      "Thanks for calling ...                   \r\n",
  };
  char* logoff_table[WK_LOGOFF_MSG_COUNT] = {logoff_texts[0], logoff_texts[1], logoff_texts[2],
                                             logoff_texts[3], logoff_texts[4], logoff_texts[5]};
  char** logoff_msgs = logoff_table;
  // Every use reads through the table, so an application may replace single
  // entries or point wk_gen_msgs at a table of its own with the same entries.
  char gen_texts[WK_GEN_MSG_COUNT][64] = {
      "<Screen Display On>",
      "Warning, Time adjusted due to upcoming event!",
      " Press (Enter) to continue: ",
      "Press (ESC) to end chat mode. Sysop chat active. ",
      "\r\nSysop chat ended. ",
      "Sysop has exited to DOS, please standby ...",
      "Sysop has returned. Thanks for waiting. ",
      "(Enter=none)? ",
      "(Enter=yes) ",
      "(Enter=no) ",
      " (Enter) or (Y)es, (N)o, (NS)nonstop? ",
      "More: ",
  };
  const char* gen_table[WK_GEN_MSG_COUNT] = {
      gen_texts[0], gen_texts[1], gen_texts[2], gen_texts[3], gen_texts[4],  gen_texts[5],
      gen_texts[6], gen_texts[7], gen_texts[8], gen_texts[9], gen_texts[10], gen_texts[11]};
  const char** gen_msgs = gen_table;
  char error_msg11[31] = "ERROR: Unable to open file!\a\r\n";  // the file-display error

  // The tables point into the record itself: it is never copied, only put
  // back in place (wk_kit_reset).
  wk_session_record() = default;
  wk_session_record(const wk_session_record&) = delete;
  wk_session_record& operator=(const wk_session_record&) = delete;
};

extern wk_session_record wk_session;

// ------------------------------------------------------- the wk_ names
inline constexpr auto& wk_logoff_msgs = wk_session.logoff_msgs;
inline constexpr auto& wk_gen_msgs = wk_session.gen_msgs;
inline constexpr auto& wk_error_msg11 = wk_session.error_msg11;

inline constexpr auto& wk_PCB = wk_session.PCB;
inline constexpr auto& wk_PCB12 = wk_session.PCB12;
inline constexpr auto& wk_GAP = wk_session.GAP;
inline constexpr auto& wk_WILDCAT = wk_session.WILDCAT;
inline constexpr auto& wk_RBBS = wk_session.RBBS;
inline constexpr auto& wk_GENERIC = wk_session.GENERIC;
inline constexpr auto& wk_DOOR32 = wk_session.DOOR32;
inline constexpr auto& wk_text_dropfile = wk_session.text_dropfile;
inline constexpr auto& wk_NOSYSTEM = wk_session.NOSYSTEM;
inline constexpr auto& wk_USERSFILE = wk_session.USERSFILE;
inline constexpr auto& wk_FORCEOFFHOOK = wk_session.FORCEOFFHOOK;
inline constexpr auto& wk_etadpu_posys = wk_session.etadpu_posys;
inline constexpr auto& wk_NO_STATUS = wk_session.NO_STATUS;
inline constexpr auto& wk_NO_FKEYS = wk_session.NO_FKEYS;

// ------------------------------------------------------- caller identity
inline constexpr auto& wk_fullname = wk_session.fullname;
inline constexpr auto& wk_firstname = wk_session.firstname;
inline constexpr auto& wk_password = wk_session.password;
inline constexpr auto& wk_security_level = wk_session.security_level;
inline constexpr auto& wk_user_record = wk_session.user_record;
inline constexpr auto& wk_alias = wk_session.alias;
inline constexpr auto& wk_language = wk_session.language;
inline constexpr auto& wk_caller_bday = wk_session.caller_bday;
inline constexpr auto& wk_expert = wk_session.expert;
inline constexpr auto& wk_protocol = wk_session.protocol;
inline constexpr auto& wk_name_in_use = wk_session.name_in_use;
inline constexpr auto& wk_user = wk_session.user;

// ------------------------------------------------------------ connection
inline constexpr auto& wk_port = wk_session.port;
inline constexpr auto& wk_aport = wk_session.aport;
inline constexpr auto& wk_comm_type = wk_session.comm_type;
inline constexpr auto& wk_comm_handle = wk_session.comm_handle;
inline constexpr auto& wk_baud_rate = wk_session.baud_rate;
inline constexpr auto& wk_bps_open = wk_session.bps_open;
inline constexpr auto& wk_parity = wk_session.parity;
inline constexpr auto& wk_error_connection = wk_session.error_connection;
inline constexpr auto& wk_local = wk_session.local;
inline constexpr auto& wk_node = wk_session.node;
inline constexpr auto& wk_netchat = wk_session.netchat;
inline constexpr auto& wk_sysop_next = wk_session.sysop_next;

// ------------------------------------------------------- time and limits
inline constexpr auto& wk_min_left = wk_session.min_left;
inline constexpr auto& wk_min_remaining = wk_session.min_remaining;
inline constexpr auto& wk_sec_remaining = wk_session.sec_remaining;
inline constexpr auto& wk_time_on = wk_session.time_on;
inline constexpr auto& wk_prev_used = wk_session.prev_used;
inline constexpr auto& wk_time_limit = wk_session.time_limit;
inline constexpr auto& wk_time_logged = wk_session.time_logged;
inline constexpr auto& wk_time_added = wk_session.time_added;
inline constexpr auto& wk_time_credit = wk_session.time_credit;
inline constexpr auto& wk_time_credit_old = wk_session.time_credit_old;
inline constexpr auto& wk_dload_limit = wk_session.dload_limit;
inline constexpr auto& wk_event_time = wk_session.event_time;
inline constexpr auto& wk_event_active = wk_session.event_active;
inline constexpr auto& wk_event_slide = wk_session.event_slide;
inline constexpr auto& wk_system_time_HHMMSS = wk_session.system_time_HHMMSS;
inline constexpr auto& wk_todays_date_MMDDYY = wk_session.todays_date_MMDDYY;
inline constexpr auto& wk_door_start_HHMMSS = wk_session.door_start_HHMMSS;
inline constexpr auto& wk_door_opened = wk_session.door_opened;
inline constexpr auto& wk_last_called = wk_session.last_called;
inline constexpr auto& wk_last_file_scan = wk_session.last_file_scan;

// ----------------------------------------------- caller terminal settings
inline constexpr auto& wk_graphics = wk_session.graphics;
inline constexpr auto& wk_ANSI = wk_session.ANSI;
inline constexpr auto& wk_ansi_ng = wk_session.ansi_ng;
inline constexpr auto& wk_non_ibm = wk_session.non_ibm;
inline constexpr auto& wk_page_length = wk_session.page_length;
inline constexpr auto& wk_display = wk_session.display;
inline constexpr auto& wk_printer = wk_session.printer;
inline constexpr auto& wk_pagebell = wk_session.pagebell;
inline constexpr auto& wk_callalarm = wk_session.callalarm;
inline constexpr auto& wk_default_color = wk_session.default_color;
inline constexpr auto& wk_monitor_type = wk_session.monitor_type;
inline constexpr auto& wk_record_lock = wk_session.record_lock;

// ----------------------------------- statistics and environment (as read)
inline constexpr auto& wk_upload_total = wk_session.upload_total;
inline constexpr auto& wk_dload_total = wk_session.dload_total;
inline constexpr auto& wk_daily_bytes = wk_session.daily_bytes;
inline constexpr auto& wk_daily_files = wk_session.daily_files;
inline constexpr auto& wk_max_files = wk_session.max_files;
inline constexpr auto& wk_max_sec = wk_session.max_sec;
inline constexpr auto& wk_download_Kbytes = wk_session.download_Kbytes;
inline constexpr auto& wk_upload_Kbytes = wk_session.upload_Kbytes;
inline constexpr auto& wk_high_msg = wk_session.high_msg;
inline constexpr auto& wk_total_doors = wk_session.total_doors;
inline constexpr auto& wk_msgs_left = wk_session.msgs_left;
inline constexpr auto& wk_conferences = wk_session.conferences;
inline constexpr auto& wk_current_conf = wk_session.current_conf;
inline constexpr auto& wk_conf_joined = wk_session.conf_joined;
inline constexpr auto& wk_conf_scanned = wk_session.conf_scanned;
inline constexpr auto& wk_mem_msg = wk_session.mem_msg;
inline constexpr auto& wk_BBSname = wk_session.BBSname;
inline constexpr auto& wk_sysop_name = wk_session.sysop_name;
inline constexpr auto& wk_sysop_alias = wk_session.sysop_alias;
inline constexpr auto& wk_main_dir = wk_session.main_dir;
inline constexpr auto& wk_gen_dir = wk_session.gen_dir;

// --------------------------------------------------- session bookkeeping
inline constexpr auto& wk_dropfile_handle = wk_session.dropfile_handle;
inline constexpr auto& wk_dropfile_buf = wk_session.dropfile_buf;
inline constexpr auto& wk_pcbsysbuf = wk_session.pcbsysbuf;
inline constexpr auto& wk_dropfile_size = wk_session.dropfile_size;
inline constexpr auto& wk_dropfile_lines = wk_session.dropfile_lines;
inline constexpr auto& wk_users_handle = wk_session.users_handle;
inline constexpr auto& wk_users_recbuf = wk_session.users_recbuf;
inline constexpr auto& wk_user_changed = wk_session.user_changed;
inline constexpr auto& wk_option = wk_session.option;
inline constexpr auto& wk_DUMP_USER = wk_session.DUMP_USER;
inline constexpr auto& wk_logoff_remote = wk_session.logoff_remote;
inline constexpr auto& wk_logoff_color = wk_session.logoff_color;
