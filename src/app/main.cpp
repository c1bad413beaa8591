// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp -- the gravelwing executable: everything else lives in the library
#include "app/main_loop.h"

int main(int argc, char** argv) {
    return main_run(argc, argv);
}
