#pragma once
// Where the door writes into the PCBOARD.SYS image: the minutes left (the
// PCBoard 14 layout only) and the time credit, whose place differs between
// the two layouts.
#include <cstdint>

#include "wicket/record.h"

constexpr uint16_t kPcb14MinLeftOffset = 109;
constexpr uint16_t kPcb14CreditOffset = 78;
constexpr uint16_t kPcb12CreditOffset = 119;

inline uint16_t pcbsys_credit_offset() {
  return wk_PCB12 ? kPcb12CreditOffset : kPcb14CreditOffset;
}
