// Tarnwick: the tape manager's program entry.

#include <csignal>
#include <exception>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "PortAudioLibrary.h"
#include "TFormTapeBrowser.h"
#include "portaudio_backend.h"
#include "common/app_paths.h"
#include "common/output_files.h"
#include "common/ui/message_box.h"
#include "common/ui/qt_translation.h"

int main(int argc, char* argv[])
{
    // A tape written to a pipe whose reader went away fails with its message; the signal would
    // end the program with the tape being edited in it.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit fails a save as a full disk does; the signal would end the program.
    CatchFileSizeLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    InitAppPaths();
    // What the shared Qt-free code reports shows as a box, not only on standard error.
    InstallMessageBoxReporter();
    // Tarnwick speaks Slovak, and so do Qt's buttons and file dialogs in it.
    UseQtTranslation(QStringLiteral("sk"));
    // Without the library the window still edits tapes; the devices then fail to open.
    PortAudioLibrary audioLibrary;
    PortAudioBackend backend;
    try {
        TFormTapeBrowser window(backend);
        if (const QScreen* screen = QApplication::primaryScreen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        window.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Tarnwick"), QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
