// The run: the command line, the start-up checks, the sysop's commands
// and the exit codes.
#pragma once

#include <cstdint>
#include <string>

// The program: the run sequence from the command line to the exit code.
int quotix_main(int argc, char** argv);

// Exit codes besides 0 (the run did its work) and the usage screens' 1 to
// 4; a setting that cannot be used is pc::EXIT_BAD_SETTING.
constexpr int kExitPwrdNotUpdated = 5;  // the run did its work but could not update PWRD
constexpr int kExitNoKeyboard = 6;      // a local session nobody can answer
constexpr int kExitDoorNotOpened = 10;  // plus wk_open_door's result: 11 to 20
constexpr int kExitNoLine = 7;          // the drop file's COM port has no line
constexpr int kExitUsage = 64;          // a sysop's command given wrong (--check, options)
constexpr int kExitCannotWrite = 74;    // a file the run writes cannot be written

// The drop-file names the kit knows, "PCBOARD.SYS, ..., DORINFOn.DEF, ...".
std::string known_dropfile_names();
// Start-up checks (startup.cpp); each failure is said with say_failure.
// Why argument `position` (1 to 3) cannot be used, or "" when it can.
std::string argument_problem(int position, const char* path);
void say_door_not_opened(const char* dropfile, int16_t result);
// Whether the run can be served, before anything waits or is written: the
// drop file reads, the files the run writes can be written, and the
// caller's COM port has a line. 0, or the exit code, said.
int refuse_unservable_run(const char* dropfile);
// Warns when a caller waits on a COM line of a local session, or when a
// remote session's port has nothing on its line.
void warn_about_com_wiring(const char* dropfile);
// Says so and returns true for a local session without a local keyboard.
bool refuse_without_keyboard(const char* dropfile);

// The commands a sysop runs by hand (commands.cpp): --check [PWRD] and
// options the door does not have. The exit code, or -1 for a door run.
int sysop_command(int argc, char** argv);
// The answer to --help, -h or --version, for standard output as it is
// (LF line ends), or "" when the command line asks something else.
std::string sysop_answer(int argc, char** argv);
// --check: QUOTIX.CNF and PWRD as a run reads them; 0 when there is
// nothing to report, 1 otherwise.
int check_node(const char* pwrd_path);
