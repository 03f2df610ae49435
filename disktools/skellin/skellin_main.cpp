/*
 * Runs the DSK conversion on the command-line arguments after the program name, reporting on
 * standard output and error.
 */
#include <iostream>
#include <string>
#include <vector>

#include "skellin.h"
#include "common/output_files.h"

int main(int argc, char** argv)
{
    CatchFileSizeLimit();
    UndoOutputsOnStop();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return zv::skellin::ConvertDsk(args, std::cout, std::cerr);
}
