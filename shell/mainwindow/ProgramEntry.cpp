#include "ProgramEntry.h"

#include <QApplication>
#include <QFileInfo>

#include <memory>
#include <optional>

#include "SingleInstance.h"
#include "common/messages.h"
#include "common/ui/message_box.h"
#include "common/ui/program_stop.h"

namespace {

// The settings file is unusable, so no language file is known: the texts stand as they are.
void ShowStartError(int status)
{
    MessageBoxRequest request;
    request.icon = BoxIcon::Error;
    if (status == TFormMain::kStartVersionMismatch) {
        request.title = "Bad config file version";
        request.text = "Config file version mismatch to application version!";
    } else {
        request.title = "Error in config file";
        request.text = "Config file is incorrect or corrupted!";
    }
    ShowMessageBox(nullptr, request);
}

// What the Qt-free code reports (settings not saved, a medium not made, the RAOM image) shows
// as a box of its own while the main window lives. What the windows report as they go, their
// places saved once more after the close has told of a failed save, comes after the language
// is freed: standard error takes it.
class BoxesWhileTheWindowLives {
public:
    BoxesWhileTheWindowLives() { InstallMessageBoxReporter(); }
    ~BoxesWhileTheWindowLives() { SetMessageReporter({}); }
    BoxesWhileTheWindowLives(const BoxesWhileTheWindowLives&) = delete;
    BoxesWhileTheWindowLives& operator=(const BoxesWhileTheWindowLives&) = delete;
};

}  // namespace

int RunEmulator(const QStringList& arguments, const EntryOptions& entry, StartOptions options)
{
    // A relative name counts from the folder it was typed in, also when a running instance,
    // which runs in a folder of its own, opens it.
    std::optional<QString> file;
    if (arguments.size() > 1)
        file = arguments.at(1).isEmpty() ? QString() : QFileInfo(arguments.at(1)).absoluteFilePath();

    SingleInstance instance;
    const QString socketPath = SingleInstance::SocketPath(QCoreApplication::applicationFilePath(),
                                                          entry.instancePlace.value_or(InstancePlace::FromEnvironment()));
    if (instance.Check(socketPath, file))
        return 0;

    QApplication::setApplicationName(QStringLiteral("Zoravex"));
    if (file)
        options.commandLineFile = file->toStdString();
    auto window = std::make_unique<TFormMain>(options);
    const BoxesWhileTheWindowLives boxes;
    if (window->StartStatus() < 0) {
        ShowStartError(window->StartStatus());
        return 1;
    }
    window->CreateToolWindows();
    TFormMain* main = window.get();
    // SIGTERM, SIGINT and SIGHUP close the window as its own close does.
    const ProgramStop stop([main] { main->CloseOnStop(); });
    QObject::connect(&instance, &SingleInstance::activationRequested, main, [main] {
        if (main->isMinimized())
            main->showNormal();
        main->raise();
        main->activateWindow();
    });
    QObject::connect(&instance, &SingleInstance::fileReceived, main,
                     [main](const QString& path) { main->OpenFilePath(path.toStdString()); });
    main->show();
    if (entry.runEventLoop)
        QApplication::exec();
    return 0;
}
