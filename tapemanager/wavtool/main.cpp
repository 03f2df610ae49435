/*
 * Runs tarnwick-wav with its reports on standard error; a file-size limit fails writes.
 */
#include <cstdio>

#include "wav_tool.h"
#include "common/output_files.h"

int main(int argc, char* argv[])
{
    CatchFileSizeLimit();
    return RunTarnwickWav(argc, argv, stderr);
}
