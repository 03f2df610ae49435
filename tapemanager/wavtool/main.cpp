#include <cstdio>

#include "wav_tool.h"

int main(int argc, char* argv[])
{
    return RunTarnwickWav(argc, argv, stderr);
}
