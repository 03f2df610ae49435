// Tarnwick: the tape manager's program entry.

#include <csignal>

#include <QApplication>

#include "PortAudioLibrary.h"
#include "portaudio_backend.h"
#include "tarnwick_entry.h"
#include "common/output_files.h"

int main(int argc, char* argv[])
{
    // A tape written to a pipe whose reader went away fails with its message; the signal would
    // end the program with the tape being edited in it.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit fails a save as a full disk does; the signal would end the program.
    CatchFileSizeLimit();
    QApplication app(argc, argv);
    // Without the library the window still edits tapes; the devices then fail to open.
    PortAudioLibrary audioLibrary;
    PortAudioBackend backend;
    return RunTarnwick(backend);
}
