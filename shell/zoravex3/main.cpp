// Zoravex3: the PMD 85 emulator's desktop program.

#include <QApplication>

#include "ProgramEntry.h"

int main(int argc, char* argv[])
{
    // The game-controller library would turn SIGINT and SIGTERM into events nobody reads, and
    // the program could not be stopped from outside.
    qputenv("SDL_NO_SIGNAL_HANDLERS", "1");
    QApplication app(argc, argv);
    return RunEmulator(QApplication::arguments(), EntryOptions{}, StartOptions{});
}
