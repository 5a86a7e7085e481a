// The Debian packages as a sysop gets them: `make deb` builds them from a
// copy of the tree (lintian checks them there), dpkg installs them into a
// scratch root, the installed door serves a telnet caller from the
// installed template, a door builds against the installed kit, and purging
// both packages leaves nothing behind.
#include <unistd.h>

#include <functional>
#include <set>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using std::chrono::seconds;

std::string run(const std::string& command, int* rc) {
  return test_support::shell_output(command + " 2>&1", rc);
}

bool have(const std::string& tool) {
  return !test_support::shell_output("command -v " + tool).empty();
}

// The package files `make deb` left in `dir` for `name`, the newest first.
fs::path package_file(const fs::path& dir, const std::string& name) {
  fs::path best;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string file = e.path().filename().string();
    if (file.rfind(name + "_", 0) == 0 && file.size() > 4 &&
        file.compare(file.size() - 4, 4, ".deb") == 0 &&
        (best.empty() || fs::last_write_time(e.path()) > fs::last_write_time(best)))
      best = e.path();
  }
  return best;
}

// Everything under `root` but the package database, relative to it.
std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = e.path().lexically_relative(root).string();
    if (rel != "var" && rel != "var/lib" && rel.rfind("var/lib/dpkg", 0) != 0) found.insert(rel);
  }
  return found;
}

TEST(Package, DebServesACallerFromItsTemplateAndPurgesClean) {
  for (const char* tool : {"dpkg-buildpackage", "dh", "dpkg-deb", "dpkg", "git"})
    if (!have(tool))
      GTEST_SKIP() << tool << " is not installed (make deps installs dpkg-dev, debhelper and "
                   << "lintian): the Debian package is not built or tried";
  const fs::path debs = fs::path(binary_dir()) / "package-deb";
  int rc = -1;
  std::string out = run("make -s -C " + shell_quote(source_dir()) +
                            " deb DEB_DIR=" + shell_quote(debs.string()) + " JOBS=4",
                        &rc);
  ASSERT_EQ(rc, 0) << out;
  const fs::path quotix_deb = package_file(debs, "quotix");
  const fs::path dev_deb = package_file(debs, "libwicket-dev");
  ASSERT_FALSE(quotix_deb.empty()) << out;
  ASSERT_FALSE(dev_deb.empty()) << out;

  const fs::path work = fs::path(binary_dir()) / "e2e-nodes" / "package";
  fs::remove_all(work);
  const fs::path root = work / "root";
  // As root, dpkg itself into the scratch root, its own database there;
  // otherwise the packages' contents unpacked, and removed by their lists.
  const bool with_dpkg = geteuid() == 0;
  std::vector<std::string> listed;
  if (with_dpkg) {
    fs::create_directories(root / "var/lib/dpkg/info");
    fs::create_directories(root / "var/lib/dpkg/updates");
    write_file(root / "var/lib/dpkg/status", "");
    write_file(root / "var/lib/dpkg/available", "");
    out = run("dpkg --root=" + shell_quote(root.string()) + " --force-depends --install " +
                  shell_quote(quotix_deb.string()) + " " + shell_quote(dev_deb.string()),
              &rc);
    ASSERT_EQ(rc, 0) << out;
  } else {
    fs::create_directories(root);
    for (const fs::path& deb : {quotix_deb, dev_deb}) {
      out = run("dpkg-deb -x " + shell_quote(deb.string()) + " " + shell_quote(root.string()), &rc);
      ASSERT_EQ(rc, 0) << out;
      for (const std::string& line : lines_of(test_support::shell_output(
               "dpkg-deb --fsys-tarfile " + shell_quote(deb.string()) + " | tar -t")))
        listed.push_back(line);
    }
  }

  // Where Debian wants each thing, the template's PWRD private.
  const fs::path usr = root / "usr";
  std::string multiarch = test_support::shell_output("dpkg-architecture -q DEB_HOST_MULTIARCH");
  while (!multiarch.empty() && multiarch.back() == '\n') multiarch.pop_back();
  for (const char* file :
       {"bin/quotix", "bin/quotix-start", "bin/wicket-start", "bin/wicket-attach",
        "bin/wicket-info", "bin/mkusersys", "share/man/man1/quotix.1.gz",
        "share/man/man1/wicket-start.1.gz", "share/man/man3/wicket.3.gz",
        "share/quotix/node/QUOTIX.CNF", "share/doc/quotix/copyright",
        "share/doc/libwicket-dev/copyright", "include/wicket/wicket.h", "include/pc/pc.h"})
    EXPECT_TRUE(fs::exists(usr / file)) << file;
  EXPECT_TRUE(fs::exists(usr / "share/doc/quotix/README.md") ||
              fs::exists(usr / "share/doc/quotix/README.md.gz"));
  const fs::path libdir = usr / "lib" / multiarch;
  for (const char* file : {"libwicket.a", "libpc.a", "pkgconfig/wicket.pc"})
    EXPECT_TRUE(fs::exists(libdir / file)) << file;
  EXPECT_EQ(fs::status(usr / "share/quotix/node/PWRD").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);

  // A board from the installed template, the installed start script under
  // a DOOR32.SYS host, a caller who is new to the board.
  const fs::path board = work / "board";
  const fs::path node = work / "node";
  fs::create_directories(node);
  fs::create_directories(board);
  for (const auto& e : fs::directory_iterator(usr / "share/quotix/node"))
    fs::copy_file(e.path(), board / e.path().filename());
  int port = free_port();
  Process host(
      {"env", "-u", "PC_COM1", "-u", "PC_CONSOLE", python(), source_dir() + "/tests/e2e/host.py",
       "door32", "--listen", std::to_string(port), "--node", node.string(), "--rc", ".rc", "--",
       (usr / "bin/quotix-start").string(), "door32", "{dropFileDir}"},
      {"QUOTIX_BOARD=" + board.string()}, node, node / "host.out");
  auto caller =
      start_caller(port, {"expect", "Press (Enter) to continue:", "send", "\\r", "wait-close"},
                   node, node / "caller.out");
  ASSERT_EQ(caller->wait_for(seconds(40)), 0)
      << read_file(node / "caller.out") << read_file(node / "host.out");
  ASSERT_EQ(host.wait_for(seconds(20)), 0) << read_file(node / "host.out");
  EXPECT_TRUE(hands_back(
      board, {.pwrd = std::nullopt,
              .pwd = std::nullopt,
              .pcboard_sys = std::nullopt,
              .log = {{{.date = "", .time = "", .user = "JOHN SMITH", .level = 10, .calls = 1}}}}));

  // The example door from the -dev package builds against its kit.
  const fs::path hello = work / "hello-door";
  fs::copy(usr / "share/doc/libwicket-dev/examples/hello-door", hello);
  out = run("env PKG_CONFIG_PATH=" + shell_quote((libdir / "pkgconfig").string()) + " make -C " +
                shell_quote(hello.string()),
            &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_TRUE(fs::exists(hello / "hello-door"));

  if (with_dpkg) {
    out = run("dpkg --root=" + shell_quote(root.string()) + " --purge quotix libwicket-dev", &rc);
    ASSERT_EQ(rc, 0) << out;
  } else {
    // Files first, then the folders from the deepest up.
    std::sort(listed.begin(), listed.end(), std::greater<>());
    for (const std::string& entry : listed) {
      if (entry == "./" || entry == ".") continue;  // the root itself stays
      fs::path p = root / entry;
      std::error_code ec;
      if (fs::is_directory(fs::symlink_status(p)))
        fs::remove(p, ec);  // only when empty
      else
        fs::remove(p);
    }
  }
  std::set<std::string> left = files_under(root);
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

}  // namespace
}  // namespace e2e
