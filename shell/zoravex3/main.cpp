// Zoravex3: the PMD 85 emulator's desktop program.

#include <csignal>

#include <QApplication>

#include "ProgramEntry.h"
#include "common/output_files.h"

int main(int argc, char* argv[])
{
    // The game-controller library would turn SIGINT and SIGTERM into events nobody reads; the
    // program's own stop (ProgramStop) takes them, and SIGHUP, and closes the window.
    qputenv("SDL_NO_SIGNAL_HANDLERS", "1");
    // A file written to a pipe whose reader went away fails with its message; the signal would
    // end the program with the user's machine in it.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit fails a save as a full disk does; the signal would end the program.
    CatchFileSizeLimit();
    QApplication app(argc, argv);
    return RunEmulator(ProgramArguments(argc, argv), EntryOptions{}, StartOptions{});
}
