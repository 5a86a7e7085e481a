// The sysop's status bar on rows 24 and 25: the user line, the help line
// for the sysop keys, the port-status window and the sysop-next flag. It is
// written to the local screen only, cell by cell through the BIOS.
#include <cstdio>
#include <cstring>

#include "wicket/wicket.h"

// Stands in for an application that names itself nowhere.
__attribute__((weak)) char progname[WK_PROGNAME_SIZE] = "";

namespace {

constexpr int kRowWidth = WK_SCREEN_COLUMNS;
constexpr int16_t kTopRow = WK_STATUS_TOP_ROW;
constexpr int16_t kBottomRow = WK_STATUS_BOTTOM_ROW;

// Where the texts of the bar go, by row and column.
struct Place {
  int16_t row, col;
};
// The user line.
constexpr int kClockColumn = 69;    // HH:MM in columns 69 to 73
constexpr int kHelpColumn = 46;     // "ALT-H=Help" in columns 46 to 55
constexpr int kNameEndColumn = 79;  // progname ends here
constexpr Place kSysopFlag = {kTopRow, 74};
// The help line's second row.
constexpr Place kHelpKeys = {kBottomRow, 3};
// The port-status window; its first text follows the node field.
constexpr Place kErrCorr = {kTopRow, 20};
constexpr Place kCarrier = {kBottomRow, 3};
constexpr Place kUart = {kBottomRow, 20};
constexpr Place kCtsDcd = {kTopRow, 50};
constexpr Place kDsrDtr = {kBottomRow, 50};
constexpr Place kTqueueFull = {kTopRow, 67};
constexpr Place kFlow = {kBottomRow, 67};

constexpr char kSysopLetters[2] = {'N', 'X'};

// The composed rows (80 and 79 characters).
char row_top[kRowWidth + 1];
char row_bottom[kRowWidth + 1];

void append(char* row, const char* text) {
  size_t used = strlen(row);
  size_t room = size_t(kRowWidth) - used;
  strncat(row, text, room);
}

// Pads with spaces until the row holds `length` characters (never cuts).
void pad_to(char* row, int length) {
  int used = int(strlen(row));
  if (used >= length) return;
  memset(row + used, ' ', size_t(length - used));
  row[length] = 0;
}

void cut_to(char* row, int length) {
  if (int(strlen(row)) > length) row[length] = 0;
}

void write_at(Place place, const char* text, uint8_t attr) {
  wk_set_r_c(place.row, place.col);
  wk_set_attr(attr);
  wk_local_puts(text);
}

uint8_t node_attr() { return (wk_PCB12 || wk_GENERIC) ? WK_ATTR_BAR : WK_ATTR_NODE; }

// Width of the node field at the start of row 24 (the node and a space).
int node_field_width() { return wk_node[0] ? int(strlen(wk_node)) + 1 : 0; }

void draw_node_field() {
  wk_set_r_c(kTopRow, 1);
  wk_set_attr(node_attr());
  if (wk_node[0]) {
    wk_local_puts(wk_node);
    wk_local_puts(" ");
  }
  wk_set_attr(WK_ATTR_BAR);
}

bool shows_sysop_flag() { return wk_display == 1 && wk_text_dropfile == 0; }

// The flag's byte in the PCBOARD.SYS image; a file cut short may end before it.
constexpr uint16_t kSysopFlagOffset = wk_field(wk_pcbsys::sysop_next).at;
bool image_holds_sysop_flag() { return wk_dropfile_buf && kSysopFlagOffset < wk_dropfile_size; }

uint8_t stored_sysop_flag() {
  return image_holds_sysop_flag() ? wk_dropfile_buf[kSysopFlagOffset] : uint8_t(wk_sysop_next);
}

void draw_sysop_flag(uint8_t letter) {
  char text[2] = {' ', 0};
  bool shown = letter != 0 && letter != ' ';
  if (shown) text[0] = char(letter);
  wk_set_r_c(kSysopFlag.row, kSysopFlag.col);
  wk_set_attr(shown ? WK_ATTR_FLAG : WK_ATTR_BAR);
  wk_local_putc(text[0]);
}

// Reads the flag's character back from the screen.
uint8_t screen_sysop_flag() {
  wk_set_r_c(kSysopFlag.row, kSysopFlag.col);
  pc::Regs r{};
  r.h.ah = 0x08;
  pc::Regs o{};
  pc::int86(0x10, &r, &o);
  return o.h.al;
}

void update_sysop_flag() {
  if (!shows_sysop_flag() || wk_sysop_request < 0 || wk_sysop_request > 1) return;
  uint8_t wanted = uint8_t(kSysopLetters[wk_sysop_request]);
  uint8_t letter = screen_sysop_flag() == wanted ? uint8_t(' ') : wanted;
  if (image_holds_sysop_flag()) wk_dropfile_buf[kSysopFlagOffset] = letter;
  draw_sysop_flag(letter);
}

bool shows_security() { return !(wk_GENERIC || wk_PCB12 || (wk_PCB == 1 && wk_USERSFILE == 0)); }

void draw_user_line() {
  wk_get_time_text(wk_system_time_HHMMSS);

  row_top[0] = 0;
  if (!wk_GENERIC) {
    append(row_top, "(");
    append(row_top, wk_baud_rate);
    append(row_top, (wk_error_connection && wk_local == 0) ? "E) " : ") ");
  }
  append(row_top, (wk_user_record == 1 && wk_etadpu_posys == 0) ? "SYSOP" : wk_fullname);
  if (wk_user.city[0]) {
    append(row_top, " - ");
    append(row_top, wk_user.city);
  }
  int text_width = kClockColumn - 1 - node_field_width();
  cut_to(row_top, text_width);  // keeps the clock in its columns
  pad_to(row_top, text_width);
  char clock[6];
  memcpy(clock, wk_system_time_HHMMSS, 5);
  clock[5] = 0;
  append(row_top, clock);
  append(row_top, " ");
  append(row_top, wk_time_logged);
  append(row_top, " ");
  // Ends exactly on the last column, so the last cell moves the cursor to
  // the bar's second row.
  cut_to(row_top, kRowWidth - node_field_width());
  pad_to(row_top, kRowWidth - node_field_width());

  row_bottom[0] = 0;
  append(row_bottom, wk_todays_date_MMDDYY);
  if (shows_security()) {
    append(row_bottom, "  Sec=");
    if (wk_WILDCAT || wk_GAP || wk_RBBS) {
      append(row_bottom, wk_security_level);
    } else {
      char level[4];
      snprintf(level, sizeof level, "%u", unsigned(wk_user.security));
      append(row_bottom, level);
    }
  }
  append(row_bottom, "          ");
  if (!(wk_WILDCAT == 1 || wk_GAP == 1 || wk_RBBS == 1)) {
    if (wk_callalarm) append(row_bottom, "(A)");
    if (wk_pagebell) append(row_bottom, "(B)");
    if (wk_printer) append(row_bottom, "(P)");
  }
  cut_to(row_bottom, kHelpColumn - 1);
  pad_to(row_bottom, kHelpColumn - 1);
  append(row_bottom, "ALT-H=Help");
  int name_length = int(strnlen(progname, WK_PROGNAME_SIZE - 1));
  int name_column = kNameEndColumn - name_length + 1;
  pad_to(row_bottom, name_column - 1);
  strncat(row_bottom, progname, size_t(name_length));
  cut_to(row_bottom, kNameEndColumn);

  wk_set_attr(WK_ATTR_BAR);
  wk_local_puts(row_top);  // the cursor is behind the node field
  wk_set_r_c(kBottomRow, 1);
  wk_local_puts(row_bottom);
  if (shows_sysop_flag()) draw_sysop_flag(stored_sysop_flag());
}

void draw_help_line() {
  wk_local_puts(" Alt ->  N=Next X=DOS H=Com port status");
  write_at(kHelpKeys, " F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat",
           WK_ATTR_BAR);
}

// " CTS:   DCD:  " with the two digits in its 7th and 14th characters.
void draw_line_pair(Place place, const char* name1, int16_t state1, const char* name2,
                    int16_t state2) {
  char text[15];
  snprintf(text, sizeof text, " %s:   %s:  ", name1, name2);
  text[6] = state1 ? '1' : '0';
  text[13] = state2 ? '1' : '0';
  write_at(place, text, WK_ATTR_BAR);
}

// A speed is shown whole (115200, 38400000): one longer than its place
// moves the text after it right instead of being covered by it.
Place after(Place next, int16_t text_start, const char* text) {
  int16_t end = int16_t(text_start + int16_t(strlen(text)));
  if (end > next.col) next.col = end;
  return next;
}

void draw_port_status() {
  wk_modem_status();
  char text[kRowWidth + 1];
  snprintf(text, sizeof text, " DTE Baud: %s", wk_bps_open);
  wk_local_puts(text);
  Place err_corr = after(kErrCorr, int16_t(1 + node_field_width()), text);
  snprintf(text, sizeof text, " ErrCorr: %s", wk_error_connection ? "Yes" : "No");
  write_at(err_corr, text, WK_ATTR_BAR);
  snprintf(text, sizeof text, " Carrier : %s", wk_baud_rate);
  write_at(kCarrier, text, WK_ATTR_BAR);
  Place uart = after(kUart, kCarrier.col, text);
  const char* uart_name = wk_baud_rate[0] == 'L' ? "N/A"
                          : wk_tx_burst == 15    ? "16550A FIFO enabled"
                                                 : "8250/16450";
  snprintf(text, sizeof text, " Uart   : %s", uart_name);
  write_at(uart, text, WK_ATTR_BAR);
  draw_line_pair(kCtsDcd, "CTS", wk_cts_low == 0, "DCD", wk_dcd);
  draw_line_pair(kDsrDtr, "DSR", wk_dsr, "DTR", wk_dtr);
  if (wk_xoff_hold) write_at(kFlow, "FLOW", WK_ATTR_FLAG);
  if (uint8_t(wk_tx_overflow)) write_at(kTqueueFull, "TQUEUE FULL", WK_ATTR_FLAG);
}

void draw_blank_bar() {
  char spaces[kRowWidth + 1];
  memset(spaces, ' ', kRowWidth);
  spaces[kRowWidth] = 0;
  write_at({kTopRow, 1}, spaces, WK_ATTR_BAR);  // the last cell moves the cursor down
  spaces[kRowWidth - 1] = 0;
  write_at({kBottomRow, 1}, spaces, WK_ATTR_BAR);
  // The screen's last cell is written in place: advancing would scroll.
  pc::Regs r{};
  r.h.ah = 0x09;
  r.h.al = ' ';
  r.h.bl = WK_ATTR_BAR;
  r.x.cx = 1;
  pc::Regs o{};
  pc::int86(0x10, &r, &o);
}

}  // namespace

void wk_status_draw() {
  if (wk_NO_STATUS == 1) return;
  wk_cursor_rec saved;
  wk_save_cursor(&saved);
  wk_status_busy = 1;
  wk_unprotect_status();
  if (wk_status_mode != WK_STATUS_BLANK) draw_node_field();
  switch (wk_status_mode) {
    case WK_STATUS_HELP:
      draw_help_line();
      break;
    case WK_STATUS_PORT:
      draw_port_status();
      break;
    case WK_STATUS_SYSOP_FLAG:
      wk_status_mode = WK_STATUS_USER;
      update_sysop_flag();
      break;
    case WK_STATUS_BLANK:
      draw_blank_bar();
      break;
    default:
      wk_status_mode = WK_STATUS_USER;
      draw_user_line();
      break;
  }
  wk_protect_status();
  wk_restore_cursor(&saved);
  // Done: a direct call must not leave the bar marked busy, or no redraw
  // would ever come and the local writer would keep wrapping to row 25.
  wk_status_busy = 0;
}

void wk_status_refresh() {
  if (wk_NO_STATUS != 1 && !wk_status_busy && wk_display == 1) {
    wk_status_mode = WK_STATUS_USER;
    wk_status_draw();
  }
  wk_status_due = 0;
}

void wk_status_clear() {
  if (wk_NO_STATUS == 1 || wk_display != 1 || wk_status_busy) return;
  int16_t mode = wk_status_mode;
  wk_status_mode = WK_STATUS_BLANK;
  wk_status_draw();
  wk_status_mode = mode;
  wk_status_due = 0;
}

void wk_status_next() {
  if (wk_status_busy || wk_display != 1) return;
  wk_status_clear();
  wk_status_mode = int16_t(wk_status_mode + 1);
  wk_status_draw();
}

void wk_sysop_flag(int16_t which) {
  wk_sysop_request = which;
  if (wk_status_busy || wk_display != 1) return;
  wk_status_mode = WK_STATUS_SYSOP_FLAG;
  wk_status_draw();
}
