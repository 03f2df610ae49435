#include "ProgramEntry.h"

#include <QApplication>
#include <QFileInfo>

#include <memory>
#include <optional>

#include "SingleInstance.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/messages.h"
#include "common/settings_xml.h"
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

// A start that ends because the running instance did not take the hand-over says so, in the
// language of the settings, which it only reads: this start writes nothing.
void ShowInstanceUnanswered(const std::string& appDir)
{
    InitAppPaths();
    if (!appDir.empty())
        AppDir = appDir.back() == '/' ? appDir : appDir + "/";
    std::string language;
    SettingsDocument settings;
    if (settings.Open(AppDir + "Zoravex.xml", AppVersion) == kSettingsOk)
        XmlReadString(XmlFindNode(settings.Root(), "General"), "language", language);
    settings.Close();
    if (!language.empty())
        (void)LoadLanguageStore(language);
    MessageBoxRequest request{BoxIcon::Warning, BoxButtons::Ok, LangText("FormMain", "err.InstanceUnanswered.Title"),
                              LangText("FormMain", "err.InstanceUnanswered.Message")};
    // Without a usable settings or language file, English says it.
    if (request.title.empty() || request.text.empty()) {
        request.title = "Zoravex already runs";
        request.text = "Zoravex already runs for this user but did not answer in time, so this start ends: two "
                       "running at once would both write one settings file.\nSwitch to the running one, or close "
                       "it and start again.";
    }
    ShowMessageBox(nullptr, request);
    FreeAppPaths();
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
    instance.SetAnswerTime(entry.instanceAnswerMs);
    const QString socketPath = SingleInstance::SocketPath(QCoreApplication::applicationFilePath(),
                                                          entry.instancePlace.value_or(InstancePlace::FromEnvironment()));
    if (instance.Check(socketPath, file)) {
        if (!instance.Unanswered())
            return 0;
        ShowInstanceUnanswered(options.appDir);
        return 1;
    }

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
    // SIGTERM, SIGINT and SIGHUP close the window as its own close does; the files handed over
    // and waiting for a command to end open no more.
    const ProgramStop stop([main] { main->CloseOnStop(); }, [main] { main->EndHandOvers(); });
    QObject::connect(&instance, &SingleInstance::activationRequested, main, [main] {
        if (main->isMinimized())
            main->showNormal();
        main->raise();
        main->activateWindow();
    });
    // A file handed over while the window has no room for it is asked for again.
    instance.SetRoomForFile([main](const QString& path) { return main->HasRoomForFile(path.toStdString()); });
    QObject::connect(&instance, &SingleInstance::fileReceived, main,
                     [main](const QString& path) { main->ReceiveFile(path.toStdString()); });
    main->show();
    if (entry.runEventLoop)
        QApplication::exec();
    return 0;
}
