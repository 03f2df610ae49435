#pragma once
// The emulator's program entry behind main(): the hand-over to a running instance, the main
// window's start-up with its status, the other windows and the event loop, which a stop signal
// (SIGTERM, SIGINT, SIGHUP) ends through the window's close.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

#include "SingleInstance.h"
#include "TFormMain.h"

struct EntryOptions {
    // Where the single-instance socket lies; unset: as the environment says.
    std::optional<InstancePlace> instancePlace;
    bool runEventLoop = true;
    // How long a start tries to reach a running instance that does not answer.
    int instanceAnswerMs = SingleInstance::kAnswerMs;
};

// The command line as its bytes: a name that is no UTF-8 (an old archive's Latin-2 name) keeps
// every byte, each byte that is no part of UTF-8 held as a lone surrogate U+DC80-U+DCFF, which no
// decoded text holds. QCoreApplication::arguments() would turn such bytes into U+FFFD, naming
// another file.
QStringList ProgramArguments(int argc, char* argv[]);
// The bytes of a name made so (and of any plain text: its UTF-8).
std::string NameBytes(const QString& name);
QString NameText(std::string_view bytes);

// arguments: the command line with the program first; a second argument is the file to open.
// Returns the exit code: 0, also after handing over to a running instance or a stop signal; 1
// when the settings file could not be used, or a running instance did not take the hand-over,
// after its message box.
int RunEmulator(const QStringList& arguments, const EntryOptions& entry, StartOptions options);
