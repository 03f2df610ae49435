#include "common/ui/program_stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "common/test_support.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"

namespace {

struct StopCase {
    const char* name;
    int signal;
};

class StopSignal : public ::testing::TestWithParam<StopCase> {};

// The signal comes while a dialog runs its loop: that dialog, one a caller shows after it, a box
// and a file dialog all end without a word from the user, each caller going on, and only then,
// from the outer loop, comes the program's close, once. The runners come back at the end.
TEST_P(StopSignal, EndsEveryModalLoopThenClosesFromTheOuterLoop)
{
    TestApp();
    const int signal = GetParam().signal;
    const TestSignalAction action(signal, SIG_DFL);
    int boxesBefore = 0;
    const MessageBoxRunner previous = SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest&) {
        ++boxesBefore;
        return BoxResult::Yes;
    });
    std::vector<std::string> log;
    {
        ProgramStop stop([&] { log.push_back("close"); });
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        QDialog first;
        log.push_back(first.exec() == QDialog::Rejected ? "first rejected" : "first accepted");
        EXPECT_TRUE(stop.Stopping());
        QDialog second;
        log.push_back(second.exec() == QDialog::Rejected ? "second rejected" : "second accepted");
        const BoxResult answer = ShowMessageBox(nullptr, {BoxIcon::Question, BoxButtons::YesNo, "Question", "Go on?"});
        log.push_back(answer == BoxResult::No ? "question No" : "question answered");
        std::string path;
        log.push_back(ExecuteOpenDialog(nullptr, "Open", "", "", path) ? "file chosen" : "dialog cancelled");
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.back() == "close"; }, 10000));
        QApplication::processEvents();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"first rejected", "second rejected", "question No", "dialog cancelled",
                                             "close"}));
    EXPECT_EQ(ShowMessageBox(nullptr, {BoxIcon::Question, BoxButtons::YesNo, "Question", "Go on?"}), BoxResult::Yes);
    EXPECT_EQ(boxesBefore, 1);
    SetMessageBoxRunner(previous);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(StopCase{"Terminate", SIGTERM}, StopCase{"Interrupt", SIGINT},
                                           StopCase{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Started to ignore SIGHUP (nohup), the program keeps ignoring it, takes the other stops, and at
// its end the actions are as it found them.
TEST(ProgramStop, ASignalIgnoredAtStartStaysIgnored)
{
    TestApp();
    const TestSignalAction ignored(SIGHUP, SIG_IGN);
    const TestSignalAction taken(SIGTERM, SIG_DFL);
    bool closed = false;
    {
        ProgramStop stop([&] { closed = true; });
        struct sigaction hangup {};
        ::sigaction(SIGHUP, nullptr, &hangup);
        EXPECT_EQ(hangup.sa_handler, SIG_IGN);
        ::raise(SIGHUP);
        QApplication::processEvents();
        EXPECT_FALSE(stop.Stopping());
        ::raise(SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    }
    struct sigaction term {};
    ::sigaction(SIGTERM, nullptr, &term);
    EXPECT_EQ(term.sa_handler, SIG_DFL);
}

// A second stop, while the close has not yet come, ends the program at once, by that signal.
TEST(ProgramStop, ASecondStopEndsTheProgramAtOnce)
{
    TestApp();
    const ChildResult child = RunInChild([] {
        TakeSignalByDefault(SIGTERM);
        TakeSignalByDefault(SIGINT);
        const ProgramStop stop([] { ::_exit(3); });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        return 0;
    });
    EXPECT_EQ(child.status, -1);
    EXPECT_EQ(child.signal, SIGINT);
}

}  // namespace
