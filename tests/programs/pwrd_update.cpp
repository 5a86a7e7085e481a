// One node's PWRD update, as the door makes it after its caller has left,
// in a process of its own: for tests that kill it part-way or run many at
// once. Works in the current folder on PWRD and QUOTIX.PWD.
//
//   prog_pwrd_update LEVEL ALLOWANCE [DIE-BEFORE-CHANGE] [local|smb|smb-unnoticed]
//
// LEVEL's line gets ALLOWANCE (thousands of bytes); the process is killed
// just before its DIE-BEFORE-CHANGE-th file change (0: never); smb makes
// the folder an SMB share that refuses renames over files, smb-unnoticed
// the same without statfs telling. Exit 0: PWRD updated; 5: it was not.
#include <cstdlib>
#include <cstring>

#include "pc/dos/dos.h"
#include "pc/pc.h"
#include "quotix/pwrd.h"
#include "quotix/ratio.h"

namespace {

int update(int argc, char** argv) {
  if (argc < 3) return 2;
  ratio_rec r{};
  r.f_ratio = 1;
  verdict v{};
  v.found = 1;
  v.byte_left = int32_t(std::atol(argv[2]) * 1000);
  if (argc > 4 && std::strcmp(argv[4], "smb") == 0)
    pc::dos::pretend_smb_renames(pc::dos::SmbRenames::kNoticed);
  if (argc > 4 && std::strcmp(argv[4], "smb-unnoticed") == 0)
    pc::dos::pretend_smb_renames(pc::dos::SmbRenames::kUnnoticed);
  if (argc > 3) pc::dos::die_before_change(std::atol(argv[3]));
  return update_pwrd_file("QUOTIX.PWD", "PWRD", uint16_t(std::atoi(argv[1])), r, v) ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, update); }
