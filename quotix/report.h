// The entries of QUOTIX.LOG and UPGRADE.TXT.
#pragma once

#include <cstdint>
#include <string>

#include "quotix/counters.h"

std::string log_header(const char* date_mmddyy, const char* time_hhmmss);
std::string log_user_line(const char* fullname);
std::string log_counter_lines(const counters& c);
std::string upgrade_entry(const char* fullname, uint16_t level, uint16_t d_lev);
