// The door printf, byte counts with separators, and the statistics screen.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "quotix/counters.h"
#include "quotix/ratio.h"
#include "quotix/screen.h"
#include "wicket/wicket.h"

screen_ops screen = {wk_clear_screen, wk_color, wk_s_puts};

void s_printf(const char* s_format, ...) {
  char buf[82];
  va_list ap;
  va_start(ap, s_format);
  std::vsnprintf(buf, sizeof buf, s_format, ap);
  va_end(ap);
  screen.puts(buf);
}

namespace {

// A group after the first, always three digits wide.
void group(int32_t value) {
  if (value < 10) {
    s_printf("00%d", static_cast<int>(value));
  } else if (value < 100) {
    s_printf("0%d", static_cast<int>(value));
  } else {
    s_printf("%d", static_cast<int>(value));
  }
}

}  // namespace

void byte_type(int32_t value) {
  if (value >= 1000000) {
    s_printf("%d,", static_cast<int>(value / 1000000));
    group(value % 1000000 / 1000);
    s_printf(",");
    group(value % 1000);
  } else if (value >= 1000) {
    s_printf("%d,", static_cast<int>(value / 1000));
    group(value % 1000);
  } else {
    s_printf("%ld", static_cast<long>(value));
  }
}

namespace {

// Code page 437 frame pieces.
constexpr char kDoubleTopLeft = '\xC9', kDoubleHorizontal = '\xCD', kDoubleTopRight = '\xBB',
               kDoubleVertical = '\xBA', kDoubleBottomLeft = '\xC8', kDoubleBottomRight = '\xBC';
constexpr char kSingleTopLeft = '\xDA', kSingleHorizontal = '\xC4', kSingleTopRight = '\xBF',
               kSingleVertical = '\xB3', kSingleBottomLeft = '\xC0', kSingleBottomRight = '\xD9';
constexpr int kFrameInside = 74;

enum : int16_t {
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

void put(const std::string& text) { screen.puts(text.c_str()); }

std::string rule(char left, char line, char right) {
  std::string text(kFrameInside + 2, line);
  text.front() = left;
  text.back() = right;
  return text;
}

void within_or_exceeded(bool exceeded) {
  if (exceeded) {
    screen.color(kLightRed);
    put("(Exceed Limit)\r\n\n");
  } else {
    screen.color(kWhite);
    put("(Within Limit)\r\n\n");
  }
}

}  // namespace

void show_stats(const counters& c, const ratio_rec& r, const verdict& v) {
  screen.clear();
  screen.color(kYellow);
  put("Tallyward  1.4   18-03-93\r\n");

  // The level and its ratios in a double frame.
  screen.color(kLightCyan);
  put("\r\n " + rule(kDoubleTopLeft, kDoubleHorizontal, kDoubleTopRight));
  put(std::string("\r\n ") + kDoubleVertical + " ");
  screen.color(kLightGreen);
  put("Security Level: ");
  screen.color(kWhite);
  s_printf("%-3d", c.level);
  screen.color(kLightGreen);
  put("        File Ratio: ");
  screen.color(kWhite);
  if (r.f_ratio == 0) {
    put("Nil ");
  } else {
    s_printf("1:%-1d", r.f_ratio);
  }
  screen.color(kLightGreen);
  put("      Byte Ratio: ");
  screen.color(kWhite);
  if (r.b_ratio == 0) {
    put("Nil ");
  } else {
    s_printf("1:%-3d", r.b_ratio);
  }
  screen.color(kLightCyan);
  put(std::string(8, ' ') + kDoubleVertical);
  put("\r\n " + rule(kDoubleBottomLeft, kDoubleHorizontal, kDoubleBottomRight) + "\r\n\r\n");

  // Files.
  screen.color(kLightGreen);
  put(" Number of Files Uploaded: ");
  screen.color(kLightMagenta);
  s_printf("%d\r\n", c.upload);
  screen.color(kLightGreen);
  put(" Number of Files Downloaded: ");
  screen.color(kLightMagenta);
  s_printf("%d\r\n", c.dnload);
  screen.color(kLightGreen);
  put(" Files available for Downloading: ");
  screen.color(kLightMagenta);
  if (r.f_ratio == 0) {
    put("Unlimited ");
  } else {
    s_printf("%d ", v.f_left);
  }
  within_or_exceeded(v.overlimit_f && r.f_ratio != 0);

  // Bytes.
  screen.color(kYellow);
  put(" Number of Bytes Uploaded: ");
  screen.color(kLightMagenta);
  byte_type(c.upbyte);
  screen.color(kYellow);
  put(" Bytes\r\n");
  put(" Number of Bytes Downloaded: ");
  screen.color(kLightMagenta);
  byte_type(c.dlbyte);
  screen.color(kYellow);
  put(" Bytes\r\n");
  put(" Bytes available for Downloading: ");
  screen.color(kLightMagenta);
  if (r.b_ratio == 0) {
    put("Unlimited");
  } else {
    byte_type(v.byte_left);
  }
  screen.color(kYellow);
  put(" Bytes ");
  within_or_exceeded(v.overlimit_b && r.b_ratio != 0);

  // Calls and messages.
  screen.color(kLightGreen);
  put(" Number of Calls: ");
  screen.color(kLightMagenta);
  s_printf("%d\r\n", c.t_call);
  screen.color(kLightGreen);
  put(" Number of Message Written: ");
  screen.color(kLightMagenta);
  s_printf("%ld", static_cast<long>(c.t_msg));
  screen.color(kWhite);
  if (r.m_ratio == 0.0f) {
    put(" (No Ratio)\r\n");
  } else if (v.overlimit_m == 0) {  // the whole product, not the stored limit
    put(" (Within Limit)\r\n");
  } else {
    screen.color(kLightRed);
    put(" (Exceed Limit)\r\n");
  }

  // The verdict in a single frame.
  screen.color(kLightCyan);
  put(rule(kSingleTopLeft, kSingleHorizontal, kSingleTopRight) + "\r\n");
  put(kSingleVertical + std::string(22, ' '));
  if (ratio_exceeded(v)) {
    screen.color(kLightRed);
    put("Your Ratio has been Exceeded !" + std::string(22, ' '));
  } else {
    screen.color(kWhite);
    put(" Your Ratio is Within Limit !" + std::string(23, ' '));
  }
  screen.color(kLightCyan);
  put(std::string(1, kSingleVertical) + "\r\n");
  put(rule(kSingleBottomLeft, kSingleHorizontal, kSingleBottomRight) + "\r\n");
  screen.color(kLightGreen);
}
