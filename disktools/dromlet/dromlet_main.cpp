/*
 * Runs Dromlet once over the process arguments, printing to standard output; its status becomes
 * the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "dromlet.h"
#include "common/output_files.h"

int main(int argc, char** argv)
{
    CatchFileSizeLimit();
    UndoOutputsOnStop();
    std::vector<std::string> args(argv, argv + argc);
    zv::dromlet::Dromlet dromlet(std::cout, zv::dromlet::WaitForKeyOnTerminal);
    return dromlet.Run(args);
}
