#include "ProgramEntry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MainWindowTestSupport.h"
#include "SingleInstance.h"
#include "common/app_paths.h"
#include "common/messages.h"
#include "common/test_support.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"

namespace fs = std::filesystem;

namespace {

struct BrokenSettingsCase {
    const char* name;
    const char* content;   // null: no settings file
    const char* title;
    const char* text;
};

class BrokenSettings : public ::testing::TestWithParam<BrokenSettingsCase> {};

// The program in the folder, under a socket name of its own, without its event loop: its exit code.
int RunInFolder(const fs::path& dir, const char* name)
{
    StartOptions options;
    options.appDir = dir.string();
    options.runEmulationThread = false;
    UseTestSound(options);
    EntryOptions entry;
    entry.serverName = QStringLiteral("zv-entry-test-%1-%2").arg(::getpid()).arg(QString::fromLatin1(name));
    entry.runEventLoop = false;
    return RunEmulator({QStringLiteral("zoravex3")}, entry, options);
}

TEST_P(BrokenSettings, ShowTheirMessageAndEndWithCodeOne)
{
    TestApp();
    const BrokenSettingsCase& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("entry-" + std::to_string(::getpid()) + "-" + c.name);
    fs::create_directories(dir);
    if (c.content)
        std::ofstream(dir / "Zoravex.xml") << c.content;
    std::vector<MessageBoxRequest> shown;
    MessageBoxRunner previous = SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        shown.push_back(r);
        return BoxResult::Ok;
    });

    const int code = RunInFolder(dir, c.name);

    SetMessageBoxRunner(previous);
    fs::remove_all(dir);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(shown[0].title, c.title);
    EXPECT_EQ(shown[0].text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenSettings,
    ::testing::Values(
        BrokenSettingsCase{"WrongVersion", "<?xml version=\"1.0\"?><Zoravex version=\"0.0.0.1\"/>", "Bad config file version",
                           "Config file version mismatch to application version!"},
        BrokenSettingsCase{"NotXml", "this is no settings file", "Error in config file", "Config file is incorrect or corrupted!"},
        BrokenSettingsCase{"Missing", nullptr, "Error in config file", "Config file is incorrect or corrupted!"}),
    [](const ::testing::TestParamInfo<BrokenSettingsCase>& info) { return std::string(info.param.name); });

// What the Qt-free code reports shows as a box while the main window lives (here an image of
// the RAOM module that is not there, found as the first show builds the machine), and no more
// once it has gone with the language.
TEST(ProgramEntry, ShowsWhatTheQtFreeCodeReportsInABoxWhileTheWindowLives)
{
    TestApp();
    const ProgramFolder folder([](pugi::xml_node root) {
        root.child("Storages").child("RaomModule").attribute("inserted") = "true";
        root.child("Storages").child("RaomModule").text() = "missing.rwm";
    });
    const MessageReporter before = SetMessageReporter({});
    std::vector<MessageBoxRequest> shown;
    MessageBoxRunner previous = SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        shown.push_back(r);
        return BoxResult::Ok;
    });
    const int code = RunInFolder(folder.dir, "reporter");
    ReportMessage(MessageIcon::Error, "after", "the window has gone");

    SetMessageBoxRunner(previous);
    SetMessageReporter(before);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(shown[0].title, "RAOM module error");
    EXPECT_NE(shown[0].text.find("missing.rwm"), std::string::npos) << shown[0].text;
}

// ---- the built program under a display server

bool WaitFor(const std::function<bool()>& done, int tries, int stepMs)
{
    for (int i = 0; i < tries; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return done();
}

class DisplayServer {
public:
    DisplayServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        for (int n = 90 + ::getpid() % 50; n < 200 && display_.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            server_.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (server_.waitForStarted(5000) && WaitFor([&] { return QFile::exists(socket); }, 100, 50))
                display_ = QStringLiteral(":%1").arg(n);
            else
                Stop();
        }
    }
    ~DisplayServer() { Stop(); }
    const QString& Display() const { return display_; }

private:
    void Stop()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(5000);
        }
    }
    QProcess server_;
    QString display_;
};

// The run command's program in a folder of its own: linked, not copied, beside the shipped
// settings and language files, so it runs apart from other starts of the build's program.
class ProgramCopy {
public:
    ProgramCopy()
    {
        const fs::path bin = ZV_BIN_DIR;
        dir = bin.parent_path() / "tests" / ("zoravex3-start-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::error_code error;
        fs::create_hard_link(bin / "zoravex3", dir / "zoravex3", error);
        if (error)
            fs::copy_file(bin / "zoravex3", dir / "zoravex3");
        fs::copy_file(bin / "Zoravex.xml", dir / "Zoravex.xml");
        fs::copy(bin / "Lang", dir / "Lang", fs::copy_options::recursive);
    }
    ~ProgramCopy()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    QString Program() const { return QString::fromStdString((dir / "zoravex3").string()); }
    fs::path dir;
};

void Kill(QProcess& p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
}

TEST(ProgramStart, RunsUnderADisplayServerAndHandsLaterStartsOver)
{
    TestApp();
    if (!fs::exists(fs::path(ZV_BIN_DIR) / "zoravex3"))
        GTEST_SKIP() << "the program is not built";
    DisplayServer server;
    if (server.Display().isEmpty())
        GTEST_SKIP() << "no display server could start";
    ProgramCopy copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The program's own leaks are not what this start checks.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    auto start = [&](QProcess& p, const QStringList& args) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(copy.Program(), args);
        return p.waitForStarted(10000);
    };
    // An instance listens once a connection to its socket succeeds.
    const QString name = SingleInstance::ServerName(copy.Program());
    auto listening = [&] {
        QLocalSocket probe;
        probe.connectToServer(name);
        return probe.waitForConnected(500);
    };
    // A later start, handing over to the one that listens, ends with 0.
    auto handsOver = [&](const QStringList& args) {
        QProcess later;
        if (!start(later, args))
            return false;
        const bool ended = later.waitForFinished(30000);
        Kill(later);
        return ended && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0;
    };

    QProcess first;
    ASSERT_TRUE(start(first, {}));
    ASSERT_TRUE(WaitFor(listening, 120, 250));
    EXPECT_TRUE(handsOver({QStringLiteral("tape.ptp")}));
    EXPECT_TRUE(handsOver({}));
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed, the first leaves its socket behind; the next start runs all the same.
    Kill(first);
    ASSERT_FALSE(listening());
    QProcess next;
    ASSERT_TRUE(start(next, {}));
    ASSERT_TRUE(WaitFor(listening, 120, 250));
    EXPECT_TRUE(handsOver({}));
    EXPECT_EQ(next.state(), QProcess::Running);
    Kill(next);
    QLocalServer::removeServer(name);
}

// ---- a stop from outside

// Whether the process takes the signal with a handler of its own, or ignores it, as the kernel
// tells ("SigCgt", "SigIgn").
bool SignalIn(qint64 pid, const std::string& field, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

struct StopCase {
    const char* name;
    int signal;          // the stop sent
    int ignored;         // a signal the program was started to ignore, sent first; 0 none
    bool boxOpen;        // the settings as shipped: the box that no monitor ROM is chosen stands open
};

class StoppedProgram : public ::testing::TestWithParam<StopCase> {};

// The built program stopped from outside ends with 0 after its window's close: its settings
// written (the window size, which only the close writes), its single-instance socket gone.
TEST_P(StoppedProgram, ClosesAsItsWindowDoesAndEndsWithZero)
{
    TestApp();
    const StopCase& c = GetParam();
    if (!fs::exists(fs::path(ZV_BIN_DIR) / "zoravex3"))
        GTEST_SKIP() << "the program is not built";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (c.boxOpen && xdotool.isEmpty())
        GTEST_SKIP() << "xdotool, which finds the open box, is not installed";
    DisplayServer server;
    if (server.Display().isEmpty())
        GTEST_SKIP() << "no display server could start";
    ProgramCopy copy;
    const fs::path settings = copy.dir / "Zoravex.xml";
    if (!c.boxOpen) {
        const ProgramFolder folder;   // every model on the test ROM
        fs::copy_file(folder.dir / "Zoravex.xml", settings, fs::copy_options::overwrite_existing);
    }
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(settings.c_str()));
        doc.child("Zoravex").child("Screen").attribute("size") = "none";
        ASSERT_TRUE(doc.save_file(settings.c_str()));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setChildProcessModifier([signal = c.signal, ignored = c.ignored] {
        TakeSignalByDefault(signal);
        if (ignored)
            ::signal(ignored, SIG_IGN);
    });
    program.start(copy.Program(), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint64 pid = program.processId();
    const QString name = SingleInstance::ServerName(copy.Program());
    QString socket;
    const bool ready = WaitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(name);
            if (probe.waitForConnected(500))
                socket = probe.fullServerName();
            return !socket.isEmpty() && SignalIn(pid, "SigCgt", c.signal);
        },
        240, 250);
    const bool boxShown = !c.boxOpen || WaitFor(
        [&] {
            QProcess search;
            search.setProcessEnvironment(env);
            search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(pid), QStringLiteral("--name"),
                                   QStringLiteral("Monitor ROM not chosen")});
            return search.waitForFinished(10000) && search.exitStatus() == QProcess::NormalExit &&
                   search.exitCode() == 0;
        },
        120, 250);
    auto storedSize = [&] {
        pugi::xml_document doc;
        doc.load_file(settings.c_str());
        return std::string(doc.child("Zoravex").child("Screen").attribute("size").value());
    };
    EXPECT_EQ(storedSize(), "none");
    if (c.ignored) {
        EXPECT_TRUE(SignalIn(pid, "SigIgn", c.ignored));
        EXPECT_FALSE(SignalIn(pid, "SigCgt", c.ignored));
        ::kill(static_cast<pid_t>(pid), c.ignored);
    }
    ::kill(static_cast<pid_t>(pid), c.signal);
    const bool ended = program.waitForFinished(60000);
    Kill(program);
    QLocalServer::removeServer(name);

    ASSERT_TRUE(ready);
    EXPECT_TRUE(boxShown);
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socket)) << socket.toStdString();
    EXPECT_EQ(storedSize(), "triple");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StoppedProgram,
    ::testing::Values(StopCase{"Terminated", SIGTERM, 0, false}, StopCase{"HungUp", SIGHUP, 0, false},
                      StopCase{"HungUpWithTerminateIgnored", SIGHUP, SIGTERM, false},
                      StopCase{"InterruptedWithABoxOpen", SIGINT, 0, true}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
