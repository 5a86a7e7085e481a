// Every program speaks as a sysop expects of a command: --help and
// --version on standard output with exit 0 and LF line ends, headless or
// not; an option it does not have is exit 64 with one line on standard
// error; an I/O error names the file. One table over the programs.
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

Ran run_tool(const fs::path& dir, const std::vector<std::string>& argv,
             const std::vector<std::string>& env) {
  std::vector<std::string> full = argv;
  full[0] = binary_dir() + "/" + argv[0];
  return run_program(dir, full, env);
}

TEST(Conventions, EveryProgramAnswersAsACommandShould) {
  const struct {
    std::vector<std::string> argv;
    int code;
    std::string out_starts;  // the start of standard output; "" for none at all
    std::string err;         // the whole of standard error
  } rows[] = {
      {{"quotix", "--help"}, 0, "QUOTIX 1.4, the upload/download ratio door for PCBoard\n\n", ""},
      {{"quotix", "-h"}, 0, "QUOTIX 1.4, the upload/download ratio door for PCBoard\n\n", ""},
      {{"quotix", "--version"}, 0, "QUOTIX 1.4\nWICKET door kit 1.4\n", ""},
      {{"quotix", "--frobnicate"},
       64,
       "",
       "quotix: command line: unknown option --frobnicate; quotix --help tells more\n"},
      {{"quotix", "--check", "PWRD", "extra"},
       64,
       "",
       "quotix: command line: --check takes one PWRD at most; quotix --help tells more\n"},
      {{"wicket-attach", "--help"}, 0, "Usage: wicket-attach PATH ", ""},
      {{"wicket-attach", "--version"}, 0, "wicket-attach (WICKET door kit) 1.4\n", ""},
      {{"wicket-attach", "--frobnicate"},
       64,
       "",
       "wicket-attach: unknown option --frobnicate; wicket-attach --help tells more\n"},
      {{"wicket-attach"},
       64,
       "",
       "wicket-attach: no PATH to attach to; wicket-attach --help tells more\n"},
      {{"wicket-attach", "--list"},
       64,
       "",
       "wicket-attach: --list takes one DIR; wicket-attach --help tells more\n"},
      {{"wicket-info", "--help"}, 0, "Usage: wicket-info DROPFILE", ""},
      {{"wicket-info", "--version"}, 0, "wicket-info (WICKET door kit) 1.4\n", ""},
      {{"wicket-info", "--frobnicate"},
       64,
       "",
       "wicket-info: unknown option --frobnicate; wicket-info --help tells more\n"},
      {{"wicket-info"},
       64,
       "",
       "wicket-info: wants DROPFILE [USERSFILE]; wicket-info --help tells more\n"},
      {{"mkpcbsys", "--help"}, 0, "Usage: mkpcbsys", ""},
      {{"mkpcbsys", "--version"}, 0, "mkpcbsys (WICKET door kit) 1.4\n", ""},
      {{"mkpcbsys", "--frobnicate"},
       64,
       "",
       "mkpcbsys: unknown option --frobnicate; mkpcbsys --help tells more\n"},
      {{"mkusersys", "--help"}, 0, "Usage: mkusersys", ""},
      {{"mkusersys", "--version"}, 0, "mkusersys (WICKET door kit) 1.4\n", ""},
      {{"mkusersys", "--frobnicate"},
       64,
       "",
       "mkusersys: unknown option --frobnicate; mkusersys --help tells more\n"},
      {{"mkdoorsys", "--help"}, 0, "Usage: mkdoorsys", ""},
      {{"mkdoorsys", "--version"}, 0, "mkdoorsys (WICKET door kit) 1.4\n", ""},
      {{"mkdoorsys", "--frobnicate"},
       64,
       "",
       "mkdoorsys: unknown option --frobnicate; mkdoorsys --help tells more\n"},
      {{"quotix-start", "--help"}, 0, "usage: quotix-start ", ""},
      {{"quotix-start", "--version"}, 0, "quotix-start 1.4\n", ""},
      {{"quotix-start", "--frobnicate"},
       64,
       "",
       "quotix-start: usage: quotix-start [--attach DIR[,group=NAME]] "
       "door32|enigma|stdio|node NODE_DIR [DROPFILE] [PORT]\n"},
      {{"wicket-start", "--help"}, 0, "usage: wicket-start ", ""},
      {{"wicket-start", "--version"}, 0, "wicket-start 1.4\n", ""},
      {{"wicket-start", "stdio", "."},
       64,
       "",
       "wicket-start: no -- before the door's command\n"
       "wicket-start: usage: wicket-start [--attach DIR[,group=NAME]] "
       "door32|enigma|stdio|node NODE_DIR [DROPFILE] [PORT] -- DOOR [ARGS...]\n"},
  };
  Node node("conventions");
  const std::string pwrd = node.read("PWRD");
  for (const auto& row : rows) {
    std::string line;
    for (const auto& a : row.argv) line += a + " ";
    // Headless, and with a setting the PC could not boot with: a question
    // about the program is answered all the same.
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{"PC_CONSOLE=none"},
          std::vector<std::string>{"PC_CONSOLE=/nonexistent/tty"}}) {
      SCOPED_TRACE(line + env[0]);
      if (row.code != 0 && env[0] != "PC_CONSOLE=none") continue;
      Ran r = run_tool(node.dir, row.argv, env);
      EXPECT_EQ(r.code, row.code);
      if (row.out_starts.empty())
        EXPECT_EQ(r.out, "");
      else
        EXPECT_EQ(r.out.substr(0, row.out_starts.size()), row.out_starts) << r.out;
      EXPECT_EQ(r.out.find('\r'), std::string::npos) << "CR in standard output";
      EXPECT_EQ(r.err, row.err);
    }
  }
  // Nothing a question asks leaves anything behind in the folder it runs in.
  EXPECT_FALSE(fs::exists(node / "QUOTIX.LOG"));
  EXPECT_EQ(node.read("PWRD"), pwrd);
}

// An answer that cannot be written is an I/O error that names what.
TEST(Conventions, AnswerThatCannotBeWrittenIsAnIoError) {
  Node node("conventions_full");
  for (const char* program : {"quotix", "wicket-attach"}) {
    for (const char* question : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(program) + " " + question);
      int code;
      {
        Process p({binary_dir() + "/" + program, question}, {"PC_CONSOLE=none"}, node.dir,
                  "/dev/full", node / ".err");
        code = p.wait_for(seconds(20)).value_or(-1);
      }
      EXPECT_EQ(code, 74);
      EXPECT_EQ(read_file(node / ".err"),
                std::string(program) + ": standard output: No space left on device\n");
    }
  }
}

// wicket-attach given a folder or a plain file says what is there, in a
// terminal as a sysop runs it, rather than taking it for a socket whose
// door has ended.
TEST(Conventions, AttachSaysWhatAPathThatIsNoSocketIs) {
  Node node("conventions_attach");
  const struct {
    std::string path;
    std::string line;
  } rows[] = {
      {node.dir.string(), node.dir.string() +
                              ": a folder, not a door's socket (wicket-attach "
                              "--list " +
                              node.dir.string() + " shows the sockets in it)"},
      {(node / "PWRD").string(), (node / "PWRD").string() + ": a plain file, not a door's socket"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    std::string said = test_support::shell_output(
        "script -qec " +
        shell_quote(shell_quote(wicket_attach()) + " " + shell_quote(row.path) + "; echo rc=$?") +
        " /dev/null");
    EXPECT_NE(said.find("wicket-attach: " + row.line + "\r\nrc=1"), std::string::npos) << said;
  }
}

// With 2>&1 into a pipe, each line the door says on standard error comes
// once, with the LF of a Linux line.
TEST(Conventions, StandardErrorLinesComeOnceThroughAPipe) {
  Node node("conventions_stderr");
  fs::remove(node / "QUOTIX.LOG");
  std::string out = test_support::shell_output(
      "cd " + shell_quote(node.dir.string()) + " && env -u PC_CONSOLE PC_CLOCK=virtual " +
      "script -qec " + shell_quote(shell_quote(quotix()) + " a b 2>&1 | cat > piped.txt") +
      " /dev/null");
  std::string piped = node.read("piped.txt");
  const std::string line =
      "quotix: command line: three arguments wanted (drop file, door user file, PWRD), 2 given; "
      "quotix --help tells more\n";
  EXPECT_EQ(piped.rfind(line, 0), 0u) << piped;
  EXPECT_EQ(piped.find("three arguments", line.size()), std::string::npos) << piped;
}

}  // namespace
}  // namespace e2e
