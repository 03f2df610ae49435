#include "tape_handshake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IifTape.h"
#include "common/command_guard.h"
#include "tape_record.h"

namespace {

using namespace std::chrono_literals;

// Long enough that event 1 never gives up on a GUI that polls; waits end as soon as the
// answer comes, so the tests do not take this long.
constexpr auto kStep = 20s;

// Records which GUI actions ran, and whether each ran on the GUI thread.
struct FakeGui {
    std::thread::id guiThread = std::this_thread::get_id();
    bool answer = true;
    std::atomic<int> chosen{0}, appended{0}, stopped{0}, paused{0}, resumed{0};
    std::atomic<bool> offGuiThread{false};

    void Note(std::atomic<int>& counter)
    {
        if (std::this_thread::get_id() != guiThread)
            offGuiThread = true;
        ++counter;
    }

    TapeHandshake::GuiActions Actions()
    {
        return {
            [this] { Note(paused); },
            [this] { Note(resumed); },
            [this] { Note(chosen); return answer; },
            [this] { Note(appended); return answer; },
            [this] { Note(stopped); },
            {},  // no block is kept: the tests that keep one give their own
            {},
            {},
            {},  // no tape plays
        };
    }
};

// Raises one event on an emulation thread that holds the CPU mutex while the event runs.
class EmulationThread {
public:
    EmulationThread(TapeHandshake& handshake, std::mutex& cpu, int code)
    {
        thread_ = std::thread([&handshake, &cpu, code, this] {
            std::lock_guard hold(cpu);
            holding_.set_value();
            result_.set_value(handshake.OnTapeEvent(code));
        });
        holding_.get_future().wait();
    }
    ~EmulationThread()
    {
        if (thread_.joinable())
            thread_.join();
    }
    std::future<bool> Result() { return result_.get_future(); }

private:
    std::promise<void> holding_;
    std::promise<bool> result_;
    std::thread thread_;
};

// Stops a test that would otherwise hang: after a generous while it ends every wait.
class Watchdog {
public:
    explicit Watchdog(TapeHandshake& handshake)
        : thread_([this, &handshake] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, 60s, [this] { return finished_; }))
                  handshake.SetStopping(true);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

bool PollUntilAnswered(TapeHandshake& handshake, std::future<bool>& result)
{
    while (result.wait_for(1ms) != std::future_status::ready)
        handshake.Poll();
    return result.get();
}

struct EventCase {
    const char* name;
    int code;
    bool guiAnswer;
    bool want;
    std::atomic<int> FakeGui::*action;
};

class EventAgainstPollingGui : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventAgainstPollingGui, IsAnsweredOnTheGuiThread)
{
    const EventCase& c = GetParam();
    TapeHandshake handshake(kStep);
    FakeGui gui;
    gui.answer = c.guiAnswer;
    handshake.SetGuiActions(gui.Actions());
    Watchdog watchdog(handshake);
    std::mutex cpu;

    EmulationThread emulation(handshake, cpu, c.code);
    std::future<bool> result = emulation.Result();
    EXPECT_EQ(PollUntilAnswered(handshake, result), c.want);
    // the action had run before the event returned
    EXPECT_EQ((gui.*c.action).load(), 1);
    EXPECT_FALSE(gui.offGuiThread);
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventAgainstPollingGui,
    ::testing::Values(EventCase{"ResetStopsTheTape", 1, true, true, &FakeGui::stopped},
                      EventCase{"HeaderAsksForATape", 5, true, true, &FakeGui::chosen},
                      EventCase{"DeclinedTapeDropsTheBlock", 5, false, false, &FakeGui::chosen},
                      EventCase{"BlockIsAppended", 6, true, true, &FakeGui::appended},
                      EventCase{"FailedAppendDropsTheBlock", 6, false, false, &FakeGui::appended}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(TapeHandshake, GuiWaitingForTheCpuMutexAnswersThePendingRequest)
{
    TapeHandshake handshake(kStep);
    FakeGui gui;
    handshake.SetGuiActions(gui.Actions());
    Watchdog watchdog(handshake);
    std::mutex cpu;

    EmulationThread emulation(handshake, cpu, TapeHandshake::kEventBlockSaved);
    std::future<bool> result = emulation.Result();
    // A GUI command that touches the machine: without answering, this would wait forever.
    handshake.LockAnswering(cpu);
    cpu.unlock();
    EXPECT_TRUE(result.get());
    EXPECT_EQ(gui.appended.load(), 1);
    EXPECT_FALSE(gui.offGuiThread);
}

// While a box is open the GUI taking the CPU mutex gets it: a save's requests are answered yes
// and kept, nothing of the browser running inside the box. After it they run in the order they
// came, and a refused tape choice drops the blocks of its save.
struct KeptCase {
    const char* name;
    bool firstChoice;   // the answer to the first save's tape choice
    bool atClose;       // carried out by the close, else by the polls
    std::vector<std::string> want;
};

class KeptUnderABox : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptUnderABox, RunAfterTheBoxInOrder)
{
    const KeptCase& c = GetParam();
    TapeHandshake handshake(kStep);
    std::vector<std::string> log;
    uint8_t recorded = 0;
    TapeHandshake::GuiActions actions;
    actions.chooseRecordTape = [&] {
        log.push_back("choose");
        return log.size() > 1 || c.firstChoice;
    };
    actions.appendRecordedBlock = [&] { return log.push_back("append live"), true; };
    actions.copyRecordedBlock = [&] { return std::vector<uint8_t>{++recorded}; };
    actions.appendBlock = [&](const std::vector<uint8_t>& block) {
        return log.push_back("append " + std::to_string(block.at(0))), true;
    };
    handshake.SetGuiActions(actions);
    Watchdog watchdog(handshake);
    std::mutex cpu;
    {
        const CommandUnderWay box;
        // two blocks of one save, then a second save
        for (int code : {5, 6, 6, 5, 6}) {
            EmulationThread emulation(handshake, cpu, code);
            std::future<bool> result = emulation.Result();
            while (handshake.TapeBrowserState() == TapeHandshake::kIdle)
                std::this_thread::yield();
            handshake.Poll();
            handshake.LockAnswering(cpu);
            cpu.unlock();
            EXPECT_TRUE(result.get()) << code;
        }
        handshake.Poll();
        EXPECT_TRUE(log.empty());
    }
    if (c.atClose) {
        handshake.CarryOutKept();
    } else {
        for (int i = 0; i < 6; ++i)
            handshake.Poll();
    }
    EXPECT_EQ(log, c.want);
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptUnderABox,
    ::testing::Values(KeptCase{"ByThePolls", true, false, {"choose", "append 1", "append 2", "choose", "append 3"}},
                      KeptCase{"ARefusedChoiceDropsItsSave", false, false, {"choose", "choose", "append 3"}},
                      KeptCase{"AtTheClose", true, true, {"choose", "append 1", "append 2", "choose", "append 3"}}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// Event 1's stop stays pending while a box is open; a save's request that comes after it does
// not make it lost: the first poll after the box stops the tape, then the save is answered.
TEST(TapeHandshake, AStopOvertakenUnderABoxByASaveIsCarriedOutAfterIt)
{
    // A short step: the stop's own wait ends after one.
    TapeHandshake handshake(50ms);
    FakeGui gui;
    handshake.SetGuiActions(gui.Actions());
    Watchdog watchdog(handshake);
    std::mutex cpu;
    auto box = std::make_unique<CommandUnderWay>();
    {
        EmulationThread reset(handshake, cpu, TapeHandshake::kEventReset);
        EXPECT_TRUE(reset.Result().get());
    }
    EmulationThread save(handshake, cpu, TapeHandshake::kEventHeaderSaved);
    std::future<bool> result = save.Result();
    while (handshake.TapeBrowserState() != TapeHandshake::kChooseTape)
        std::this_thread::yield();
    handshake.Poll();
    EXPECT_EQ(gui.stopped.load(), 0);
    box.reset();
    handshake.Poll();
    handshake.Poll();
    EXPECT_TRUE(result.get());
    EXPECT_EQ(gui.stopped.load(), 1);
    EXPECT_EQ(gui.chosen.load(), 1);
    EXPECT_FALSE(gui.offGuiThread);
}

// What is kept is bounded by the most a tape file holds: a block past it is refused.
TEST(TapeHandshake, KeepsNoMoreThanATapeHolds)
{
    TapeHandshake handshake(kStep);
    size_t size = TapeHandshake::kMostKeptBytes;
    int appended = 0;
    TapeHandshake::GuiActions actions;
    actions.copyRecordedBlock = [&] { return std::vector<uint8_t>(std::exchange(size, 1), 0x55); };
    actions.appendBlock = [&](const std::vector<uint8_t>&) { return ++appended, true; };
    handshake.SetGuiActions(actions);
    Watchdog watchdog(handshake);
    std::mutex cpu;
    {
        const CommandUnderWay box;
        for (bool want : {true, false}) {
            EmulationThread emulation(handshake, cpu, TapeHandshake::kEventBlockSaved);
            std::future<bool> result = emulation.Result();
            while (handshake.TapeBrowserState() == TapeHandshake::kIdle)
                std::this_thread::yield();
            handshake.LockAnswering(cpu);
            cpu.unlock();
            EXPECT_EQ(result.get(), want);
        }
    }
    handshake.CarryOutKept();
    EXPECT_EQ(appended, 1);
}

// The block of a save cut short is appended as a block saved whole is, and is then told in a box
// by a later poll, once the emulation goes on; a box open meanwhile holds both back, and so does
// a tape playing (Play cut the save), until it stops.
struct CutCase {
    const char* name;
    bool underABox;
    bool appends;
    std::vector<std::string> want;
    bool whilePlaying = false;
};

class ACutSave : public ::testing::TestWithParam<CutCase> {};

TEST_P(ACutSave, IsAppendedThenToldByALaterPoll)
{
    const CutCase& c = GetParam();
    TapeHandshake handshake(kStep);
    std::vector<uint8_t> recorded(2 + kHeaderRecordLength + 2 + 5);
    for (size_t i = 0; i < recorded.size(); ++i)
        recorded[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> told(recorded.begin(), recorded.begin() + 2 + kHeaderRecordLength + 2);
    std::vector<std::string> log;
    bool playing = c.whilePlaying;
    TapeHandshake::GuiActions actions;
    actions.playing = [&] { return playing; };
    actions.copyRecordedBlock = [&] { return recorded; };
    actions.appendBlock = [&](const std::vector<uint8_t>& block) {
        log.push_back(block == recorded ? "append" : "append another block");
        return c.appends;
    };
    actions.tellCutSave = [&](const std::vector<uint8_t>& cut) {
        log.push_back(cut == told ? "tell" : "tell another block");
    };
    handshake.SetGuiActions(actions);
    Watchdog watchdog(handshake);
    std::mutex cpu;
    auto box = c.underABox ? std::make_unique<CommandUnderWay>() : nullptr;

    EmulationThread emulation(handshake, cpu, TapeHandshake::kEventBlockCut);
    std::future<bool> result = emulation.Result();
    while (handshake.TapeBrowserState() != TapeHandshake::kAppendCut)
        std::this_thread::yield();
    handshake.Poll();
    if (c.underABox) {
        EXPECT_TRUE(log.empty());
        handshake.LockAnswering(cpu);
        cpu.unlock();
        EXPECT_TRUE(result.get()) << "kept";
        handshake.Poll();
        EXPECT_TRUE(log.empty());
        box.reset();
        handshake.Poll();
    } else if (c.whilePlaying) {
        EXPECT_TRUE(result.get()) << "kept";
        handshake.Poll();
        EXPECT_TRUE(log.empty());
        playing = false;
        handshake.Poll();
    } else {
        EXPECT_EQ(result.get(), c.appends);
    }
    EXPECT_EQ(log, std::vector<std::string>{"append"}) << "the box waits for a later poll";
    for (int i = 0; i < 3; ++i)
        handshake.Poll();
    EXPECT_EQ(log, c.want);
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ACutSave,
    ::testing::Values(CutCase{"ByThePolls", false, true, {"append", "tell"}},
                      CutCase{"KeptUnderABox", true, true, {"append", "tell"}},
                      CutCase{"KeptWhileATapePlays", false, true, {"append", "tell"}, true},
                      // the failed append tells of itself
                      CutCase{"NotToldWhenNotAppended", false, false, {"append"}}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(TapeHandshake, StoppingEndsAPendingWait)
{
    for (int code : {TapeHandshake::kEventHeaderSaved, TapeHandshake::kEventBlockSaved}) {
        TapeHandshake handshake(kStep);
        FakeGui gui;
        handshake.SetGuiActions(gui.Actions());
        std::mutex cpu;
        const int request = code == TapeHandshake::kEventHeaderSaved ? TapeHandshake::kChooseTape
                                                                     : TapeHandshake::kAppend;

        EmulationThread emulation(handshake, cpu, code);
        std::future<bool> result = emulation.Result();
        while (handshake.TapeBrowserState() != request)
            std::this_thread::yield();
        handshake.SetStopping(true);
        EXPECT_FALSE(result.get()) << code;
        EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kIdle) << code;

        // No new wait begins while stopping, and the GUI finds nothing to do.
        EmulationThread again(handshake, cpu, code);
        EXPECT_FALSE(again.Result().get()) << code;
        handshake.Poll();
        EXPECT_EQ(gui.chosen + gui.appended, 0) << code;
    }
}

TEST(TapeHandshake, EventsOnTheGuiThreadAreAnsweredInPlace)
{
    TapeHandshake handshake(kStep);
    FakeGui gui;
    handshake.SetGuiActions(gui.Actions());
    EXPECT_TRUE(handshake.OnTapeEvent(TapeHandshake::kEventReset));
    EXPECT_TRUE(handshake.OnTapeEvent(TapeHandshake::kEventHeaderSaved));
    gui.answer = false;
    EXPECT_FALSE(handshake.OnTapeEvent(TapeHandshake::kEventBlockSaved));
    EXPECT_EQ(gui.stopped.load(), 1);
    EXPECT_EQ(gui.chosen.load(), 1);
    EXPECT_EQ(gui.appended.load(), 1);
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kIdle);
}

TEST(TapeHandshake, EventsThatNeedNoGuiAnswerAtOnce)
{
    TapeHandshake handshake(kStep);
    FakeGui gui;
    handshake.SetGuiActions(gui.Actions());
    int played = 0;
    handshake.SetBlockPlayed([&played] { ++played; });
    std::mutex cpu;

    EXPECT_TRUE(EmulationThread(handshake, cpu, TapeHandshake::kEventPlayed).Result().get());
    EXPECT_EQ(played, 1);
    EXPECT_FALSE(EmulationThread(handshake, cpu, TapeHandshake::kEventMonitor).Result().get());
    handshake.SetMonitoring(true);
    EXPECT_TRUE(EmulationThread(handshake, cpu, TapeHandshake::kEventMonitor).Result().get());
    // a PTP tape that begins with a header block takes the recording without a question
    handshake.SetRecordTapeOpen(true);
    EXPECT_TRUE(EmulationThread(handshake, cpu, TapeHandshake::kEventHeaderSaved).Result().get());
    for (int code : {0, 3, 8, 99})
        EXPECT_TRUE(EmulationThread(handshake, cpu, code).Result().get()) << code;
    EXPECT_EQ(gui.chosen.load(), 0);
}

TEST(TapeHandshake, WindowStatesPauseAndResumeWithoutHidingARequest)
{
    TapeHandshake handshake(kStep);
    FakeGui gui;
    handshake.SetGuiActions(gui.Actions());
    Watchdog watchdog(handshake);

    handshake.SetWindowState(TapeHandshake::kPause);
    handshake.Poll();
    EXPECT_EQ(gui.paused.load(), 1);
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kPaused);
    handshake.SetWindowState(TapeHandshake::kResume);
    handshake.Poll();
    EXPECT_EQ(gui.resumed.load(), 1);
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kIdle);

    // A command opening and closing its dialog meanwhile leaves the request standing.
    std::mutex cpu;
    EmulationThread emulation(handshake, cpu, TapeHandshake::kEventBlockSaved);
    std::future<bool> result = emulation.Result();
    while (handshake.TapeBrowserState() != TapeHandshake::kAppend)
        std::this_thread::yield();
    handshake.SetWindowState(TapeHandshake::kBusy);
    handshake.SetWindowState(TapeHandshake::kIdle);
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kAppend);
    EXPECT_TRUE(PollUntilAnswered(handshake, result));
    EXPECT_EQ(gui.appended.load(), 1);
}

TEST(TapeHandshake, ABlockSavedByTheMachineReachesTheGuiSide)
{
    TapeHandshake handshake(kStep);
    FakeGui gui;
    IifTape tape(1, IifTape::kVersion1);
    tape.SetEventCallback(MakeCallback<&TapeHandshake::OnTapeEvent>(&handshake));
    std::vector<uint8_t> appended;
    auto actions = gui.Actions();
    actions.appendRecordedBlock = [&] {
        const uint8_t* buffer = nullptr;
        const int n = tape.GetRecordedBlock(buffer);
        appended.assign(buffer, buffer + n);
        return true;
    };
    handshake.SetGuiActions(actions);
    Watchdog watchdog(handshake);

    std::vector<uint8_t> block;
    AppendHeaderBytes(block, MakePtpHeader(0, '?', 0x9000, 1, "SAVE"));
    block.insert(block.end(), {0x41, 0x42, 0x83});
    std::mutex cpu;
    std::promise<void> saved;
    std::future<void> done = saved.get_future();
    std::thread emulation([&] {
        std::lock_guard hold(cpu);
        tape.WritePort(0x1D, 0xCD, 0);   // asynchronous x1, 8 bits, 2 stop bits
        tape.WritePort(0x1D, 0x25, 0);   // TxEN, RxE, RTS
        for (uint8_t b : block)
            tape.WritePort(0x1C, b, 0);
        saved.set_value();
    });
    while (done.wait_for(1ms) != std::future_status::ready)
        handshake.Poll();
    emulation.join();

    std::vector<uint8_t> want;
    AppendPtpRecord(want, block.data(), 63);
    AppendPtpRecord(want, block.data() + 63, 3);
    EXPECT_EQ(gui.chosen.load(), 1);
    EXPECT_EQ(appended, want);
    EXPECT_EQ(tape.GetState(), IifTape::kStateRecognising) << "waiting for headless data";
}

}  // namespace
