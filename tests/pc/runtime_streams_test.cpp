// The door's stdio: text and binary streams, fopen modes, seeking, and
// console output that reaches INT 21h function 40h.
#include <sys/wait.h>

#include <cstring>
#include <vector>

#include "tests/pc/dos_fixture.h"

namespace {

using dos_test::DosTest;

class StreamTest : public DosTest {};

TEST_F(StreamTest, TextWritesCrLfAndBinaryWritesRaw) {
  pc::File* t = pc::fopen("text.txt", "w");
  ASSERT_NE(t, nullptr);
  pc::fprintf(t, "line %d\n", 1);
  pc::fputs("two\n", t);
  pc::fputc('\n', t);
  pc::fwrite("x\ny", 1, 3, t);
  EXPECT_EQ(pc::fclose(t), 0);
  EXPECT_EQ(read_file("text.txt"), "line 1\r\ntwo\r\n\r\nx\r\ny");

  pc::File* b = pc::fopen("bin.dat", "wb");
  ASSERT_NE(b, nullptr);
  pc::fwrite("a\nb\x1a" "c", 1, 5, b);
  pc::fclose(b);
  EXPECT_EQ(read_file("bin.dat"), std::string("a\nb\x1a" "c", 5));
}

TEST_F(StreamTest, TextReadTurnsCrLfIntoNewlineAndStopsAtCtrlZ) {
  write_file("in.txt", "one\r\ntwo\rthree\r\n\x1a" "after\r\n");
  pc::File* f = pc::fopen("in.txt", "r");
  ASSERT_NE(f, nullptr);
  char line[64];
  ASSERT_NE(pc::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "one\n");
  ASSERT_NE(pc::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "two\rthree\n");  // a lone CR is an ordinary byte
  EXPECT_EQ(pc::fgets(line, sizeof line, f), nullptr);
  EXPECT_TRUE(pc::feof(f));
  EXPECT_EQ(pc::fgetc(f), EOF);  // the end stays the end
  pc::fclose(f);

  pc::File* b = pc::fopen("in.txt", "rb");
  char all[64];
  size_t n = pc::fread(all, 1, sizeof all, b);
  EXPECT_EQ(std::string(all, n), "one\r\ntwo\rthree\r\n\x1a" "after\r\n");
  pc::fclose(b);
}

TEST_F(StreamTest, CrLfSplitAcrossTheReadBufferIsOneNewline) {
  std::string body(4095, 'a');
  write_file("edge.txt", body + "\r\nz");
  pc::File* f = pc::fopen("edge.txt", "rt");
  std::vector<char> got(5000);
  size_t n = pc::fread(got.data(), 1, got.size(), f);
  pc::fclose(f);
  EXPECT_EQ(std::string(got.data(), n), body + "\nz");
}

TEST_F(StreamTest, ModesOpenTruncateAndAppend) {
  write_file("f.txt", "old\r\n");
  pc::File* a = pc::fopen("f.txt", "a");
  pc::fputs("new\n", a);
  pc::fclose(a);
  EXPECT_EQ(read_file("f.txt"), "old\r\nnew\r\n");

  // a+ reads from the start and still writes at the end.
  pc::File* ap = pc::fopen("f.txt", "a+");
  char buf[16];
  ASSERT_NE(pc::fgets(buf, sizeof buf, ap), nullptr);
  EXPECT_STREQ(buf, "old\n");
  pc::fputs("end\n", ap);
  pc::fclose(ap);
  EXPECT_EQ(read_file("f.txt"), "old\r\nnew\r\nend\r\n");

  // r+ overwrites in place.
  pc::File* rp = pc::fopen("f.txt", "r+b");
  pc::fseek(rp, 0, SEEK_SET);
  pc::fwrite("OLD", 1, 3, rp);
  pc::fclose(rp);
  EXPECT_EQ(read_file("f.txt"), "OLD\r\nnew\r\nend\r\n");

  pc::File* w = pc::fopen("f.txt", "w+");
  EXPECT_EQ(pc::fgetc(w), EOF);
  pc::fclose(w);
  EXPECT_EQ(read_file("f.txt"), "");

  // Modes that do not create fail on a missing file with DOS's error.
  EXPECT_EQ(pc::fopen("missing.txt", "r"), nullptr);
  EXPECT_EQ(pc::last_error(), 2);
  EXPECT_EQ(pc::fopen("missing.txt", "r+"), nullptr);
  EXPECT_EQ(pc::fopen("nodir/x.txt", "w"), nullptr);
  EXPECT_EQ(pc::last_error(), 3);
  EXPECT_EQ(pc::fopen("f.txt", "x"), nullptr);
  EXPECT_EQ(pc::fopen("f.txt", "rq"), nullptr);
}

TEST_F(StreamTest, AppendingTextReplacesATrailingCtrlZ) {
  write_file("log.txt", "first\r\n\x1a");
  pc::File* a = pc::fopen("log.txt", "a");
  pc::fputs("second\n", a);
  pc::fclose(a);
  EXPECT_EQ(read_file("log.txt"), "first\r\nsecond\r\n");

  write_file("log.bin", "first\x1a");
  pc::File* b = pc::fopen("log.bin", "ab");
  pc::fputs("x", b);
  pc::fclose(b);
  EXPECT_EQ(read_file("log.bin"), "first\x1ax");
}

TEST_F(StreamTest, WritingAReadOnlyStreamFailsAndReadingAWriteOnlyOne) {
  write_file("ro.txt", "abc");
  pc::File* r = pc::fopen("ro.txt", "r");
  EXPECT_EQ(pc::fputs("x", r), EOF);
  EXPECT_TRUE(pc::ferror(r));
  pc::fclose(r);
  pc::File* w = pc::fopen("wo.txt", "w");
  EXPECT_EQ(pc::fgetc(w), EOF);
  EXPECT_TRUE(pc::ferror(w));
  pc::fclose(w);
  EXPECT_EQ(read_file("ro.txt"), "abc");
}

TEST_F(StreamTest, TellAndSeekCountBytesOnDisk) {
  write_file("s.txt", "ab\r\ncd\r\n");
  pc::File* f = pc::fopen("s.txt", "r");
  EXPECT_EQ(pc::fgetc(f), 'a');
  EXPECT_EQ(pc::fgetc(f), 'b');
  EXPECT_EQ(pc::fgetc(f), '\n');
  EXPECT_EQ(pc::ftell(f), 4);
  EXPECT_EQ(pc::fseek(f, -2, SEEK_END), 0);
  EXPECT_EQ(pc::fgetc(f), '\n');
  EXPECT_EQ(pc::fgetc(f), EOF);
  EXPECT_TRUE(pc::feof(f));
  pc::rewind(f);
  EXPECT_FALSE(pc::feof(f));
  EXPECT_EQ(pc::fgetc(f), 'a');
  EXPECT_EQ(pc::fseek(f, 1, SEEK_CUR), 0);
  EXPECT_EQ(pc::ftell(f), 2);
  EXPECT_EQ(pc::fseek(f, 0, 7), -1);
  // Before the start: general failure (31) with the host's reason, never
  // access denied (5).
  EXPECT_EQ(pc::fseek(f, -10, SEEK_SET), -1);
  EXPECT_EQ(pc::last_error(), 31);
  EXPECT_EQ(pc::fsync(f), 0);
  pc::fclose(f);
}

// Several nodes append to one log at once; each write lands whole.
TEST_F(StreamTest, ConcurrentAppendsNeverInterleaveInsideAWrite) {
  constexpr int kWriters = 4, kLines = 200;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      pc::File* f = pc::fopen("shared.log", "a");
      std::string line(300, char('A' + w));
      for (int i = 0; i < kLines; ++i) pc::fprintf(f, "%s\n", line.c_str());
      pc::fclose(f);
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int st;
    waitpid(k, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  std::string all = read_file("shared.log");
  ASSERT_EQ(all.size(), size_t(kWriters * kLines * 302));
  for (size_t at = 0; at < all.size(); at += 302) {
    std::string rec = all.substr(at, 302);
    EXPECT_EQ(rec, std::string(300, rec[0]) + "\r\n") << "at byte " << at;
  }
}

// --- console output through INT 21h 40h

struct Seen {
  uint16_t ax, bx;
  std::string data;
};
std::vector<Seen> g_seen;
pc::Handler g_old21;

void spy21(pc::Regs& r, pc::SRegs& s) {
  if (r.h.ah == 0x40)
    g_seen.push_back({r.x.ax, r.x.bx,
                      std::string(reinterpret_cast<char*>(pc::far_ptr(s.ds, r.x.dx)), r.x.cx)});
  g_old21(r, s);
}

TEST_F(StreamTest, ConsoleOutputGoesThroughDosWriteInConventionalMemory) {
  g_seen.clear();
  g_old21 = pc::get_vector(0x21);
  pc::set_vector(0x21, spy21);
  EXPECT_EQ(pc::printf("Hi %s\n", "sysop"), 9);
  EXPECT_EQ(pc::puts("x"), 0);
  pc::fputs("err\n", pc::stderr_stream());
  pc::fprintf(pc::stdout_stream(), "%d", 7);
  pc::File* con = pc::fopen("CON", "w");
  ASSERT_NE(con, nullptr);
  pc::fputs("c", con);
  pc::fclose(con);
  pc::set_vector(0x21, g_old21);

  ASSERT_EQ(g_seen.size(), 5u);
  EXPECT_EQ(g_seen[0].bx, 1);
  EXPECT_EQ(g_seen[0].data, "Hi sysop\r\n");
  EXPECT_EQ(g_seen[1].data, "x\r\n");
  EXPECT_EQ(g_seen[2].bx, 2);
  EXPECT_EQ(g_seen[2].data, "err\r\n");
  EXPECT_EQ(g_seen[3].data, "7");
  EXPECT_EQ(g_seen[4].data, "c");
  // Each write arrived on the screen, after the last one's CR LF.
  EXPECT_EQ(row_text(0), "Hi sysop");
  EXPECT_EQ(row_text(1), "x");
  EXPECT_EQ(row_text(2), "err");
  EXPECT_EQ(row_text(3), "7c");
}

TEST_F(StreamTest, LongFormattedOutputIsNotCut) {
  std::string big(2000, 'q');
  pc::File* f = pc::fopen("big.txt", "wb");
  EXPECT_EQ(pc::fprintf(f, "<%s>", big.c_str()), 2002);
  pc::fclose(f);
  EXPECT_EQ(read_file("big.txt"), "<" + big + ">");
}

}  // namespace
