#include "tarnwick_entry.h"

#include <exception>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "TFormTapeBrowser.h"
#include "tarnwick_boxes.h"
#include "common/app_paths.h"
#include "common/ui/message_box.h"
#include "common/ui/program_stop.h"
#include "common/ui/qt_translation.h"

int RunTarnwick(AudioBackend& backend, const std::function<void(TFormTapeBrowser&)>& shown)
{
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    InitAppPaths();
    // What the shared Qt-free code reports shows as a box, not only on standard error.
    InstallMessageBoxReporter();
    // Tarnwick speaks Slovak, and so do Qt's buttons and file dialogs in it.
    UseQtTranslation(QStringLiteral("sk"));
    try {
        TFormTapeBrowser window(backend);
        if (const QScreen* screen = QApplication::primaryScreen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        // SIGTERM, SIGINT and SIGHUP close the window as its own close does, asking nothing;
        // its temporary copies of tapes go with it.
        const ProgramStop stop(
            [&window] {
                window.CloseOnStop();
                QCoreApplication::quit();
            },
            AnswerBoxesAtOnce);
        window.show();
        if (shown)
            shown(window);
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Tarnwick"), QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
