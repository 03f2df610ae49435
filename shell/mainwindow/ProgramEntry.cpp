#include "ProgramEntry.h"

#include <QApplication>

#include <filesystem>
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

// What a start that ends without handing over tells, by its language keys, and in English where
// neither a settings file nor a language file can be used.
struct InstanceEndText {
    SingleInstance::Ending ending;
    const char* titleKey;
    const char* textKey;
    const char* title;
    const char* text;
};

constexpr InstanceEndText kInstanceEndTexts[] = {
    {SingleInstance::Ending::kUnanswered, "err.InstanceUnanswered.Title", "err.InstanceUnanswered.Message",
     "Zoravex already runs",
     "Zoravex already runs for this user but did not answer in time, so this start ends: two running at once "
     "would both write one settings file.\nSwitch to the running one, or close it and start again."},
    {SingleInstance::Ending::kBusy, "err.InstanceBusy.Title", "err.InstanceBusy.Message", "Zoravex is busy",
     "Zoravex already runs for this user, but it takes no file now: the files handed to it wait there behind an "
     "open box, or it is closing. This start ends, and hands nothing over.\nAnswer the box in the running "
     "Zoravex, or let it close, and then try again."},
    {SingleInstance::Ending::kNotTaken, "err.InstanceNotTaken.Title", "err.InstanceNotTaken.Message",
     "File not opened",
     "Zoravex already runs for this user, but it let this start's file go: the start came for its answer too "
     "late (it, or the running Zoravex, was stopped or slowed down), or the running Zoravex was closing. The "
     "file is not opened.\nTry again."},
};

// A start that ends without handing over says why, in the language of the settings, which it
// only reads: this start writes nothing.
void ShowInstanceEnd(const std::string& appDir, SingleInstance::Ending ending)
{
    const InstanceEndText* said = &kInstanceEndTexts[0];
    for (const InstanceEndText& text : kInstanceEndTexts)
        if (text.ending == ending)
            said = &text;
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
    MessageBoxRequest request{BoxIcon::Warning, BoxButtons::Ok, LangText("FormMain", said->titleKey),
                              LangText("FormMain", said->textKey)};
    // Without a usable settings or language file, English says it.
    if (request.title.empty() || request.text.empty()) {
        request.title = said->title;
        request.text = said->text;
    }
    // The running emulator's window comes to the front as it answers, also after this box shows.
    request.aboveOthers = true;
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

// The length of the UTF-8 sequence at text[at], 0 when it is none (cut short, overlong, a
// surrogate, past U+10FFFF).
size_t Utf8Length(std::string_view text, size_t at, char32_t* code)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t value = 0, least = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

}  // namespace

QString NameText(std::string_view bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        const size_t length = Utf8Length(bytes, at, &code);
        if (length == 0) {
            text.append(QChar(char16_t(0xDC00 | static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        text.append(QString::fromUcs4(&code, 1));
        at += length;
    }
    return text;
}

std::string NameBytes(const QString& name)
{
    std::string bytes;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            bytes += char(unit & 0xFF);
            continue;
        }
        // Any other text, a surrogate pair included, as its UTF-8.
        const qsizetype length = QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
                                         QChar::isLowSurrogate(name.at(i + 1).unicode())
                                     ? 2
                                     : 1;
        bytes += name.mid(i, length).toStdString();
        i += length - 1;
    }
    return bytes;
}

// Counted from the working folder, by its bytes.
static QString AbsoluteName(const QString& name)
{
    std::error_code error;
    const std::filesystem::path made = std::filesystem::absolute(NameBytes(name), error);
    return error ? name : NameText(made.string());
}

QStringList ProgramArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << NameText(argv[i]);
    return arguments;
}

int RunEmulator(const QStringList& arguments, const EntryOptions& entry, StartOptions options)
{
    // A relative name counts from the folder it was typed in, also when a running instance,
    // which runs in a folder of its own, opens it.
    // The name's bytes stay as they are, to the open and the recent files.
    std::optional<QString> file;
    if (arguments.size() > 1)
        file = arguments.at(1).isEmpty() ? QString() : AbsoluteName(arguments.at(1));

    SingleInstance instance;
    instance.SetAnswerTime(entry.instanceAnswerMs);
    const SingleInstance::Names names = SingleInstance::NamesFor(
        QCoreApplication::applicationFilePath(), entry.instancePlace.value_or(InstancePlace::FromEnvironment()));
    if (instance.Check(names, file)) {
        if (instance.Ended() == SingleInstance::Ending::kHandedOver)
            return 0;
        ShowInstanceEnd(options.appDir, instance.Ended());
        return 1;
    }
    // Until the window can take a file, a later start is told to try again, as under any box:
    // under the start-up error's box too, after which this instance ends. Such a start, still
    // trying then, runs itself.
    instance.SetReceiving(false);

    QApplication::setApplicationName(QStringLiteral("Zoravex"));
    if (file)
        options.commandLineFile = NameBytes(*file);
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
    instance.SetRoomForFile(
        [main](const QString& path, int promised) { return main->HasRoomForFile(NameBytes(path), promised); });
    QObject::connect(&instance, &SingleInstance::fileReceived, main,
                     [main](const QString& path) { main->ReceiveFile(NameBytes(path)); });
    instance.SetReceiving(true);
    main->show();
    if (entry.runEventLoop)
        QApplication::exec();
    return 0;
}
