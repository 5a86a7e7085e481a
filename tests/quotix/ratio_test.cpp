// Counters, configuration lookup and the ratio evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quotix/counters.h"
#include "quotix/pwrd.h"
#include "quotix/ratio.h"

namespace {

void put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  b[off] = v & 0xFF;
  b[off + 1] = v >> 8;
}
void put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = (v >> (8 * i)) & 0xFF;
}

TEST(Counters, ReadFromTheirOffsetsLittleEndian) {
  std::vector<uint8_t> users(300, 0xEE);  // every other byte is noise
  put16(users, 145, 276);
  put16(users, 147, 30);
  users[149] = 0x77;
  put16(users, 150, 4);
  put16(users, 152, 40000);
  put32(users, 228, 1000000);
  put32(users, 232, 150000);
  put32(users, 254, 10);
  counters c = counters_from_bytes(users.data(), users.size());
  EXPECT_EQ(c.level, 276);
  EXPECT_EQ(c.t_call, 30);
  EXPECT_EQ(c.upload, 4);
  EXPECT_EQ(c.dnload, 40000);
  EXPECT_EQ(c.dlbyte, 1000000);
  EXPECT_EQ(c.upbyte, 150000);
  EXPECT_EQ(c.t_msg, 10);
  EXPECT_FALSE(counters_look_damaged(c));
}

TEST(Counters, TopBitGivesNegativeCountAndMarksDamage) {
  std::vector<uint8_t> users(258, 0);
  users[231] = 0x80;
  counters c = counters_from_bytes(users.data(), users.size());
  EXPECT_EQ(c.dlbyte, INT32_MIN);
  EXPECT_TRUE(counters_look_damaged(c));
}

TEST(Counters, ShortFileReadsMissingBytesAsZero) {
  std::vector<uint8_t> users(240, 0);
  put16(users, 145, 20);
  put32(users, 228, 0x01020304);
  users.resize(230);  // cut after the second byte of the count
  counters c = counters_from_bytes(users.data(), users.size());
  EXPECT_EQ(c.level, 20);
  EXPECT_EQ(c.dlbyte, 0x0304);
  EXPECT_EQ(c.upbyte, 0);
  EXPECT_EQ(c.t_msg, 0);
}

bool lookup(const std::string& cnf, uint16_t level, ratio_rec* r) {
  return find_ratio_record(cnf.data(), cnf.size(), level, r);
}

TEST(RatioConfig, FirstMatchingRecordWinsAndLinesAreJustBlanks) {
  std::string cnf =
      "5 1 1 0 0 0 0 0 0\r\n"
      "10 5 10 3\r\n 100 0.5 800 500 20\r\n"  // one record over two lines
      "10 9 9 9 9 9 9 9 9\r\n";
  ratio_rec r{};
  ASSERT_TRUE(lookup(cnf, 10, &r));
  EXPECT_EQ(r.f_ratio, 5);
  EXPECT_EQ(r.b_ratio, 10);
  EXPECT_EQ(r.f_free, 3);
  EXPECT_EQ(r.b_free, 100);
  EXPECT_EQ(r.m_ratio, 0.5f);
  EXPECT_EQ(r.b_daily, 800);
  EXPECT_EQ(r.b_limit, 500);
  EXPECT_EQ(r.d_lev, 20);
}

TEST(RatioConfig, LargeCapsAndSinglePrecisionRatio) {
  ratio_rec r{};
  ASSERT_TRUE(lookup("30 0 0 0 0 0.7 200000 70000 40", 30, &r));  // no final line end
  EXPECT_EQ(r.b_daily, 200000);
  EXPECT_EQ(r.b_limit, 70000);
  EXPECT_EQ(r.m_ratio, 0.7f);
  EXPECT_LT(static_cast<double>(r.m_ratio), 0.7);
}

TEST(RatioConfig, NoMatchOnMissingEmptyOrBrokenFiles) {
  ratio_rec r{};
  EXPECT_FALSE(find_ratio_record(nullptr, 0, 10, &r));
  EXPECT_FALSE(lookup("", 10, &r));
  EXPECT_FALSE(lookup("   \r\n", 10, &r));
  EXPECT_FALSE(lookup("5 1 1 0 0 0 0 0 0\r\n10 5 x 3 100 0.5 800 500 20\r\n", 10, &r));
  EXPECT_FALSE(lookup("10 5 10 3 100 0.5 800", 10, &r));  // incomplete record
  EXPECT_FALSE(lookup("10,5,10,3,100,0.5,800,500,20", 10, &r));
  EXPECT_FALSE(lookup("5 1 1 0 0 0 0 0 0", 10, &r));
}

// The door's C library reads decimal numbers only: a hexadecimal float, inf
// and nan are not numbers, so the lookup ends there and the records behind
// them are never read. A number is one number however many digits it has.
TEST(RatioConfig, NumbersAreDecimalOnly) {
  const std::string zeros(64, '0');
  const struct {
    const char* what;
    std::string cnf;
    bool found;
    float m_ratio;
  } cases[] = {
      {"hexadecimal float", "10 5 10 3 100 0x1p-1 800 500 20", false, 0},
      {"inf", "10 5 10 3 100 inf 800 500 20", false, 0},
      {"nan", "10 5 10 3 100 nan 800 500 20", false, 0},
      {"infinity", "10 5 10 3 100 INFINITY 800 500 20", false, 0},
      {"hexadecimal integer", "10 5 10 3 100 0.5 0x320 500 20", false, 0},
      {"a bad number hides later records", "5 1 1 0 0 inf 0 0 0\r\n10 5 10 3 100 0.5 800 500 20",
       false, 0},
      {"decimal exponent", "10 5 10 3 100 5e-1 800 500 20", true, 0.5f},
      {"64 leading zeros on a level", zeros + "10 5 10 3 100 0.5 800 500 20", true, 0.5f},
      {"64 leading zeros on the ratio", "10 5 10 3 100 " + zeros + "0.25 800 500 20", true, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ratio_rec r{};
    bool found = lookup(c.cnf, 10, &r);
    EXPECT_EQ(found, c.found);
    if (!found || !c.found) continue;
    EXPECT_EQ(r.m_ratio, c.m_ratio);
    EXPECT_EQ(r.b_daily, 800);
    EXPECT_EQ(r.d_lev, 20);
  }
}

// Where the lookup stops, as the sysop is told it: the line and what is
// there, shown in one readable line.
TEST(RatioConfig, WhereReadingStopsIsSaid) {
  const struct {
    const char* what;
    std::string cnf;  // text-mode content
    const char* problem;
  } cases[] = {
      {"empty", "", ""},
      {"clean end", "10 5 10 3 100 0.5 800 500 20\n\n", ""},
      {"a word", "10 5 10 3 100 0.5 800 500 20\n20 five 5\n",
       "line 2: reading stops at \"five 5\", which is not a number; nothing after it is read"},
      {"commas", "10,5,10,3,100,0.5,800,500,20,30,40,50\n",
       "line 1: reading stops at \",5,10,3,100,0.5,800,500,...\", which is not a number; nothing "
       "after it is read"},
      {"a byte-order mark", "\xEF\xBB\xBF" "10 5",
       "line 1: reading stops at \"\\xEF\\xBB\\xBF10 5\", which is not a number; nothing after it "
       "is read"},
      {"short last record", "10 5 10 3 100 0.5 800 500 20\n20 3\n5 5\n",
       "line 2: the last record has 4 of its 9 numbers and is never used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ratio_cursor in = ratio_records(c.cnf.data(), c.cnf.size());
    ratio_rec r;
    while (next_ratio_record(in, &r)) {
    }
    EXPECT_EQ(ratio_stop_problem(in), c.problem);
  }
  // The lookup hands over where it stopped when the level was not found.
  std::string cnf = "10 5 10 3 100 0.5 800 500 20\n20 five\n";
  ratio_rec r{};
  ratio_cursor stopped{};
  EXPECT_FALSE(find_ratio_record(cnf.data(), cnf.size(), 20, &r, &stopped));
  EXPECT_EQ(line_of(stopped, stopped.pos), 2);
}

ratio_rec example_record() { return ratio_rec{10, 5, 10, 3, 100, 0.5f, 800, 500, 20}; }
counters example_caller() {
  counters c{};
  c.level = 10;
  c.upload = 4;
  c.dnload = 20;
  c.upbyte = 150000;
  c.dlbyte = 1000000;
  c.t_call = 30;
  c.t_msg = 10;
  return c;
}

TEST(Evaluation, WorkedExample) {
  verdict v = evaluate(example_caller(), example_record());
  EXPECT_EQ(v.limit, 20);
  EXPECT_EQ(v.f_left, 3);
  EXPECT_EQ(v.overlimit_f, 0);
  EXPECT_EQ(v.byte_limit, 1600000);
  EXPECT_FALSE(v.upgrade);
  EXPECT_EQ(v.byte_left, 600000);
  EXPECT_EQ(v.overlimit_b, 0);
  EXPECT_EQ(v.msg_limit, 15);
  EXPECT_EQ(v.overlimit_m, 1);
  EXPECT_EQ(v.found, 1);
  EXPECT_TRUE(ratio_exceeded(v));

  counters enough = example_caller();
  enough.t_msg = 15;
  EXPECT_FALSE(ratio_exceeded(evaluate(enough, example_record())));
}

TEST(Evaluation, Boundaries) {
  struct Case {
    const char* what;
    ratio_rec r;
    counters c;
    struct {
      int f_left = 0, overlimit_f = 0, byte_left = 0, overlimit_b = 0, msg_limit = 0,
          overlimit_m = 0;
      bool upgrade = false;
    } want;
  };
  const Case cases[] = {
      {.what = "downloads equal to the allowance exceed it",
       .r = {.f_lev = 1, .f_ratio = 5},
       .c = {.level = 1, .upload = 2, .dnload = 10},
       .want = {.overlimit_f = 1}},
      {.what = "no file ratio is never exceeded",
       .r = {.f_lev = 1, .f_free = 2},
       .c = {.level = 1, .dnload = 9},
       .want = {}},
      {.what = "bytes equal to the limit exceed it",
       .r = {.f_lev = 1, .b_ratio = 2},
       .c = {.level = 1, .dlbyte = 2000, .upbyte = 1000},
       .want = {.overlimit_b = 1}},
      {.what = "allowance equal to the cap stays",
       .r = {.f_lev = 1, .b_free = 5, .b_daily = 5},
       .c = {.level = 1},
       .want = {.byte_left = 5000}},
      {.what = "one byte over the cap is cut",
       .r = {.f_lev = 1, .b_free = 5, .b_daily = 5},
       .c = {.level = 1, .dlbyte = -1},
       .want = {.byte_left = 5000}},
      {.what = "uploads at the threshold give no report",
       .r = {.f_lev = 1, .b_limit = 500},
       .c = {.level = 1, .upbyte = 500000},
       .want = {}},
      {.what = "one byte over the threshold is reported",
       .r = {.f_lev = 1, .b_limit = 500},
       .c = {.level = 1, .upbyte = 500001},
       .want = {.upgrade = true}},
      {.what = "single-precision 0.7 over 10 calls",
       .r = {.f_lev = 1, .m_ratio = 0.7f},
       .c = {.level = 1, .t_call = 10, .t_msg = 6},
       .want = {.msg_limit = 6}},
      {.what = "no message ratio is never exceeded",
       .r = {.f_lev = 1},
       .c = {.level = 1, .t_call = 10, .t_msg = -5},
       .want = {}},
      {.what = "one message short",
       .r = {.f_lev = 1, .m_ratio = 0.5f},
       .c = {.level = 1, .t_call = 30, .t_msg = 14},
       .want = {.msg_limit = 15, .overlimit_m = 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    verdict v = evaluate(k.c, k.r);
    EXPECT_EQ(v.f_left, k.want.f_left);
    EXPECT_EQ(v.overlimit_f, k.want.overlimit_f);
    EXPECT_EQ(v.byte_left, k.want.byte_left);
    EXPECT_EQ(v.overlimit_b, k.want.overlimit_b);
    EXPECT_EQ(v.msg_limit, k.want.msg_limit);
    EXPECT_EQ(v.overlimit_m, k.want.overlimit_m);
    EXPECT_EQ(v.upgrade, k.want.upgrade);
  }
}

TEST(Evaluation, FileValuesWrapAtSixteenBitsByteValuesAtThirtyTwo) {
  ratio_rec r{1, 100, 0, 0, 0, 0, 0, 0, 0};
  counters c{};
  c.upload = 700;
  c.dnload = 4000;
  verdict v = evaluate(c, r);
  EXPECT_EQ(v.limit, 4464);  // 70,000 kept to 16 bits
  EXPECT_EQ(v.f_left, 464);
  ratio_rec most{1, -1, 0, 0, 0, 0, 0, 0, 0};  // 65535 files per upload
  c.upload = 37698;
  EXPECT_EQ(evaluate(c, most).limit, 27838);  // the product passes 2^31 before it is cut

  ratio_rec bytes{1, 0, 3, 0, 0, 0, 0, 0, 0};
  counters big{};
  big.upbyte = 1000000000;
  EXPECT_EQ(evaluate(big, bytes).byte_limit, static_cast<int32_t>(3000000000u));
  EXPECT_EQ(evaluate(big, bytes).overlimit_b, 1);  // wrapped negative: nothing is below it
}

// 60,000 calls at 40,000 messages a call is beyond any 32-bit count: the
// caller is held to the largest limit there is, which no count meets.
TEST(Evaluation, MessageLimitBeyondThirtyTwoBitsSaturates) {
  counters c{};
  c.t_call = 60000;
  c.t_msg = INT32_MAX - 1;
  verdict v = evaluate(c, ratio_rec{1, 0, 0, 0, 0, 40000.0f, 0, 0, 0});
  EXPECT_EQ(v.msg_limit, INT32_MAX);
  EXPECT_EQ(v.overlimit_m, 1);
  EXPECT_TRUE(ratio_exceeded(v));
  // A negative ratio asks for nothing: the limit stops at the bottom.
  EXPECT_EQ(evaluate(c, ratio_rec{1, 0, 0, 0, 0, -40000.0f, 0, 0, 0}).msg_limit, INT32_MIN);
}

// The comparison is made on the whole product: a count at the top of the
// 32-bit range is still short of 6.5e10 messages, though the stored limit
// stops at that same top.
TEST(Evaluation, MessageRatioAtTheEdgeIsComparedWhole) {
  counters c{};
  c.level = 10;
  c.t_call = 65535;
  c.t_msg = INT32_MAX;
  ratio_rec r{10, 0, 0, 0, 0, 1e6f, 0, 0, 0};
  verdict v = evaluate(c, r);
  EXPECT_EQ(v.msg_limit, INT32_MAX);
  EXPECT_EQ(v.overlimit_m, 1);
  EXPECT_TRUE(ratio_exceeded(v));
  EXPECT_EQ(rewrite_pwrd_line(",10,60,1000,0,10\n", 10, r, v), ",10,60,0,0,0\n");
  // A count equal to the whole product is within.
  c.t_call = 2147;
  r.m_ratio = 1000000.0f;
  c.t_msg = 2147000000;
  EXPECT_EQ(evaluate(c, r).overlimit_m, 0);
}

}  // namespace
