#include "ProgramEntry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "MainWindowTestSupport.h"
#include "SingleInstance.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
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

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The program in the folder, without its event loop: its exit code. Its single-instance socket
// lies in a place of its own unless one is given.
int RunInFolder(const fs::path& dir, const std::optional<InstancePlace>& place = std::nullopt,
                const QStringList& arguments = {})
{
    StartOptions options;
    options.appDir = dir.string();
    options.runEmulationThread = false;
    UseTestSound(options);
    const TempDir runtime;
    EntryOptions entry;
    entry.instancePlace = place.value_or(InstancePlace{Q(runtime.Path()), Q(runtime.Path())});
    entry.runEventLoop = false;
    return RunEmulator(QStringList{QStringLiteral("zoravex3")} + arguments, entry, options);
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

    const int code = RunInFolder(dir);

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
// The command line keeps a name's bytes, UTF-8 or not, through the text the entry and the
// hand-over carry it in.
TEST(ProgramEntry, ArgumentsKeepEveryByteOfAName)
{
    char program[] = "zoravex3";
    char name[] = "bad\xFFx\xC3\xA1\xE2\x82.ptp";   // a stray byte, a letter in UTF-8, a letter cut short
    char* argv[] = {program, name, nullptr};
    const QStringList arguments = ProgramArguments(2, argv);
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments.at(0), QStringLiteral("zoravex3"));
    EXPECT_EQ(NameBytes(arguments.at(1)), std::string(name));
    EXPECT_EQ(arguments.at(1).mid(5, 1), QString::fromUtf8("\xC3\xA1"));
    EXPECT_EQ(NameBytes(QString::fromUtf8("ok \xF0\x9F\x8E\xB5.ptp")), "ok \xF0\x9F\x8E\xB5.ptp");
}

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
    const int code = RunInFolder(folder.dir);
    ReportMessage(MessageIcon::Error, "after", "the window has gone");

    SetMessageBoxRunner(previous);
    SetMessageReporter(before);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(shown[0].title, "RAOM module error");
    EXPECT_NE(shown[0].text.find("missing.rwm"), std::string::npos) << shown[0].text;
}

// A running instance whose socket is gone does not answer: a later start says so in the
// settings' language, ends with 1, and neither opens a window nor writes the settings.
TEST(ProgramEntry, AStartThatTheRunningInstanceDoesNotAnswerSaysSoAndEndsWithOne)
{
    TestApp();
    const ProgramFolder folder([](pugi::xml_node root) { root.child("General").attribute("language") = "slovensky"; });
    const std::string settings = (folder.dir / "Zoravex.xml").string();
    const std::string before = ReadWholeFile(settings);
    const TempDir runtime;
    const InstancePlace place{Q(runtime.Path()), Q(runtime.Path())};
    SingleInstance first;
    const SingleInstance::Names names = SingleInstance::NamesFor(QCoreApplication::applicationFilePath(), place);
    ASSERT_FALSE(first.Check(names, std::nullopt));
    ASSERT_TRUE(QFile::remove(names.socketPath));
    std::vector<MessageBoxRequest> shown;
    MessageBoxRunner previous = SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        shown.push_back(r);
        return BoxResult::Ok;
    });

    StartOptions options;
    options.appDir = folder.dir.string();
    options.runEmulationThread = false;
    UseTestSound(options);
    EntryOptions entry;
    entry.instancePlace = place;
    entry.runEventLoop = false;
    entry.instanceAnswerMs = 200;
    const int code = RunEmulator({QStringLiteral("zoravex3"), QStringLiteral("tape.ptp")}, entry, options);

    SetMessageBoxRunner(previous);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Zoravex už beží");
    EXPECT_EQ(ReadWholeFile(settings), before);
    EXPECT_TRUE(LangText("FormMain", "err.InstanceUnanswered.Title").empty()) << "the language stays loaded";
}

// Serves the events here until done, or for at most the time. What done says.
bool ServeEventsUntil(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The running instance takes no more files (they wait behind its box, or it closes) and answers
// "try again" until the start's time is up: the start says so in the settings' language, not that
// the instance did not answer, and ends with 1.
TEST(ProgramEntry, AStartThatTheRunningInstanceHasNoRoomForSaysSoAndEndsWithOne)
{
    TestApp();
    const ProgramFolder folder([](pugi::xml_node root) { root.child("General").attribute("language") = "slovensky"; });
    const TempDir runtime;
    const InstancePlace place{Q(runtime.Path()), Q(runtime.Path())};
    SingleInstance first;
    ASSERT_FALSE(first.Check(SingleInstance::NamesFor(QCoreApplication::applicationFilePath(), place), std::nullopt));
    first.SetRoomForFile([](const QString&, int) { return false; });
    std::vector<MessageBoxRequest> shown;
    MessageBoxRunner previous = SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        shown.push_back(r);
        return BoxResult::Ok;
    });

    StartOptions options;
    options.appDir = folder.dir.string();
    options.runEmulationThread = false;
    UseTestSound(options);
    EntryOptions entry;
    entry.instancePlace = place;
    entry.runEventLoop = false;
    entry.instanceAnswerMs = 300;
    std::atomic<bool> done{false};
    int code = -1;
    // The start runs beside the first, whose events are served here.
    std::thread later([&] {
        code = RunEmulator({QStringLiteral("zoravex3"), QStringLiteral("tape.ptp")}, entry, options);
        done = true;
    });
    ServeEventsUntil([&] { return done.load(); }, 60000);
    later.join();

    SetMessageBoxRunner(previous);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Zoravex je zaneprázdnený");
    // The running window comes to the front as it answers, also after this box shows.
    EXPECT_TRUE(shown[0].aboveOthers);
}

// A start that comes while the running instance shows its start-up error (here the settings
// file's version) is told to try again, as under any box, and never that its file opens: no
// window would take it. One still trying as the box is answered, and that instance has ended,
// runs itself.
TEST(ProgramEntry, AStartUnderTheStartUpErrorIsToldBusyAndRunsOnceThatInstanceEnds)
{
    TestApp();
    const ProgramFolder folder([](pugi::xml_node root) { root.attribute("version") = "2.9.0.0"; });
    const TempDir runtime;
    const InstancePlace place{Q(runtime.Path()), Q(runtime.Path())};
    const SingleInstance::Names names = SingleInstance::NamesFor(QCoreApplication::applicationFilePath(), place);
    struct Start {
        int answerMs;
        std::atomic<bool> done{false};
        bool ended = false;
        SingleInstance::Ending ending = SingleInstance::Ending::kRuns;
    };
    Start gaveUp{300}, stillTrying{30000};
    std::vector<std::unique_ptr<QThread>> starts;
    std::vector<MessageBoxRequest> shown;
    MessageBoxRunner previous = SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        shown.push_back(r);
        for (Start* start : {&gaveUp, &stillTrying}) {
            // A thread of Qt's: the start that runs listens as an instance does.
            starts.emplace_back(QThread::create([start, &names] {
                SingleInstance later;
                later.SetAnswerTime(start->answerMs);
                start->ended = later.Check(names, QStringLiteral("/games/se1.ptp"));
                start->ending = later.Ended();
                start->done = true;
            }));
            starts.back()->start();
        }
        ServeEventsUntil([&] { return gaveUp.done.load(); }, 60000);
        return BoxResult::Ok;
    });

    StartOptions options;
    options.appDir = folder.dir.string();
    options.runEmulationThread = false;
    UseTestSound(options);
    EntryOptions entry;
    entry.instancePlace = place;
    entry.runEventLoop = false;
    const int code = RunEmulator({QStringLiteral("zoravex3")}, entry, options);
    for (const auto& start : starts)
        start->wait();

    SetMessageBoxRunner(previous);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Bad config file version");
    ASSERT_TRUE(gaveUp.done && stillTrying.done);
    EXPECT_TRUE(gaveUp.ended) << "it ran beside the first";
    EXPECT_EQ(gaveUp.ending, SingleInstance::Ending::kBusy);
    EXPECT_FALSE(stillTrying.ended) << "it was told its file opens";
    EXPECT_EQ(stillTrying.ending, SingleInstance::Ending::kRuns);
}

// ---- another user's socket where a start looks for its running instance

constexpr uid_t kNobody = 65534;

// Local sockets that another user (nobody; the tests run as root) listens on, at names relative
// to a folder, keeping every byte that reaches them.
class OtherUsersListener {
public:
    // makeFirst: a folder nobody makes (mode 0700) in the folder before binding.
    OtherUsersListener(const std::string& folder, const std::string& makeFirst, const std::vector<std::string>& names)
    {
        int ready[2], stop[2], result[2];
        if (names.size() > kMaxNames || ::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0 ||
            ::pipe2(result, O_CLOEXEC) != 0)
            return;
        sockaddr_un addresses[kMaxNames]{};
        socklen_t lengths[kMaxNames]{};
        for (size_t i = 0; i < names.size(); ++i) {
            addresses[i].sun_family = AF_UNIX;
            std::strncpy(addresses[i].sun_path, names[i].c_str(), sizeof(addresses[i].sun_path) - 1);
            lengths[i] = sizeof(sockaddr_un);
            // "@name": the abstract name, its length exact.
            if (names[i].front() == '@') {
                addresses[i].sun_path[0] = '\0';
                lengths[i] = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + names[i].size());
            }
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            ::close(result[0]);
            Listen(folder.c_str(), makeFirst.c_str(), addresses, lengths, names.size(), ready[1], stop[0], result[1]);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        ::close(result[1]);
        stop_ = stop[1];
        result_ = result[0];
        char byte = 0;
        listening_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherUsersListener() { Stop(); }
    OtherUsersListener(const OtherUsersListener&) = delete;
    OtherUsersListener& operator=(const OtherUsersListener&) = delete;

    bool Listening() const { return listening_; }

    // What reached the sockets.
    std::string Stop()
    {
        std::string received;
        if (stop_ >= 0)
            ::close(stop_);
        stop_ = -1;
        char buffer[4096];
        for (ssize_t n; result_ >= 0 && (n = ::read(result_, buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                received.append(buffer, static_cast<size_t>(n));
            else if (errno != EINTR)
                break;
        }
        if (result_ >= 0)
            ::close(result_);
        result_ = -1;
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return received;
    }

private:
    static constexpr size_t kMaxNames = 4;
    static constexpr int kMaxPolled = 32;

    // The child: system calls only, as the test's other threads may hold any lock.
    [[noreturn]] static void Listen(const char* folder, const char* makeFirst, const sockaddr_un* addresses,
                                    const socklen_t* lengths, size_t count, int ready, int stop, int result)
    {
        ::alarm(60);
        if (::chdir(folder) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        if (*makeFirst && ::mkdir(makeFirst, 0700) != 0)
            ::_exit(3);
        pollfd polled[kMaxPolled]{};
        int used = 0;
        polled[used++] = {stop, POLLIN, 0};
        for (size_t i = 0; i < count; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addresses[i]), lengths[i]) != 0 ||
                (addresses[i].sun_path[0] != '\0' && ::chmod(addresses[i].sun_path, 0777) != 0) || ::listen(fd, 8) != 0)
                ::_exit(4);
            polled[used++] = {fd, POLLIN, 0};
        }
        const int listeners = used;
        (void)!::write(ready, "1", 1);
        static char received[1 << 16];
        size_t size = 0;
        // Once stopped, one more pass takes what is already there without waiting.
        for (bool stopping = false;;) {
            if (::poll(polled, static_cast<nfds_t>(used), stopping ? 0 : -1) < 0 && errno != EINTR)
                break;
            if (polled[0].revents)
                stopping = true;
            for (int i = 1; i < used; ++i) {
                if (polled[i].fd < 0 || !(polled[i].revents || stopping))
                    continue;
                if (i < listeners) {
                    for (int fd; used < kMaxPolled && (fd = ::accept4(polled[i].fd, nullptr, nullptr,
                                                                        SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
                        polled[used++] = {fd, POLLIN, 0};
                    continue;
                }
                ssize_t n = 0;
                while (size < sizeof received && (n = ::read(polled[i].fd, received + size, sizeof received - size)) > 0)
                    size += static_cast<size_t>(n);
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    polled[i].fd = -1;
            }
            if (stopping && polled[0].fd >= 0) {
                // The connections accepted in this pass are read in one more.
                polled[0].fd = -1;
                continue;
            }
            if (stopping)
                break;
        }
        for (size_t at = 0; at < size;) {
            const ssize_t n = ::write(result, received + at, size - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int stop_ = -1;
    int result_ = -1;
    bool listening_ = false;
};

enum class Listener {
    kAtTheOldName,
    kAtTheOldNameAndInTheFolderItMadeFirst,
    kOnTheTrustedPathItself,
    kAtTheTokensName,
};

struct ListenerCase {
    const char* name;
    Listener where;
};

class AnotherUsersListener : public ::testing::TestWithParam<ListenerCase> {};

// The start runs an instance of its own: with no settings file beside it, it gets as far as
// telling so. Another user's listener hears nothing of it, not even the file's name.
TEST_P(AnotherUsersListener, HearsNothingAndTheStartRunsItsOwnInstance)
{
    TestApp();
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's listener needs root to start";
    const TempDir base;
    const std::string temp = base / "tmp";
    const std::string runtime = base / "run";
    ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(temp.c_str(), 01777), 0);
    const std::string socket = SingleInstance::ServerName(QCoreApplication::applicationFilePath()).toStdString();
    const std::string ownFolder = "zoravex3-" + std::to_string(::geteuid());
    InstancePlace place{QString(), Q(temp)};
    std::unique_ptr<OtherUsersListener> listener;
    switch (GetParam().where) {
    case Listener::kAtTheOldName:
        listener = std::make_unique<OtherUsersListener>(temp, "", std::vector<std::string>{socket});
        break;
    case Listener::kAtTheOldNameAndInTheFolderItMadeFirst:
        listener = std::make_unique<OtherUsersListener>(temp, ownFolder,
                                                        std::vector<std::string>{socket, ownFolder + "/" + socket});
        break;
    case Listener::kOnTheTrustedPathItself:
        // Bound while the folder let everyone in; then the folder is made this user's own.
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
        listener = std::make_unique<OtherUsersListener>(runtime, "", std::vector<std::string>{socket});
        ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
        place.runtimeDir = Q(runtime);
        ASSERT_EQ(SingleInstance::SocketFolder(place).toStdString(), runtime);
        break;
    case Listener::kAtTheTokensName:
        // Bound before the start: a name anyone may bind. The start takes one beside it.
        listener = std::make_unique<OtherUsersListener>(
            temp, "",
            std::vector<std::string>{
                "@" + SingleInstance::NamesFor(QCoreApplication::applicationFilePath(), place).token.toStdString()});
        break;
    }
    ASSERT_TRUE(listener->Listening());
    const TempDir program;
    std::vector<MessageBoxRequest> shown;
    MessageBoxRunner previous = SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        shown.push_back(r);
        return BoxResult::Ok;
    });

    const int code = RunInFolder(program.Path(), place, {QStringLiteral("/some/secret-name.ptp")});

    SetMessageBoxRunner(previous);
    EXPECT_EQ(listener->Stop(), "");
    EXPECT_EQ(code, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Error in config file");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnotherUsersListener,
    ::testing::Values(ListenerCase{"AtTheOldName", Listener::kAtTheOldName},
                      ListenerCase{"AtTheOldNameAndInTheFolderItMadeFirst", Listener::kAtTheOldNameAndInTheFolderItMadeFirst},
                      ListenerCase{"OnTheTrustedPathItself", Listener::kOnTheTrustedPathItself},
                      ListenerCase{"AtTheTokensName", Listener::kAtTheTokensName}),
    [](const ::testing::TestParamInfo<ListenerCase>& info) { return std::string(info.param.name); });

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

// The environment the program is started in: the display server's, with a runtime folder of
// its own (where its single-instance socket lies) and leaks left out, which are not what a start
// checks.
QProcessEnvironment StartedOn(const DisplayServer& server, const TempDir& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Q(runtime.Path()));
    env.insert(QStringLiteral("DISPLAY"), server.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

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
    const TempDir runtime;
    const QProcessEnvironment env = StartedOn(server, runtime);

    auto start = [&](QProcess& p, const QStringList& args) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(copy.Program(), args);
        return p.waitForStarted(10000);
    };
    // An instance listens once a connection to its socket succeeds.
    const QString name = SingleInstance::SocketPath(copy.Program(), {Q(runtime.Path()), QDir::tempPath()});
    ASSERT_FALSE(name.isEmpty());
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

// The state of a process as the kernel tells it: 'T' stopped.
char ProcessState(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(") ");
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// A start stopped (SIGSTOP, a debugger) between handing its file over and reading the answer, for
// longer than the running instance waits for it: it ends with 0 only when its file opens.
TEST(ProgramStart, AStartStoppedBeforeItReadsItsAnswerEndsAsTheHandOverWent)
{
    TestApp();
    if (!fs::exists(fs::path(ZV_BIN_DIR) / "zoravex3"))
        GTEST_SKIP() << "the program is not built";
    // Its instances are apart from those of the build's program.
    const ProgramCopy copy;
    const QString program = copy.Program();
    const TempDir runtime;
    SingleInstance first;
    first.SetHandOverTime(200);
    const InstancePlace place{Q(runtime.Path()), Q(runtime.Path())};
    ASSERT_FALSE(first.Check(SingleInstance::NamesFor(program, place), std::nullopt));
    QStringList received;
    QObject::connect(&first, &SingleInstance::fileReceived, [&](const QString& f) { received << f; });
    QProcess start;
    bool stopped = false;
    // As the message has come, before the answer goes.
    first.SetRoomForFile([&](const QString&, int) {
        const auto pid = static_cast<pid_t>(start.processId());
        if (!stopped && pid > 0 && ::kill(pid, SIGSTOP) == 0)
            stopped = WaitFor([&] { return ProcessState(pid) == 'T'; }, 2000, 1);
        return true;
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Q(runtime.Path()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    start.setProcessEnvironment(env);
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(program, {QStringLiteral("/games/late.ptp")});
    ASSERT_TRUE(start.waitForStarted(10000));

    const bool reached = ServeEventsUntil([&] { return stopped; }, 60000);
    // Longer than the first waits for the start to take its answer.
    ServeEventsUntil([] { return false; }, 800);
    ::kill(static_cast<pid_t>(start.processId()), SIGCONT);
    const bool ended = ServeEventsUntil([&] { return start.state() == QProcess::NotRunning; }, 60000);
    Kill(start);

    ASSERT_TRUE(reached) << "the start never handed its file over";
    ASSERT_TRUE(ended);
    ASSERT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode() == 0, received == QStringList{QStringLiteral("/games/late.ptp")})
        << "exit code " << start.exitCode() << ", files opened: " << received.join(QLatin1Char(' ')).toStdString();
    // Running again, the start asks once more, and its file opens.
    EXPECT_EQ(start.exitCode(), 0);
    EXPECT_EQ(received, QStringList{QStringLiteral("/games/late.ptp")});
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
    const TempDir runtime;
    const QProcessEnvironment env = StartedOn(server, runtime);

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
    const QString name = SingleInstance::SocketPath(copy.Program(), {Q(runtime.Path()), QDir::tempPath()});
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
