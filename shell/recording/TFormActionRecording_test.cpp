/*
 * Tests the action-recording window's row of thumbnails and its set-up dialog against real
 * recordings. The fixture gives each test its own temporary folder and replaces message boxes with
 * a runner that records each box's icon and answers OK. One helper records screens through an
 * emulated machine; another writes a file of many bookmarks directly, so tens of thousands of
 * bookmarks load quickly. The set-up tests press the dialog's buttons from timers that fire inside
 * its modal loop.
 */
#include "TFormActionRecording.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <string>

#include "Recording.h"
#include "Runtime.h"
#include "ScreenPMD85.h"
#include "Snapshot.h"
#include "common/app_paths.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"

namespace fs = std::filesystem;

namespace {

class ActionRecordingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // The folder is named after the running test, so tests do not share files.
        dir = fs::temp_directory_path() /
              ("actionrec-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir);
        // The previous runner is kept so TearDown can put it back.
        previous = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& r) {
            boxes.push_back(r.icon);
            return BoxResult::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxRunner(previous);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
    MessageBoxRunner previous;
    std::vector<BoxIcon> boxes;   // no language is loaded: the texts are empty
};

// A recording whose start snapshots show video RAM filled with each given byte in turn.
std::unique_ptr<Recording> RecordingOfScreens(const fs::path& dir, std::initializer_list<uint8_t> fills)
{
    // The machine's settings come from the test data folder, read through AppDir.
    AppDir = std::string(ZV_RUNTIME_TEST_DATA_DIR) + "/";
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((AppDir + "settings.xml").c_str()));
    Runtime runtime;
    runtime.SetSettings(doc.child("Zoravex"));
    runtime.CreateMachine();
    Machine& m = runtime.GetMachine();
    auto recording = std::make_unique<Recording>((dir / "thumbs.prc").string(), Recording::kRecordNew);
    for (uint8_t fill : fills) {
        // Fills every address from 0xC000 through 0xFFFF with the one byte.
        for (int a = 0xC000; a < 0x10000; ++a)
            m.memory->WriteByte(a, fill);
        SnapshotSource source;
        source.processor = m.cpu.get();
        source.model = m.model;
        const std::string name = recording->SnapshotFileName();
        EXPECT_GT(SaveSnapshot(name, 0, source), 0);
        // Each saved snapshot becomes a start snapshot followed by one event, giving one bookmark
        // per fill; the test checks four bookmarks for four fills.
        EXPECT_TRUE(recording->WriteStartSnapshot(name, true, true));
        recording->RecordEvent(0x55);
    }
    return recording;
}

// Samples every fourth pixel both ways; any with a grey level above 40 counts as lit.
bool HasLitPixel(const QLabel* thumb)
{
    const QImage image = thumb->pixmap().toImage();
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) > 40)
                return true;
    return false;
}

TEST_F(ActionRecordingWindow, OneThumbnailPerBookmarkInARow)
{
    std::unique_ptr<Recording> recording = RecordingOfScreens(dir, {0x3F, 0x00, 0x3F, 0x00});
    ASSERT_EQ(recording->BookmarkCount(), 4);
    ScreenPMD85 screen(ScreenPMD85::kSize100);
    TFormActionRecording window;
    window.SetSources(&screen, recording.get());
    window.UpdateBookmarkThumbs();
    ASSERT_EQ(window.ThumbCount(), 4);
    for (int i = 0; i < 4; ++i) {
        // Thumbnail i stands at 10 + 154 * i, one margin from the top.
        EXPECT_EQ(window.Thumb(i)->geometry(), QRect(10 + 154 * i, 10, 144, 128)) << i;
        EXPECT_EQ(window.Thumb(i)->property("tag").toInt(), i);
    }
    // 10 + 154 * 3 = 472.
    EXPECT_EQ(window.Thumb(3)->x(), 472);
    EXPECT_TRUE(HasLitPixel(window.Thumb(0)));
    // The second bookmark's memory was filled with zero bytes, so its thumbnail stays dark.
    EXPECT_FALSE(HasLitPixel(window.Thumb(1)));

    // No more thumbnails than bookmarks; the last one goes with a rolled-back bookmark.
    window.AddBookmarkThumb();
    // All four bookmarks already have thumbnails, so AddBookmarkThumb adds none.
    EXPECT_EQ(window.ThumbCount(), 4);
    window.RemoveLastBookmarkThumb();
    EXPECT_EQ(window.ThumbCount(), 3);
    window.ClearBookmarkThumbs();
    EXPECT_EQ(window.ThumbCount(), 0);
    // Without a screen, UpdateBookmarkThumbs returns before changing the count.
    window.SetSources(nullptr, recording.get());
    window.UpdateBookmarkThumbs();
    EXPECT_EQ(window.ThumbCount(), 0);
    recording->Close();
}

// A recording of many bookmarks, each start snapshot a PMD 85-1's whose only stored page is the
// video page, one byte for the whole page: lit for the even bookmarks, dark for the odd ones.
fs::path RecordingOfManyScreens(const fs::path& dir, int bookmarks)
{
    // The recording file is built byte by byte, each bookmark's block padded to 5 + 57 bytes.
    std::vector<uint8_t> bytes{'P', 'R', 'C', 2};
    for (int n = 0; n < bookmarks; ++n) {
        std::vector<uint8_t> block{0x10, 5 + 57, 0, 0, 0, 'P', 'S', 'N', 1, 56};
        block.resize(5 + 57);
        block[5 + 28] = 1;   // the video page's stored length
        block.back() = n % 2 ? 0x00 : 0x3F;
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    const fs::path path = dir / "many.prc";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST_F(ActionRecordingWindow, ManyBookmarksShowAtOnceTheirThumbnailsMadeAsTheyComeIntoView)
{
    const int bookmarks = 20000;
    // kRecordAppend opens the file just written.
    Recording recording(RecordingOfManyScreens(dir, bookmarks).string(), Recording::kRecordAppend);
    ASSERT_EQ(recording.BookmarkCount(), bookmarks);
    ScreenPMD85 screen(ScreenPMD85::kSize100);
    TFormActionRecording window;
    window.SetSources(&screen, &recording);
    window.ClearBookmarkThumbs();
    window.UpdateBookmarkThumbs();
    window.ShowRecording();
    // Lets the queued rangeChanged handler move the view to the row's end now that the window
    // shows.
    QApplication::processEvents();
    EXPECT_EQ(window.ThumbCount(), bookmarks);
    auto made = [&](int index) { return window.findChild<QLabel*>(QStringLiteral("Thumb%1").arg(index)); };
    // The view, with one thumbnail more on either side, and those up to a view's width beyond.
    const int inView = window.ScrlBoxRecording->viewport()->width() / 154 + 4;
    // The view plus up to a view's width kept on either side gives at most three views' worth of
    // labels.
    EXPECT_LE(window.MadeThumbCount(), 3 * inView);

    // The row stands at its end.
    const QLabel* last = made(bookmarks - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->geometry(), QRect(10 + 154 * (bookmarks - 1), 10, 144, 128));
    // Index 19999 is odd, so dark; 19998 is even, so lit.
    EXPECT_FALSE(HasLitPixel(last));
    EXPECT_TRUE(HasLitPixel(made(bookmarks - 2)));
    // Index 0 lies thousands of thumbnails from the view, so it has not been made.
    EXPECT_EQ(made(0), nullptr);

    // Scrolled to its start, the first ones come and the last ones go.
    window.ScrlBoxRecording->horizontalScrollBar()->setValue(0);
    // setValue emits valueChanged at once, so the labels exist before this check.
    ASSERT_NE(made(0), nullptr);
    EXPECT_TRUE(HasLitPixel(made(0)));
    EXPECT_FALSE(HasLitPixel(made(1)));
    EXPECT_EQ(made(1)->property("tag").toInt(), 1);
    EXPECT_EQ(made(bookmarks - 1), nullptr);
    EXPECT_LE(window.MadeThumbCount(), 3 * inView);

    // A bookmark rolled back takes its place with it.
    window.RemoveLastBookmarkThumb();
    EXPECT_EQ(window.ThumbCount(), bookmarks - 1);
    // The row's width drops to 10 + 154 * 19999.
    EXPECT_EQ(window.ScrlBoxRecording->widget()->width(), 10 + 154 * (bookmarks - 1));
    window.hide();
    recording.Close();
}

TEST_F(ActionRecordingWindow, SetupRefusesOkWithoutTheSnapshotItAsksFor)
{
    TFormActionRecording window;
    EXPECT_FALSE(window.EditSnapFile->isEnabled());
    RecordingStart start;
    start.separateSnapshots = true;
    bool stayedOpen = false;
    // A zero-delay timer fires inside ExecuteSetup's modal loop, once the dialog is running.
    QTimer::singleShot(0, &window, [&] {
        window.RbFromExistSnap->setChecked(true);
        EXPECT_TRUE(window.EditSnapFile->isEnabled());
        EXPECT_TRUE(window.SbSelectSnapFile->isEnabled());
        window.BtnOK->click();
        // The first OK is refused, so the dialog is still visible here.
        stayedOpen = window.isVisible();
        window.EditSnapFile->setText(QStringLiteral("snaps/start.psn"));
        window.BtnOK->click();
    });
    ASSERT_TRUE(window.ExecuteSetup(start));
    EXPECT_TRUE(stayedOpen);
    // Exactly one error box, from the refused OK.
    EXPECT_EQ(boxes, std::vector<BoxIcon>{BoxIcon::Error});
    EXPECT_TRUE(start.fromSnapshot);
    EXPECT_EQ(start.snapshotFile, "snaps/start.psn");
    // The preset value passed through the checkbox and came back unchanged.
    EXPECT_TRUE(start.separateSnapshots);

    // Back to the current state: the file field is off again and OK passes.
    QTimer::singleShot(0, &window, [&] {
        window.RbCurrentPos->setChecked(true);
        EXPECT_FALSE(window.EditSnapFile->isEnabled());
        window.CheckExtSnapFile->setChecked(false);
        window.BtnOK->click();
    });
    ASSERT_TRUE(window.ExecuteSetup(start));
    // Choosing the current state disabled the file field, so OK passed with no box.
    EXPECT_FALSE(start.fromSnapshot);
    EXPECT_FALSE(start.separateSnapshots);

    QTimer::singleShot(0, &window, [&] { window.BtnCancel->click(); });
    EXPECT_FALSE(window.ExecuteSetup(start));
    // Cancelling shows no box, so the count stays at one.
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
