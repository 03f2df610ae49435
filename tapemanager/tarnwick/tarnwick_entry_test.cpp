#include "tarnwick_entry.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include <QApplication>

#include "TFormTapeBrowser.h"
#include "fake_audio_backend.h"
#include "tarnwick_boxes.h"
#include "tarnwick_test_support.h"
#include "common/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick_test;

// The program's temporary copies of tapes in the folder.
int TapeCopies(const std::string& folder)
{
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().starts_with("zv-tape-");
    return count;
}

// Stopped by SIGTERM with its tape in edit mode, the tape kept as a temporary copy after a save
// into a device and edited since: the program ends with 0, asking nothing, the edits unsaved, the
// tape file as it was and the copy gone. In a child process of its own, the program's as main()
// runs it, on the fake device; the child takes the signal from its own window.
TEST(TarnwickStop, EndsInEditModeLeavingTheTapeAsSavedAndNoCopy)
{
    const TempDir dir;
    const std::string tape = dir / "tape.ptp";
    Bytes bytes;
    AppendHeaderBlock(bytes, 7, "GAME", Data(100, 1));
    AppendHeadless(bytes, Data(20, 2));
    AppendHeaderBlock(bytes, 42, "DATA", Data(300, 3), 0x8000);
    WriteBytes(tape, bytes);
    const std::string temporary = dir / "tmp";
    fs::create_directories(temporary);

    // What the child tells, short of the program's end: 2 the stop came too early.
    const ChildResult child = RunInChild([&] {
        TakeSignalByDefault(SIGTERM);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        int argc = 1;
        char name[] = "tarnwick";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        FakeAudioBackend backend;
        bool ready = false;
        const int status = RunTarnwick(backend, [&](TFormTapeBrowser& window) {
            std::deque<std::string> files = {tape, "/dev/null"};
            SetFileDialogRunner([files](QWidget*, const TapeManagerUi::FileDialog&, std::string& chosen) mutable {
                if (files.empty())
                    return false;
                chosen = files.front();
                files.pop_front();
                return true;
            });
            TapeManager& logic = window.Logic();
            window.SBtnInsertTapeClick();
            window.SBtnEditTapeClick();
            logic.DeleteBlocks({1});
            window.SBtnSaveTapeClick();   // into a device: the tape stays as a copy of its own
            logic.DeleteBlocks({0});
            ready = logic.IsEditMode() && logic.IsChanged() && logic.BlockCount() == 1 && TapeCopies(temporary) == 1;
            ::raise(SIGTERM);
        });
        return ready ? status : 2;
    });

    EXPECT_EQ(child.signal, 0);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(TapeCopies(temporary), 0);
    EXPECT_EQ(FileBytes(tape), bytes);
}

}  // namespace
