// QUOTIX: boots the virtual PC and runs the door in it.
#include "pc/pc.h"
#include "quotix/run.h"

int main(int argc, char** argv) { return pc::run(argc, argv, quotix_main); }
