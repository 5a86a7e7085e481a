// INT 21h as a program calls it: vectors, date and time, version, files,
// and what a bad call gets back.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/boot.h"
#include "tests/pc/dos_fixture.h"

namespace {

using dos_test::DosTest;
class Int21Test : public DosTest {
 protected:
  pc::testing::Settings settings() override {
    return {{"PC_CLOCK", "virtual:1994-03-05T23:59:50"}};
  }
  static pc::Regs call(uint8_t ah, pc::Regs r = {}, pc::SRegs* s = nullptr) {
    r.h.ah = ah;
    pc::SRegs none{};
    pc::int86x(0x21, &r, &r, s ? s : &none);
    return r;
  }
  // An ASCIZ name in the transfer area, DS:DX pointing at it.
  static pc::SRegs name_at(const char* name, pc::Regs* r) {
    std::strcpy(reinterpret_cast<char*>(pc::far_ptr(pc::TRANSFER_SEG, 0x100)), name);
    r->x.dx = 0x100;
    pc::SRegs s{};
    s.ds = pc::TRANSFER_SEG;
    return s;
  }
};

int g_hits = 0;
void handler_a(pc::Regs&, pc::SRegs&) { ++g_hits; }

TEST_F(Int21Test, GetAndSetVectorRoundTripThroughFarAddresses) {
  pc::set_vector(0x60, handler_a);
  pc::SRegs s{};
  pc::Regs r{};
  r.h.al = 0x60;
  r = call(0x35, r, &s);
  EXPECT_EQ(s.es, uint32_t(pc::handler_address(handler_a)) >> 16);
  EXPECT_EQ(r.x.bx, uint16_t(pc::handler_address(handler_a)));

  // Saved with 35h, another put in, then restored with 25h from ES:BX.
  uint16_t seg = s.es, off = r.x.bx;
  pc::set_vector(0x60, nullptr);
  pc::Regs set{};
  set.h.al = 0x60;
  set.x.dx = off;
  pc::SRegs ds{};
  ds.ds = seg;
  call(0x25, set, &ds);
  EXPECT_EQ(pc::get_vector(0x60), &handler_a);
  g_hits = 0;
  pc::Regs any{};
  pc::int86(0x60, &any, &any);
  EXPECT_EQ(g_hits, 1);

  // An empty vector reads as 0000:0000 and can be set back to empty.
  r.h.al = 0x61;
  r = call(0x35, r, &s);
  EXPECT_EQ(s.es, 0);
  EXPECT_EQ(r.x.bx, 0);
  set.x.dx = 0;
  ds.ds = 0;
  call(0x25, set, &ds);
  EXPECT_EQ(pc::get_vector(0x60), nullptr);
  // An address that stands for no handler leaves the vector alone.
  pc::set_vector(0x60, handler_a);
  set.x.dx = 0x1234;
  ds.ds = 0x2000;
  call(0x25, set, &ds);
  EXPECT_EQ(pc::get_vector(0x60), &handler_a);
}

TEST_F(Int21Test, DateTimeAndVersionComeFromTheMachine) {
  pc::Regs d = call(0x2A);
  EXPECT_EQ(d.x.cx, 1994);
  EXPECT_EQ(d.h.dh, 3);
  EXPECT_EQ(d.h.dl, 5);
  EXPECT_EQ(d.h.al, 6);  // a Saturday
  pc::Regs t = call(0x2C);
  EXPECT_EQ(t.h.ch, 23);
  EXPECT_EQ(t.h.cl, 59);
  EXPECT_EQ(t.h.dh, 50);
  // Past midnight the date moves on with the time.
  pc::testing::advance(20 * pc::kSecond);
  t = call(0x2C);
  EXPECT_EQ(t.h.ch, 0);
  EXPECT_EQ(t.h.cl, 0);
  EXPECT_EQ(t.h.dh, 10);
  d = call(0x2A);
  EXPECT_EQ(d.h.dl, 6);
  EXPECT_EQ(d.h.al, 0);
  pc::Regs v = call(0x30);
  EXPECT_EQ(v.h.al, 6);
  EXPECT_EQ(v.h.ah, 22);
}

TEST_F(Int21Test, FileFunctionsCreateWriteSeekReadAndDelete) {
  pc::Regs r{};
  pc::SRegs s = name_at("NOTES.TXT", &r);
  r = call(0x3C, r, &s);
  ASSERT_FALSE(r.x.cflag);
  uint16_t h = r.x.ax;

  std::memcpy(pc::far_ptr(pc::TRANSFER_SEG, 0), "hello world", 11);
  pc::Regs w{};
  w.x.bx = h;
  w.x.cx = 11;
  w.x.dx = 0;
  s.ds = pc::TRANSFER_SEG;
  w = call(0x40, w, &s);
  EXPECT_EQ(w.x.ax, 11);

  pc::Regs sk{};
  sk.h.al = SEEK_SET;
  sk.x.bx = h;
  sk.x.cx = 0;
  sk.x.dx = 6;
  sk = call(0x42, sk, &s);
  EXPECT_EQ(sk.x.ax, 6);
  EXPECT_EQ(sk.x.dx, 0);

  pc::Regs rd{};
  rd.x.bx = h;
  rd.x.cx = 20;
  rd.x.dx = 0x200;
  rd = call(0x3F, rd, &s);
  EXPECT_EQ(rd.x.ax, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pc::far_ptr(pc::TRANSFER_SEG, 0x200)), 5),
            "world");

  // A write of no bytes cuts the file where the handle stands.
  sk.h.ah = 0x42;
  sk.h.al = SEEK_SET;
  sk.x.bx = h;
  sk.x.cx = 0;
  sk.x.dx = 5;
  call(0x42, sk, &s);
  w.x.bx = h;
  w.x.cx = 0;
  call(0x40, w, &s);
  pc::Regs c{};
  c.x.bx = h;
  EXPECT_FALSE(call(0x3E, c).x.cflag);
  EXPECT_EQ(read_file("NOTES.TXT"), "hello");

  pc::Regs o{};
  o.h.al = pc::ACCESS_READ | pc::SHARE_DENY_NONE;
  s = name_at("notes.txt", &o);
  o = call(0x3D, o, &s);
  ASSERT_FALSE(o.x.cflag);
  c.x.bx = o.x.ax;
  call(0x3E, c);

  pc::Regs del{};
  s = name_at("NOTES.TXT", &del);
  EXPECT_FALSE(call(0x41, del, &s).x.cflag);
  EXPECT_FALSE(std::filesystem::exists(path("NOTES.TXT")));
}

// The functions for files that several programs share: create-new, region
// locks, commit, true name, and find first / next through the DTA.
TEST_F(Int21Test, CreateNewLockCommitTrueNameAndFind) {
  pc::Regs r{};
  pc::SRegs s = name_at("PWRD.Q00", &r);
  pc::Regs made = call(0x5B, r, &s);
  ASSERT_FALSE(made.x.cflag);
  pc::Regs again = call(0x5B, r, &s);
  EXPECT_TRUE(again.x.cflag);
  EXPECT_EQ(again.x.ax, 80);

  pc::Regs lk{};
  lk.h.al = 0;  // lock 2 bytes at 0001_0000h
  lk.x.bx = made.x.ax;
  lk.x.cx = 1;
  lk.x.dx = 0;
  lk.x.si = 0;
  lk.x.di = 2;
  EXPECT_FALSE(call(0x5C, lk).x.cflag);
  lk.h.al = 1;
  EXPECT_FALSE(call(0x5C, lk).x.cflag);
  lk.h.al = 2;
  EXPECT_EQ(call(0x5C, lk).x.ax, 1);  // no such subfunction
  pc::Regs commit{};
  commit.x.bx = made.x.ax;
  EXPECT_FALSE(call(0x68, commit).x.cflag);
  commit.x.bx = 99;
  EXPECT_EQ(call(0x68, commit).x.ax, 6);

  pc::Regs tn{};
  s = name_at("pwrd.q00", &tn);
  tn.x.si = tn.x.dx;
  tn.x.di = 0x400;
  s.es = pc::TRANSFER_SEG;
  ASSERT_FALSE(call(0x60, tn, &s).x.cflag);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pc::far_ptr(pc::TRANSFER_SEG, 0x400))),
            std::filesystem::canonical(path("PWRD.Q00")).string());

  write_file("PWRD.Q01", "12345");
  pc::Regs dta{};
  dta.x.dx = 0x800;
  pc::SRegs ds{};
  ds.ds = pc::TRANSFER_SEG;
  call(0x1A, dta, &ds);
  pc::SRegs es{};
  pc::Regs where = call(0x2F, {}, &es);
  EXPECT_EQ(es.es, pc::TRANSFER_SEG);
  EXPECT_EQ(where.x.bx, 0x800);
  pc::Regs ff{};
  s = name_at("PWRD.Q??", &ff);
  std::vector<std::string> names;
  for (pc::Regs res = call(0x4E, ff, &s); !res.x.cflag; res = call(0x4F)) {
    auto* found = reinterpret_cast<pc::FindData*>(pc::far_ptr(pc::TRANSFER_SEG, 0x800));
    names.push_back(std::string(found->name) + ":" + std::to_string(found->size));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PWRD.Q00:0", "PWRD.Q01:5"}));
  EXPECT_EQ(call(0x4F).x.ax, 18);  // no more files
}

// A buffer that runs past the end of its segment wraps to the segment's
// start, as on the 8086, even at the top of memory: nothing outside the
// PC's 1 MiB is read or written.
TEST_F(Int21Test, ReadAndWriteBuffersWrapInsideTheirSegment) {
  std::string data = "0123456789abcdefFEDCBA9876543210";
  constexpr uint16_t kTop = 0xF000, kNearEnd = 0xFFF0;
  for (uint16_t i = 0; i < 32; ++i) *pc::far_ptr(kTop, uint16_t(kNearEnd + i)) = uint8_t(data[i]);
  ASSERT_EQ(*pc::far_ptr(kTop, 0), uint8_t('F'));

  pc::Regs r{};
  pc::SRegs s = name_at("WRAP.DAT", &r);
  r = call(0x3C, r, &s);
  ASSERT_FALSE(r.x.cflag);
  uint16_t h = r.x.ax;
  pc::Regs w{};
  w.x.bx = h;
  w.x.cx = 32;
  w.x.dx = kNearEnd;
  s.ds = kTop;
  EXPECT_EQ(call(0x40, w, &s).x.ax, 32);
  EXPECT_EQ(read_file("WRAP.DAT"), data);

  std::memset(pc::far_ptr(kTop, kNearEnd), 0, 16);
  std::memset(pc::far_ptr(kTop, 0), 0, 16);
  pc::Regs sk{};
  sk.h.al = SEEK_SET;
  sk.x.bx = h;
  call(0x42, sk, &s);
  pc::Regs rd{};
  rd.x.bx = h;
  rd.x.cx = 32;
  rd.x.dx = kNearEnd;
  EXPECT_EQ(call(0x3F, rd, &s).x.ax, 32);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pc::far_ptr(kTop, kNearEnd)), 16),
            data.substr(0, 16));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pc::far_ptr(kTop, 0)), 16), data.substr(16));
  pc::Regs c{};
  c.x.bx = h;
  call(0x3E, c);
}

TEST_F(Int21Test, FailuresSetCarryWithTheErrorInAx) {
  pc::Regs o{};
  o.h.al = pc::ACCESS_READ;
  pc::SRegs s = name_at("MISSING.DAT", &o);
  o = call(0x3D, o, &s);
  EXPECT_TRUE(o.x.cflag);
  EXPECT_EQ(o.x.ax, 2);

  pc::Regs c{};
  c.x.bx = 42;
  c = call(0x3E, c);
  EXPECT_TRUE(c.x.cflag);
  EXPECT_EQ(c.x.ax, 6);

  pc::Regs u = call(0x99);
  EXPECT_TRUE(u.x.cflag);
  EXPECT_EQ(u.x.ax, 1);
}

TEST_F(Int21Test, WritesToTheConsoleHandlesReportEveryByte) {
  std::memcpy(pc::far_ptr(pc::TRANSFER_SEG, 0), "to err", 6);
  pc::Regs w{};
  w.x.bx = 2;
  w.x.cx = 6;
  pc::SRegs s{};
  s.ds = pc::TRANSFER_SEG;
  w = call(0x40, w, &s);
  EXPECT_FALSE(w.x.cflag);
  EXPECT_EQ(w.x.ax, 6);
  EXPECT_EQ(row_text(0), "to err");
}

TEST_F(Int21Test, StandardInputReadsAnEchoedLineFromTheKeyboard) {
  pc::testing::type("dir\bX\r");
  char buf[32];
  long n = pc::dos_read(0, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), "diX\r\n");
  EXPECT_EQ(row_text(0), "diX");
  EXPECT_EQ(row(), 1);
}

// IOCTL 00h tells a program what a handle is, as isatty() asks it.
TEST_F(Int21Test, DeviceInformationTellsConsoleFilesAndNul) {
  auto info = [](int handle) {
    pc::Regs r{};
    r.h.al = 0x00;
    r.x.bx = uint16_t(handle);
    return call(0x44, r);
  };
  write_file("DATA.TXT", "x");
  int file = pc::dos_open("DATA.TXT", pc::ACCESS_READ);
  int nul = pc::dos_open("NUL", pc::ACCESS_READ);
  ASSERT_GT(file, 2);
  ASSERT_GT(nul, 2);
  const struct {
    int handle;
    bool fails;
    uint16_t dx;  // or the error in AX
  } rows[] = {
      {0, false, 0x80D3},  // the console, with the test's keyboard
      {1, false, 0x80D3},
      {file, false, 0x0002},
      {nul, false, 0x8084},
      {42, true, 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.handle);
    pc::Regs o = info(row.handle);
    EXPECT_EQ(bool(o.x.cflag), row.fails);
    EXPECT_EQ(row.fails ? o.x.ax : o.x.dx, row.dx);
  }
  pc::Regs other{};
  other.h.al = 0x01;  // set device information: not offered
  EXPECT_TRUE(call(0x44, other).x.cflag);
  pc::dos_close(file);
  pc::dos_close(nul);
}

// Headless, nobody types: standard input is NUL, and reading it ends at
// once instead of waiting for ever.
TEST(DosConsole, WithoutAKeyboardStandardInputIsNul) {
  pc::boot({{"PC_CLOCK", "virtual"}, {"PC_CONSOLE", "none"}});
  pc::Regs r{};
  r.x.ax = 0x4400;
  r.x.bx = 0;
  pc::int86(0x21, &r, &r);
  EXPECT_EQ(r.x.dx, 0x8084);
  char buf[8];
  EXPECT_EQ(pc::dos_read(0, buf, sizeof buf), 0);
  pc::shutdown();
}

TEST(DosExit, FunctionFourCEndsTheProgramWithItsCode) {
  EXPECT_EXIT(
      {
        pc::testing::boot();
        pc::Regs r{};
        r.x.ax = 0x4C07;
        pc::int86(0x21, &r, &r);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
