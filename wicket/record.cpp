// The door session record and the kit's message texts.
#include "wicket/record.h"

#include <cstring>

namespace {

#define WK_LOGOFF_TEXTS                                                    \
  "Returning to system, Please wait...      \r\n", "\r\n\aCARRIER LOST!!", \
      "\r\n\aAutomatic disconnect, Keyboard Timeout!",                     \
      "\r\n\aSysop has requested your return to the board...",             \
      "\r\n\a Returning to system, time Expired!",                         \
      "Thanks for calling ...                   \r\n",
#define WK_GEN_TEXTS                                                                               \
  "<Screen Display On>", "Warning, Time adjusted due to upcoming event!",                          \
      " Press (Enter) to continue: ", "Press (ESC) to end chat mode. Sysop chat active. ",         \
      "\r\nSysop chat ended. ", "Sysop has exited to DOS, please standby ...",                     \
      "Sysop has returned. Thanks for waiting. ", "(Enter=none)? ", "(Enter=yes) ", "(Enter=no) ", \
      " (Enter) or (Y)es, (N)o, (NS)nonstop? ", "More: ",

// Writable texts, so an application may change them in place. All of this is
// constant-initialised: the tables are valid before any constructor runs.
char logoff_text[WK_LOGOFF_MSG_COUNT][64] = {WK_LOGOFF_TEXTS};
char gen_text[WK_GEN_MSG_COUNT][64] = {WK_GEN_TEXTS};
char* logoff_table[WK_LOGOFF_MSG_COUNT] = {logoff_text[0], logoff_text[1], logoff_text[2],
                                           logoff_text[3], logoff_text[4], logoff_text[5]};
const char* gen_table[WK_GEN_MSG_COUNT] = {gen_text[0], gen_text[1], gen_text[2],  gen_text[3],
                                           gen_text[4], gen_text[5], gen_text[6],  gen_text[7],
                                           gen_text[8], gen_text[9], gen_text[10], gen_text[11]};
constexpr char kLogoffDefaults[WK_LOGOFF_MSG_COUNT][64] = {WK_LOGOFF_TEXTS};
constexpr char kGenDefaults[WK_GEN_MSG_COUNT][64] = {WK_GEN_TEXTS};

}  // namespace

char** wk_logoff_msgs = logoff_table;
const char** wk_gen_msgs = gen_table;
char wk_error_msg11[] = "ERROR: Unable to open file!\a\r\n";

int16_t wk_PCB;
int16_t wk_PCB12;
int16_t wk_GAP;
int16_t wk_WILDCAT;
int16_t wk_RBBS;
int16_t wk_GENERIC;
int16_t wk_DOOR32;
uint8_t wk_text_dropfile;
int16_t wk_NOSYSTEM;
int16_t wk_USERSFILE;
int16_t wk_FORCEOFFHOOK;
int16_t wk_etadpu_posys;
int16_t wk_NO_STATUS;
int16_t wk_NO_FKEYS;
char wk_fullname[26];
char wk_firstname[16];
char wk_password[13];
char wk_security_level[6];
uint16_t wk_user_record;
char wk_alias[26];
char wk_language[5];
char wk_caller_bday[9];
int16_t wk_expert;
char wk_protocol[16];
uint8_t wk_name_in_use;
pcbuserstype wk_user;
int16_t wk_port;
char wk_aport[2];
int16_t wk_comm_type;
int32_t wk_comm_handle = -1;
char wk_baud_rate[6];
char wk_bps_open[6];
int16_t wk_parity;
int16_t wk_error_connection;
int16_t wk_local;
char wk_node[6] = "   ";
char wk_netchat;
char wk_sysop_next;
int16_t wk_min_left;
char wk_min_remaining[6];
char wk_sec_remaining[6];
int16_t wk_time_on;
int16_t wk_prev_used;
int16_t wk_time_limit;
char wk_time_logged[6];
int16_t wk_time_added;
int16_t wk_time_credit;
int16_t wk_time_credit_old;
int16_t wk_dload_limit;
char wk_event_time[6];
int16_t wk_event_active;
int16_t wk_event_slide;
char wk_system_time_HHMMSS[9];
char wk_todays_date_MMDDYY[9];
char wk_door_start_HHMMSS[9];
char wk_door_opened[6];
char wk_last_called[6];
char wk_last_file_scan[9];
int16_t wk_graphics;
int16_t wk_ANSI;
int16_t wk_ansi_ng;
int16_t wk_non_ibm;
uint8_t wk_page_length = 23;
int16_t wk_display;
int16_t wk_printer;
int16_t wk_pagebell;
int16_t wk_callalarm;
char wk_default_color[3];
char wk_monitor_type[6];
int16_t wk_record_lock;
char wk_upload_total[6];
char wk_dload_total[6];
char wk_daily_bytes[6];
char wk_daily_files[6];
char wk_max_files[5];
char wk_max_sec[6];
char wk_download_Kbytes[11];
char wk_upload_Kbytes[11];
char wk_high_msg[11];
char wk_total_doors[6];
char wk_msgs_left[6];
char* wk_conferences;
int16_t wk_current_conf;
uint8_t wk_conf_joined[5];
uint8_t wk_conf_scanned[5];
uint8_t wk_mem_msg[4];
char wk_BBSname[64];
char wk_sysop_name[26];
char wk_sysop_alias[16];
char wk_main_dir[82];
char wk_gen_dir[82];
int wk_dropfile_handle;
uint8_t* wk_dropfile_buf;
uint8_t* wk_pcbsysbuf;
uint16_t wk_dropfile_size;
int16_t wk_dropfile_lines;
int wk_users_handle;
uint8_t* wk_users_recbuf;
int16_t wk_user_changed;
volatile int16_t wk_option;
volatile int16_t wk_DUMP_USER;
int16_t wk_logoff_remote = 1;
int16_t wk_logoff_color = 13;

void wk_record_init(void) {
  wk_PCB = 0;
  wk_PCB12 = 0;
  wk_GAP = 0;
  wk_WILDCAT = 0;
  wk_RBBS = 0;
  wk_GENERIC = 0;
  wk_DOOR32 = 0;
  wk_text_dropfile = 0;
  wk_NOSYSTEM = 0;
  wk_USERSFILE = 0;
  wk_FORCEOFFHOOK = 0;
  wk_etadpu_posys = 0;
  wk_NO_STATUS = 0;
  wk_NO_FKEYS = 0;
  std::memset(&wk_fullname, 0, sizeof wk_fullname);
  std::memset(&wk_firstname, 0, sizeof wk_firstname);
  std::memset(&wk_password, 0, sizeof wk_password);
  std::memset(&wk_security_level, 0, sizeof wk_security_level);
  wk_user_record = 0;
  std::memset(&wk_alias, 0, sizeof wk_alias);
  std::memset(&wk_language, 0, sizeof wk_language);
  std::memset(&wk_caller_bday, 0, sizeof wk_caller_bday);
  wk_expert = 0;
  std::memset(&wk_protocol, 0, sizeof wk_protocol);
  wk_name_in_use = 0;
  std::memset(&wk_user, 0, sizeof wk_user);
  wk_port = 0;
  std::memset(&wk_aport, 0, sizeof wk_aport);
  wk_comm_type = WK_COMM_LOCAL;
  wk_comm_handle = -1;
  std::memset(&wk_baud_rate, 0, sizeof wk_baud_rate);
  std::memset(&wk_bps_open, 0, sizeof wk_bps_open);
  wk_parity = 0;
  wk_error_connection = 0;
  wk_local = 0;
  std::memset(&wk_node, 0, sizeof wk_node);
  std::memcpy(wk_node, "   ", 4);
  wk_netchat = 0;
  wk_sysop_next = 0;
  wk_min_left = 0;
  std::memset(&wk_min_remaining, 0, sizeof wk_min_remaining);
  std::memset(&wk_sec_remaining, 0, sizeof wk_sec_remaining);
  wk_time_on = 0;
  wk_prev_used = 0;
  wk_time_limit = 0;
  std::memset(&wk_time_logged, 0, sizeof wk_time_logged);
  wk_time_added = 0;
  wk_time_credit = 0;
  wk_time_credit_old = 0;
  wk_dload_limit = 0;
  std::memset(&wk_event_time, 0, sizeof wk_event_time);
  wk_event_active = 0;
  wk_event_slide = 0;
  std::memset(&wk_system_time_HHMMSS, 0, sizeof wk_system_time_HHMMSS);
  std::memset(&wk_todays_date_MMDDYY, 0, sizeof wk_todays_date_MMDDYY);
  std::memset(&wk_door_start_HHMMSS, 0, sizeof wk_door_start_HHMMSS);
  std::memset(&wk_door_opened, 0, sizeof wk_door_opened);
  std::memset(&wk_last_called, 0, sizeof wk_last_called);
  std::memset(&wk_last_file_scan, 0, sizeof wk_last_file_scan);
  wk_graphics = 0;
  wk_ANSI = 0;
  wk_ansi_ng = 0;
  wk_non_ibm = 0;
  wk_page_length = 23;
  wk_display = 0;
  wk_printer = 0;
  wk_pagebell = 0;
  wk_callalarm = 0;
  std::memset(&wk_default_color, 0, sizeof wk_default_color);
  std::memset(&wk_monitor_type, 0, sizeof wk_monitor_type);
  wk_record_lock = 0;
  std::memset(&wk_upload_total, 0, sizeof wk_upload_total);
  std::memset(&wk_dload_total, 0, sizeof wk_dload_total);
  std::memset(&wk_daily_bytes, 0, sizeof wk_daily_bytes);
  std::memset(&wk_daily_files, 0, sizeof wk_daily_files);
  std::memset(&wk_max_files, 0, sizeof wk_max_files);
  std::memset(&wk_max_sec, 0, sizeof wk_max_sec);
  std::memset(&wk_download_Kbytes, 0, sizeof wk_download_Kbytes);
  std::memset(&wk_upload_Kbytes, 0, sizeof wk_upload_Kbytes);
  std::memset(&wk_high_msg, 0, sizeof wk_high_msg);
  std::memset(&wk_total_doors, 0, sizeof wk_total_doors);
  std::memset(&wk_msgs_left, 0, sizeof wk_msgs_left);
  wk_conferences = nullptr;
  wk_current_conf = 0;
  std::memset(&wk_conf_joined, 0, sizeof wk_conf_joined);
  std::memset(&wk_conf_scanned, 0, sizeof wk_conf_scanned);
  std::memset(&wk_mem_msg, 0, sizeof wk_mem_msg);
  std::memset(&wk_BBSname, 0, sizeof wk_BBSname);
  std::memset(&wk_sysop_name, 0, sizeof wk_sysop_name);
  std::memset(&wk_sysop_alias, 0, sizeof wk_sysop_alias);
  std::memset(&wk_main_dir, 0, sizeof wk_main_dir);
  std::memset(&wk_gen_dir, 0, sizeof wk_gen_dir);
  wk_dropfile_handle = 0;
  wk_dropfile_buf = nullptr;
  wk_pcbsysbuf = nullptr;
  wk_dropfile_size = 0;
  wk_dropfile_lines = 0;
  wk_users_handle = 0;
  wk_users_recbuf = nullptr;
  wk_user_changed = 0;
  wk_option = 0;
  wk_DUMP_USER = 0;
  wk_logoff_remote = 1;
  wk_logoff_color = 13;
  std::memcpy(logoff_text, kLogoffDefaults, sizeof logoff_text);
  std::memcpy(gen_text, kGenDefaults, sizeof gen_text);
  wk_logoff_msgs = logoff_table;
  wk_gen_msgs = gen_table;
  std::strcpy(wk_error_msg11, "ERROR: Unable to open file!\a\r\n");
}
