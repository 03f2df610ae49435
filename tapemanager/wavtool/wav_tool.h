#pragma once
// tarnwick-wav's whole run, so that tests can run it in their own process: argv[0] is the
// program's name, as main gets it. Reports go to err; the result is the exit status.

#include <cstdio>

int RunTarnwickWav(int argc, const char* const argv[], std::FILE* err);
