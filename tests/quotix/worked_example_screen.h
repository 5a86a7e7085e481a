// The statistics screen of the worked example (security 10, ratios 1:5 and
// 1:10, 4 up / 20 down, 150,000 / 1,000,000 bytes, 30 calls, 10 messages),
// byte for byte as the caller receives it, colours as the kit's ANSI
// sequences.
#pragma once

#include <string>

namespace quotix_test {

// The door's colours 10 to 15 as the kit sends them.
inline const std::string G = "\x1b[1;32m", C = "\x1b[1;36m", R = "\x1b[1;31m",
                         M = "\x1b[1;35m", Y = "\x1b[1;33m", W = "\x1b[1;37m";

inline std::string worked_example_screen() {
  auto rule = [](char l, char m, char r) { return l + std::string(74, m) + r; };
  return Y + "Tallyward  1.4   18-03-93\r\n" + C + "\r\n " + rule('\xC9', '\xCD', '\xBB') +
         "\r\n \xBA " + G + "Security Level: " + W + "10 " + G + "        File Ratio: " + W +
         "1:5" + G + "      Byte Ratio: " + W + "1:10 " + C + "        \xBA" + "\r\n " +
         rule('\xC8', '\xCD', '\xBC') + "\r\n\r\n" + G + " Number of Files Uploaded: " + M +
         "4\r\n" + G + " Number of Files Downloaded: " + M + "20\r\n" + G +
         " Files available for Downloading: " + M + "3 " + W + "(Within Limit)\r\n\n" + Y +
         " Number of Bytes Uploaded: " + M + "150,000" + Y + " Bytes\r\n" +
         " Number of Bytes Downloaded: " + M + "1,000,000" + Y + " Bytes\r\n" +
         " Bytes available for Downloading: " + M + "600,000" + Y + " Bytes " + W +
         "(Within Limit)\r\n\n" + G + " Number of Calls: " + M + "30\r\n" + G +
         " Number of Message Written: " + M + "10" + W + R + " (Exceed Limit)\r\n" + C +
         rule('\xDA', '\xC4', '\xBF') + "\r\n" + "\xB3" + std::string(22, ' ') + R +
         "Your Ratio has been Exceeded !" + std::string(22, ' ') + C + "\xB3\r\n" +
         rule('\xC0', '\xC4', '\xD9') + "\r\n" + G;
}

}  // namespace quotix_test
