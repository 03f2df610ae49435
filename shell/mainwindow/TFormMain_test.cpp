/*
 * Tests of the main window. Each test builds a throwaway program folder, opens the window and
 * drives the emulated machine from the test thread, calling CpuTick, RefreshTick and ControlsStep
 * in place of the emulation thread, then checks menus, pictures, key routing, files, dialogs and
 * the settings written on close. SetUp swaps in runner hooks for message boxes and file dialogs,
 * and TearDown restores them, so no real modal window blocks a run; the box titles shown are
 * collected in a vector that tests compare whole. The fixtures build on one another:
 * ToolCommandsTest answers file dialogs from a list, MonitorRomBoxes keeps whole box requests, and
 * HandedOverUnderABox hands a file over while a box stands open. Most tests first wait for the
 * test ROM's ready mark, because its pattern and its key echo exist only after that.
 */
#include "TFormMain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QImage>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <fcntl.h>
#include <portaudio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "BmpWriter.h"
#include "KeyMaps.h"
#include "ProgramEntry.h"
#include "Recording.h"
#include "SingleInstance.h"
#include "Runtime.h"
#include "ScreenPMD85.h"
#include "ScreenPalette.h"
#include "ScreenView.h"
#include "TFormActionRecording.h"
#include "TFormCoordsVRAM.h"
#include "TFormDebugger.h"
#include "TFormMemReadWrite.h"
#include "TFormPerifStat.h"
#include "TFormPoke.h"
#include "perif_state.h"
#include "TFormPrinter.h"
#include "TFormProfiler.h"
#include "TFormTapeBrowser.h"
#include "settings/window/TFormSettings.h"
#include "TestAudioOutput.h"
#include "WindowGeometry.h"
#include "common/app_paths.h"
#include "common/command_guard.h"
#include "common/lang_text.h"
#include "common/messages.h"
#include "common/settings_xml.h"
#include "common/ui/desktop_opener_test_support.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/form_translation.h"
#include "common/ui/lazy_list_model.h"
#include "common/ui/message_box.h"
#include "common/ui/program_stop.h"
#include "common/ui/test_app.h"
#include "tape_file.h"
#include "KeyboardTestSupport.h"
#include "MainWindowTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Tests wait for A5h here through RunUntil, with a limit of 3000 ticks. Code that clears this byte
// and waits for it again proves that the ROM started once more, for example after a reset.
constexpr int kReadyAddress = 0x7F0F;   // the test ROM's mark that its main loop runs
// At 64 bytes a line, as kEchoLine * 64 below takes it, the echo starts at byte 12800 of the video
// RAM. Bit 2 of that byte follows column 0 bit 2 of the keyboard.
constexpr int kEchoLine = 200;          // where the test ROM echoes the keyboard's columns

// The window shown, its machine ticked here as the emulation thread would.
class MainWindowTest : public ::testing::Test {
protected:
    // SetUp and TearDown pair up: the runner in force before the test is saved here and put back
    // after the window is gone. Derived fixtures call this first and then may set runners of their
    // own, which TearDown replaces with the saved one.
    void SetUp() override
    {
        TestApp();
        // Every box, question or not, is answered Ok without being shown, and its title is kept so
        // a test can compare the whole list of boxes with what it expects, e.g. EXPECT_EQ(boxes,
        // {title}).
        previousRunner = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& r) {
            boxes.push_back(r.title);
            return BoxResult::Ok;
        });
    }
    // The window is destroyed before the runner is restored, so a box its close or destructor
    // shows still lands in this fixture's runner while the boxes member it writes is still alive.
    void TearDown() override
    {
        window.reset();
        SetMessageBoxRunner(previousRunner);
    }
    // The optional edit changes the settings XML root before the window reads it. An ASSERT here
    // returns only from Open, so callers that must stop on a failed start wrap it in
    // ASSERT_NO_FATAL_FAILURE, as OpenReady and the fixtures do.
    void Open(const std::function<void(pugi::xml_node)>& edit = {})
    {
        folder = std::make_unique<ProgramFolder>(edit);
        // The options point the window at the folder's settings; a window built any other way
        // would read other settings.
        window = std::make_unique<TFormMain>(TestOptions(*folder));
        ASSERT_EQ(window->StartStatus(), TFormMain::kStartOk);
        // The tool windows are made before the first show, the same order kept by every test here
        // that builds the window by hand.
        window->CreateToolWindows();
        window->show();
        // The first show's queued work (language, settings, reset, command line, run) is done by
        // the time Open returns, as the startup log test checks right after.
        QApplication::processEvents();
    }
    Runtime& runtime() { return window->GetRuntime(); }
    Machine& m() { return runtime().GetMachine(); }
    // Reads through the machine's memory object, so the byte comes as the emulated processor would
    // read it at that address, not from a raw buffer.
    uint8_t Peek(int address) { return m().memory->ReadByte(address); }

    // 2 ms ticks with a refresh phase every second one, the posted pictures taken up. The
    // refresh phases see a clock that moves 2 ms a tick, as the thread's would: the blink turns
    // by it.
    bool RunUntil(const std::function<bool()>& done, int maxTicks)
    {
        // done is checked before each tick, so a condition that already holds costs no tick and
        // the loop never runs past it.
        for (int i = 0; i < maxTicks && !done(); ++i) {
            runtime().CpuTick();
            // The refresh clock moves 2 ms on every tick, even on ticks without a refresh phase.
            // Each refresh phase therefore sees the clock 4 ms after the one before, as the
            // thread's own clock would, and the blink advances by that time.
            refreshClock += std::chrono::milliseconds(2);
            // Refresh runs on odd i only: with ten ticks, five refresh phases, on i = 1, 3, 5, 7
            // and 9.
            if (i % 2)
                runtime().RefreshTick(refreshClock);
        }
        // Pictures that RefreshTick posted to the window are taken up here, so a grab right after
        // RunUntil shows the latest frame.
        QApplication::processEvents();
        // done is asked once more after the events, so a condition that the posted events made
        // true also counts.
        return done();
    }
    void RunFrames(int frames)
    {
        // A frame is ten ticks here: done returns true once it has been called frames * 10 times.
        // For frames = 2, ticks 0 to 19 run and the 21st call stops the loop, with 40 ms of
        // refresh clock. The limit is one more than needed, so done always ends the loop before
        // the limit does.
        int ticks = 0;
        RunUntil([&] { return ticks++ >= frames * 10; }, frames * 10 + 1);
    }

    // The test ROM's pattern (lines of 15h and 2Ah) where the grabbed window shows the picture:
    // emulated pixel (x, y) at origin + scale * (x, y), lit exactly when x + y is even.
    void ExpectPattern(const QImage& image, QPoint origin, int scale, const char* what)
    {
        // The pattern's pixel (0, 0) has x + y = 0, which is even, so the origin gives the lit
        // colour.
        const QRgb lit = image.pixel(origin);
        // One scale step to the right is emulated pixel (1, 0), where x + y is odd, so this gives
        // the dark colour.
        const QRgb dark = image.pixel(origin + QPoint(scale, 0));
        // If lit and dark came out equal, the loop below would pass on any flat picture, so they
        // must differ first.
        EXPECT_NE(lit, dark) << what;
        // A 6 by 4 block is sampled, one sample per emulated pixel at its top-left screen pixel.
        // At scale 3, pixel (2, 1) is read at origin + (6, 3) and must be dark, since 2 + 1 is
        // odd.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(image.pixel(origin + QPoint(x * scale, y * scale)), (x + y) % 2 ? dark : lit)
                    << what << " at " << x << "," << y;
    }

    // Owns the temporary program folder with the settings file. Open replaces it, and so do the
    // tests that build the window themselves.
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<TFormMain> window;
    // Starts at the real time, then moves only through RunUntil and the paused test's thread
    // steps, so the refresh phases see a steady emulated time and not the wall clock.
    TickClock::time_point refreshClock = TickClock::now();
    // Titles of the boxes shown, in order. Tests clear it before a step whose boxes they count.
    std::vector<std::string> boxes;
    MessageBoxRunner previousRunner;
};

// The first show writes a startup log of its steps in order. The apply step covers codes 1 to 49,
// each once, and the language is loaded before the codes are applied.
TEST_F(MainWindowTest, FirstShowLoadsTheLanguageThenAppliesEveryCodeOnce)
{
    // The focus-pause flag is set in the stored settings only, so a checked MiFocusPause after
    // Open shows that the settings reached the menu.
    Open([](pugi::xml_node root) { root.child("General").attribute("pause-on-focus-lost") = "true"; });
    EXPECT_EQ(window->StartupLog(), (std::vector<std::string>{"language english", "apply 1-49 (49 codes)", "reset",
                                                              "command line", "run"}));
    EXPECT_TRUE(m().cpu);
    EXPECT_EQ(m().model, kModelPmd852A);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_TRUE(window->MiFocusPause->isChecked());
    // The language was loaded after the captions were built: the menus speak English.
    EXPECT_NE(window->MiExit->text(), QStringLiteral("Koniec"));
}

// For each window size, the pattern is grabbed from the real window at the picture's offset and
// scale. Full screen then uses the placement that the screen object computes.
TEST_F(MainWindowTest, ShowsTheTestPatternAtEverySizeAndInFullScreen)
{
    Open();
    // The pattern exists only once the ROM has drawn it, so the test waits for the ready mark
    // before grabbing anything.
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    const int border = window->Applier().ScreenBorder();
    for (QAction* item : {window->MiSize100, window->MiSize200, window->MiSize300}) {
        item->trigger();
        RunFrames(2);
        // The item's data is the display mode, 0 to 2, so the scale is one more: 100 % gives 1 and
        // 300 % gives 3. The next line checks that the mode really is data, which ties the two
        // together.
        const int scale = item->data().toInt() + 1;
        ASSERT_EQ(m().screen->DisplayMode(), scale - 1);
        const QImage image = window->grab().toImage();
        // The picture starts border pixels into the view on each side, so its origin in window
        // coordinates is the view's (border, border) mapped to the window.
        const QPoint origin = window->Screen()->mapTo(window.get(), QPoint(border, border));
        ExpectPattern(image, origin, scale, qPrintable(item->objectName()));
        // The view's width is the picture's width plus a border on each side plus 2 more pixels.
        // At 200 % with a border of 8 and a picture 576 wide, the view would be 594 wide.
        EXPECT_EQ(window->Screen()->width(), m().screen->PictureWidth() + 2 * border + 2);
    }

    window->MiSizeFull->trigger();
    RunFrames(2);
    ASSERT_EQ(m().screen->DisplayMode(), ScreenPMD85::kFullScreen);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_FALSE(window->ToolBar->isVisible());
    // The placement gives the source rectangle taken from the picture and the destination it is
    // drawn to. Their width ratio, in integer division, is the scale that the pattern check uses.
    const FullScreenPlacement place = m().screen->Placement();
    const QImage full = window->grab().toImage();
    const QPoint origin = window->Screen()->mapTo(window.get(), QPoint(place.destination.x, place.destination.y));
    ExpectPattern(full, origin, place.destination.width / place.source.width, "full screen");

    // Full screen chosen again goes back to the last window size.
    window->MiSizeFull->trigger();
    // The loop above ended on 300 %, so leaving full screen returns to that size and its item
    // takes the check back.
    EXPECT_EQ(m().screen->DisplayMode(), ScreenPMD85::kSize300);
    EXPECT_TRUE(window->MiSize300->isChecked());
    EXPECT_FALSE(window->MiSizeFull->isChecked());
}

// The view as it paints itself.
QImage ViewImage(ScreenView& view)
{
    // The grab is converted to RGB32 so that its pixels compare directly with the RGB32 images the
    // tests build, whatever format grab returns.
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The renderer's picture in the palette's colours.
QImage RendererPicture(ScreenPMD85& screen)
{
    // Each palette index is looked up in ScreenPalette, and the alpha is forced to opaque so the
    // colour compares equal with a grabbed pixel.
    QImage image;
    // The picture's buffer is reached only inside this callback, so the whole image is built
    // there. The row index is taken in size_t, so y * width is computed as a size_t.
    screen.WithPicture([&](const uint8_t* pixels, int width, int height) {
        image = QImage(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, 0xFF000000u | ScreenPalette[pixels[size_t(y) * width + x]]);
    });
    return image;
}

// Pixels where the two differ, with the first of them.
std::string Differences(const QImage& shown, const QImage& expected)
{
    // Images of different size are not compared pixel by pixel, so the message says only that the
    // sizes differ.
    if (shown.size() != expected.size())
        return "sizes differ";
    int count = 0;
    QPoint first;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF) && count++ == 0)
                first = QPoint(x, y);
    // Equal images give an empty string, which is why tests compare the result with "": a failure
    // then prints the count and place.
    if (!count)
        return {};
    return std::to_string(count) + " pixels, first at " + std::to_string(first.x()) + "," + std::to_string(first.y());
}

// The widget's area that paint events asked for.
class PaintRecorder : public QObject {
public:
    // The filter only watches: it returns false so every paint still reaches the view, and the
    // union of all the regions asked for is kept.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;
};

// Every palette index, each in many places, drawn into the renderer's picture and handed to the
// window as the emulation thread does.
void ShowEveryIndex(TFormMain& window, ScreenPMD85& screen)
{
    // Index (x + 2y) mod the palette size puts every index on every row once the width reaches the
    // palette's size, each row shifted by two; pixel (1, 1) gets index 3.
    screen.DrawPicture([](uint8_t* pixels, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] = uint8_t((x + 2 * y) % kScreenPaletteSize);
    });
    // PictureReady is what the emulation thread calls once a picture is drawn; the events
    // processed after it let the view repaint before the test grabs it.
    window.PictureReady();
    QApplication::processEvents();
}

// At each window size, the view must show exactly the renderer's picture at (border, border) with
// black elsewhere. In full screen, each fit must match the placement's source drawn to its
// destination.
TEST_F(MainWindowTest, EveryPaletteIndexShowsAtEverySizeAndFitWithBlackAround)
{
    Open();
    ScreenView& view = *window->Screen();
    const int border = window->Applier().ScreenBorder();
    // With no border there would be no black frame to check, so the test needs one.
    ASSERT_GT(border, 0);
    for (QAction* item : {window->MiSize100, window->MiSize200, window->MiSize300}) {
        item->trigger();
        ShowEveryIndex(*window, *m().screen);
        // The expected view is black wherever the picture is not, so any stray colour in the
        // border makes Differences report it.
        QImage expected(view.size(), QImage::Format_RGB32);
        expected.fill(Qt::black);
        QPainter(&expected).drawImage(border, border, RendererPicture(*m().screen));
        EXPECT_EQ(Differences(ViewImage(view), expected), "") << qPrintable(item->objectName());
    }

    // Centre: the picture as it is; the other fits scale it as a plain QPainter draws the
    // palette picture, nearest neighbour.
    for (int fit : {ScreenPMD85::kFitCentre, ScreenPMD85::kFitFill, ScreenPMD85::kFitFit, ScreenPMD85::kFitStretch}) {
        // The fit is set before entering full screen, so the placement read after the trigger is
        // the one for this fit.
        m().screen->SetFullScreenFit(fit);
        window->MiSizeFull->trigger();
        ASSERT_EQ(m().screen->DisplayMode(), ScreenPMD85::kFullScreen);
        ShowEveryIndex(*window, *m().screen);
        const FullScreenPlacement p = m().screen->Placement();
        const QRect target(p.destination.x, p.destination.y, p.destination.width, p.destination.height);
        const QRect source(p.source.x, p.source.y, p.source.width, p.source.height);
        QImage expected(view.size(), QImage::Format_RGB32);
        expected.fill(Qt::black);
        // Centre draws the picture unscaled, so source and destination must have equal sizes and
        // the picture is copied one to one.
        if (fit == ScreenPMD85::kFitCentre) {
            ASSERT_EQ(target.size(), source.size());
            QPainter(&expected).drawImage(target.topLeft(), RendererPicture(*m().screen), source);
        } else {
            // The other fits scale, so the sizes must differ, otherwise this case would test
            // nothing beyond centre. The expected image is drawn by a plain QPainter, which
            // without smooth transformation scales by nearest neighbour.
            ASSERT_NE(target.size(), source.size()) << fit;
            ScreenPicture picture;
            m().screen->WithPicture([&](const uint8_t* pixels, int width, int height) {
                picture = {width, height, std::vector<uint8_t>(pixels, pixels + size_t(width) * height)};
            });
            QPainter(&expected).drawImage(target, ScreenPictureImage(picture), source);
        }
        EXPECT_EQ(Differences(ViewImage(view), expected), "") << "fit " << fit;
        window->MiSizeFull->trigger();   // back to the window
    }
}

TEST_F(MainWindowTest, AVideoRamChangeAndTheBlinkShowInTheNextFrame)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    RunFrames(1);
    ScreenView& view = *window->Screen();
    ScreenPMD85& screen = *m().screen;
    const int border = window->Applier().ScreenBorder();
    // The display mode is 0 for 100 %, so the scale is one more, as in the size test.
    const int scale = screen.DisplayMode() + 1;
    // Byte 10 of line 240, below the test ROM's pattern and echo line: its leftmost pixel.
    uint8_t* vram = m().memory->VideoRam();
    const int address = 240 * ScreenPMD85::kVramStride + 10;
    // The byte's leftmost pixel is at emulated x 60, ten bytes of six pixels each, and y 240. Both
    // are multiplied by the scale and moved by the border.
    const QPoint pixel(border + 60 * scale, border + 240 * scale);
    const QRgb black = qRgb(0, 0, 0);
    // The pixel must start black, otherwise the lit check after the change proves nothing.
    ASSERT_EQ(ViewImage(view).pixel(pixel), black);

    // A frame like the one before paints nothing; a changed byte repaints the rows of its line.
    PaintRecorder paints;
    // The filter goes in after one frame has run, so only paints from the next frames are
    // recorded.
    view.installEventFilter(&paints);
    RunFrames(1);
    QApplication::processEvents();
    // A frame with the same video RAM must ask for no paint at all, so unchanged frames cost
    // nothing.
    EXPECT_TRUE(paints.painted.isEmpty());
    vram[address] = 0x3F;
    RunFrames(1);
    QApplication::processEvents();
    // The repainted area is the changed line only: the picture's full width and one emulated line
    // tall, at 200 % 2 rows from y = border + 480.
    EXPECT_EQ(paints.painted.boundingRect(), QRect(border, border + 240 * scale, screen.PictureWidth(), scale));
    EXPECT_NE(ViewImage(view).pixel(pixel), black);

    // Attribute bit 7 blinks: the byte shows in the visible phase only.
    vram[address] = 0xBF;
    // Two turns see both blink phases, so the check covers the hidden phase as well as the visible
    // one.
    for (int turn = 0; turn < 2; ++turn) {
        const bool phase = screen.BlinkPhase();
        // The phase turns within 400 ticks, 800 ms of refresh clock. One more frame then lets the
        // view catch up with the new phase before the pixel is read.
        ASSERT_TRUE(RunUntil([&] { return screen.BlinkPhase() != phase; }, 400));
        RunFrames(1);
        EXPECT_EQ(ViewImage(view).pixel(pixel) != black, screen.BlinkPhase()) << turn;
    }
}

// While paused, the emulation thread only wakes a frame period after its last wake. A setting
// changed from the menu must ask for a wake, and the next step must show its effect.
TEST_F(MainWindowTest, AScreenSettingChangedWhilePausedShowsInTheNextFrame)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    RunFrames(1);
    // Paused, so only ThreadStep below produces frames, and CpuTick plays no part.
    runtime().SetRunState(Runtime::kPaused, false);
    // Each wake-up of the emulation thread a frame period after the one before.
    auto threadStep = [&] {
        refreshClock += Runtime::kFramePeriod;
        runtime().ThreadStep(refreshClock);
        QApplication::processEvents();
    };
    // A first step takes up any wake that was pending, so the asserts that follow start with none
    // requested.
    threadStep();

    ASSERT_FALSE(window->MiSize200->isChecked());
    ASSERT_FALSE(runtime().WakeRequested());
    window->MiSize200->trigger();
    // The size item asks the paused thread for a wake; without it, the new size would show only
    // after the run resumed.
    EXPECT_TRUE(runtime().WakeRequested());
    threadStep();
    const int border = window->Applier().ScreenBorder();
    const QPoint origin = window->Screen()->mapTo(window.get(), QPoint(border, border));
    // Scale 2 for 200 %, read from the real window after one thread step.
    ExpectPattern(window->grab().toImage(), origin, 2, "200 %");

    const QImage before = ViewImage(*window->Screen());
    ASSERT_FALSE(runtime().WakeRequested());
    window->MiInverseMode->trigger();
    EXPECT_TRUE(runtime().WakeRequested());
    threadStep();
    // Inverse mode changes the picture, so after one step the view must differ from the image
    // taken before.
    EXPECT_NE(ViewImage(*window->Screen()), before);
}

// Triggering the item that is already checked must not uncheck it or fit the window again. The
// window's size and the display mode stay as they were.
TEST_F(MainWindowTest, ChoosingTheCheckedSizeChangesNothing)
{
    Open([](pugi::xml_node root) { root.child("Screen").attribute("size") = "double"; });
    ASSERT_TRUE(window->MiSize200->isChecked());
    const QSize size = window->size();
    window->MiSize200->trigger();
    EXPECT_TRUE(window->MiSize200->isChecked());
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(m().screen->DisplayMode(), ScreenPMD85::kSize200);
}

// The information box comes only on entering full screen. Leaving it with a second trigger adds no
// box, so the count stays at one.
TEST_F(MainWindowTest, FullScreenShowsItsMessageWhenTheSettingsAskForIt)
{
    Open([](pugi::xml_node root) { root.child("General").attribute("show-info-on-enter-full-screen") = "true"; });
    window->MiSizeFull->trigger();
    EXPECT_EQ(boxes.size(), 1u);
    window->MiSizeFull->trigger();
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(MainWindowTest, KeyEventsReachTheMachineByPhysicalKey)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    // Q: column 0 bit 2 of the PMD 85 keyboard; X11 gives it keycode 24 (evdev 16 + 8).
    const int echo = kEchoLine * 64;
    auto echoed = [&] { return (m().memory->VideoRam()[echo] & 0x04) != 0; };
    ASSERT_FALSE(echoed());

    // The event carries Qt's key A but native scan code 24. The window maps by the scan code, so
    // 'Q' is down and 'A' is not, as the next checks show.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 24, 'a', 0, QStringLiteral("a"));
    QApplication::sendEvent(window.get(), &press);
    EXPECT_TRUE(window->Keys().IsDown('Q'));
    EXPECT_FALSE(window->Keys().IsDown('A'));
    // The key table reaches the machine only through ControlsStep; RunUntil then gives the ROM up
    // to 40 ticks to scan the keyboard and write the echo.
    runtime().ControlsStep(window->Keys());
    EXPECT_TRUE(RunUntil(echoed, 40));

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 24, 'a', 0, QStringLiteral("a"));
    QApplication::sendEvent(window.get(), &release);
    EXPECT_FALSE(window->Keys().IsDown('Q'));
    runtime().ControlsStep(window->Keys());
    EXPECT_TRUE(RunUntil([&] { return !echoed(); }, 40));
}

TEST_F(MainWindowTest, LosingTheFocusReleasesEveryKey)
{
    Open();
    // Shift is pressed with no native scan code, so this also covers a key mapped by Qt's key
    // value.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(window.get(), &press);
    ASSERT_TRUE(window->Keys().IsDown(kVkShift));
    // The window is made active first, so that activating the other widget is a real loss of focus
    // for it.
    window->activateWindow();
    QApplication::processEvents();
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    // If the window had never lost activation, the released-key check below would prove nothing,
    // so this is an assert.
    ASSERT_FALSE(window->isActiveWindow());
    EXPECT_FALSE(window->Keys().IsDown(kVkShift));
}

TEST_F(MainWindowTest, SoundSwitchMutesAndStoresTheUsersChoice)
{
    Open();
    // Without a sound card the settings window stores no device: one is chosen here.
    XmlWriteInt(XmlFindNode(SettingsNodes, "Sound"), "device-index", 0);
    // Only the sound output is applied again, so the device chosen just above takes effect without
    // rebuilding anything else.
    ChangeList changes{apply::kSoundOutput};
    window->Applier().ApplySettings(changes);
    ASSERT_TRUE(m().sound);
    ASSERT_TRUE(window->MiSound->isChecked());
    // One switch must reach four places: the menu item, the settings window's mute box, the
    // sound's gain, and the stored settings.
    window->TBtnSoundClick(true);
    EXPECT_FALSE(window->MiSound->isChecked());
    EXPECT_TRUE(window->SettingsWindow()->CheckMute->isChecked());
    EXPECT_EQ(m().sound->Gain(0), 0);
    // The default of XmlReadBool is false here and true at the check below, so a missing attribute
    // fails each check instead of passing.
    EXPECT_TRUE(XmlReadBool(XmlFindNode(SettingsNodes, "Sound"), "mute", false));

    window->TBtnSoundClick(true);
    EXPECT_TRUE(window->MiSound->isChecked());
    EXPECT_NE(m().sound->Gain(0), 0);
    EXPECT_FALSE(XmlReadBool(XmlFindNode(SettingsNodes, "Sound"), "mute", true));
}

// The first show applies the sound settings and lists the Sound page's devices; with a test
// output and device list of its own the window leaves PortAudio, and so ALSA, unstarted.
TEST_F(MainWindowTest, WithItsOwnSoundOutputAndDevicesPortAudioNeverStarts)
{
    // Pa_GetDeviceCount returns paNotInitialized while Pa_Initialize has not been called, so the
    // first show left PortAudio unstarted.
    Open();
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
}

// Closing must stop the emulation and store the size, the focus-pause flag and the settings page.
// The size stored is the window size to come back to, not full screen.
TEST_F(MainWindowTest, CloseStopsTheEmulationAndWritesTheWindowSettings)
{
    Open();
    window->MiSize100->trigger();
    window->MiFocusPause->setChecked(true);
    window->MiSizeFull->trigger();   // the window size to come back to stays 100 %
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(runtime().EmulationStopped());
    // Saved reads back the settings file as the close wrote it.
    const pugi::xml_document saved = folder->Saved();
    const pugi::xml_node root = saved.child("Zoravex");
    // "normal" is the stored name of the 100 % size chosen first.
    EXPECT_STREQ(root.child("Screen").attribute("size").value(), "normal");
    EXPECT_STREQ(root.child("General").attribute("pause-on-focus-lost").value(), "true");
    EXPECT_TRUE(root.child("Options").attribute("page"));
}

// ---- the end with one of the debugger's editors open

enum class DebuggerEditor { kCopyPrompt, kRegister, kDump, kAssembler };
// How the program is ended: the window's close, the Exit item, or SIGTERM raised.
enum class Ending { kCloseButton, kExitItem, kStopSignal };

// One parameter case: its name becomes the test's name through the instantiation's name function.
struct EndingCase {
    const char* name;
    DebuggerEditor editor;
    Ending ending;
};
// Lets the framework print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const EndingCase& c) { return out << c.name; }

class EndedWithADebuggerEditorOpen : public MainWindowTest, public ::testing::WithParamInterface<EndingCase> {};

// Runs the program's main loop with ending posted into it: whether the loop ended with 0. Once
// the window has closed, the loop ends within a turn or two; one that goes on is a program that
// runs on with no window.
bool MainLoopEndsAfter(const std::function<void()>& ending, const std::function<bool()>& closed)
{
    // The ending is posted, so it runs inside exec below and not before the loop starts.
    QTimer::singleShot(0, qApp, ending);
    int turnsAfterClose = 0;
    QTimer turns;
    turns.setInterval(0);
    // A zero-interval timer counts the loop's turns once closed() holds. At 100 turns it ends the
    // loop with 1, so a program that would run on without a window fails the test instead of
    // hanging it.
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (closed() && ++turnsAfterClose == 100)
            QCoreApplication::exit(1);
    });
    turns.start();
    // exec returns 0 only when the program's own quit ends the loop.
    return QApplication::exec() == 0;
}

// The debugger refuses its own close while an editor is open; the main window's close and a stop
// signal end the program all the same: the editor goes as its Esc takes it, storing nothing, and
// the main window's and the debugger's settings are written.
TEST_P(EndedWithADebuggerEditorOpen, TheProgramEndsAndItsSettingsAreWritten)
{
    const EndingCase& c = GetParam();
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    window->MiDebuggerClick();
    TFormDebugger* debugger = window->DebuggerWindow();
    ASSERT_TRUE(debugger->isVisible());
    // The case toggle is written by the debugger's close, so its stored value at the end shows
    // that close ran.
    debugger->SbCaseClick();   // written by the debugger's close
    window->MiFocusPause->setChecked(true);   // written by the main window's close
    // Eight bytes from 5000h and the AF register are where the editors would store. Comparing them
    // before and after shows that the open editor stored nothing when the program ended.
    constexpr uint16_t kEdited = 0x5000;
    auto edited = [&] {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 8; ++i)
            bytes.push_back(Peek(kEdited + i));
        return std::make_pair(m().cpu->AF(), bytes);
    };
    const auto before = edited();
    QLineEdit* editor = nullptr;
    switch (c.editor) {
    case DebuggerEditor::kCopyPrompt:   // "Start:" answered, the count asked
        debugger->SbCopyClick();
        editor = debugger->MeEditValue;
        // Typing the start and pressing Return answers the first prompt, so the editor left open
        // is the count prompt.
        QTest::keyClicks(editor, QStringLiteral("5000"));
        QTest::keyClick(editor, Qt::Key_Return);
        break;
    case DebuggerEditor::kRegister:
        debugger->RegsDblClick(debugger->RegAF);
        editor = debugger->MeEditValue;
        break;
    case DebuggerEditor::kDump:
        debugger->OpenDumpEditor(kEdited, 0, debugger->dump[0]);
        editor = debugger->MeEditDump;
        break;
    case DebuggerEditor::kAssembler:
        debugger->OpenInlineAssembler(kEdited, false);
        editor = debugger->MeInlineAsm;
        break;
    }
    ASSERT_FALSE(editor->isHidden());
    // Typing something means an editor that stored its text on the way out would change memory or
    // AF, and the equality check at the end would catch it.
    QTest::keyClicks(editor, QStringLiteral("12"));
    ASSERT_FALSE(debugger->close());   // its own close is refused
    ASSERT_TRUE(debugger->isVisible());
    // No Debugger node yet: the debugger's settings are written only when the program ends, which
    // the end of the test checks.
    ASSERT_FALSE(folder->Saved().child("Zoravex").child("Debugger"));

    // SIGTERM is set to its default action while this object lives.
    const TestSignalAction action(SIGTERM, SIG_DFL);
    // The stop object's action closes the window through CloseOnStop, which is what the
    // stop-signal case relies on.
    const ProgramStop stop([this] { window->CloseOnStop(); });
    const bool ended = MainLoopEndsAfter([&] {
        switch (c.ending) {
        case Ending::kCloseButton:
            window->close();
            break;
        case Ending::kExitItem:
            window->MiExit->trigger();
            break;
        case Ending::kStopSignal:
            ::raise(SIGTERM);
            break;
        }
    }, [this] { return runtime().EmulationStopped(); });
    EXPECT_TRUE(ended) << "the main loop runs on after the close";

    EXPECT_TRUE(runtime().EmulationStopped());
    EXPECT_TRUE(editor->isHidden());
    EXPECT_FALSE(debugger->isVisible());
    EXPECT_EQ(edited(), before);
    const pugi::xml_document saved = folder->Saved();
    const pugi::xml_node root = saved.child("Zoravex");
    EXPECT_STREQ(root.child("General").attribute("pause-on-focus-lost").value(), "true");
    EXPECT_STREQ(root.child("Debugger").attribute("uppercase").value(), "true");
}

// Five combinations of editor and ending. Each case's name is used as the test's name, so a
// failure names the pairing.
INSTANTIATE_TEST_SUITE_P(
    Ways, EndedWithADebuggerEditorOpen,
    ::testing::Values(EndingCase{"CopyPromptAndTheCloseButton", DebuggerEditor::kCopyPrompt, Ending::kCloseButton},
                      EndingCase{"CopyPromptAndAStopSignal", DebuggerEditor::kCopyPrompt, Ending::kStopSignal},
                      EndingCase{"RegisterAndExit", DebuggerEditor::kRegister, Ending::kExitItem},
                      EndingCase{"DumpAndAStopSignal", DebuggerEditor::kDump, Ending::kStopSignal},
                      EndingCase{"AssemblerAndTheCloseButton", DebuggerEditor::kAssembler, Ending::kCloseButton}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// A tool window that refuses every close of its own.
class RefusingWindow : public QWidget {
public:
    // A tool window with the main window as its parent.
    explicit RefusingWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {}

protected:
    // Refuses every close by ignoring the event.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// A child that refuses its own close must not keep the program running: the main window's close
// still ends the loop, and the child ends up hidden.
TEST_F(MainWindowTest, AWindowThatRefusesItsCloseHoldsNotTheProgramsEnd)
{
    Open();
    auto* refusing = new RefusingWindow(window.get());
    refusing->show();
    ASSERT_FALSE(refusing->close());
    EXPECT_TRUE(MainLoopEndsAfter([&] { window->close(); }, [this] { return runtime().EmulationStopped(); }));
    EXPECT_FALSE(refusing->isVisible());
}

// Right after show, with no events processed, the name given on the command line is still held by
// the window until the file commands take it.
TEST_F(MainWindowTest, ReceivedFileIsKeptUntilTheFileCommandsOpenIt)
{
    folder = std::make_unique<ProgramFolder>();
    StartOptions options = TestOptions(*folder);
    options.commandLineFile = "/tapes/game.ptp";
    window = std::make_unique<TFormMain>(options);
    window->CreateToolWindows();
    window->show();
    EXPECT_EQ(window->ReceivedFile(), "/tapes/game.ptp");
}

}  // namespace

// ---------------------------------------------------------------- files and input

namespace {

// Only releases are sent by these helpers, since Pause and the recording chords act on the key's
// release.
QKeyEvent KeyUp(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QKeyEvent(QEvent::KeyRelease, key, modifiers);
}

void Release(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event = KeyUp(key, modifiers);
    QApplication::sendEvent(window, &event);
}

}  // namespace

// The command-line tape must open in the tape browser and head the recent files. A stale entry
// added before the first show must go once the File menu opens.
TEST_F(MainWindowTest, CommandLineTapeGoesToTheTapeBrowserAndTheRecentFiles)
{
    folder = std::make_unique<ProgramFolder>();
    const std::string tape = (folder->dir / "game.ptp").string();
    const std::string gone = (folder->dir / "gone.psn").string();
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
    StartOptions options = TestOptions(*folder);
    options.commandLineFile = tape;
    window = std::make_unique<TFormMain>(options);
    window->CreateToolWindows();
    // The entry is added after the window is built and before its first show, as one left from an
    // earlier run would be.
    AddRecentFile(XmlFindNode(SettingsNodes, "Recent"), gone);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(FormTapeBrowser->CurrentTapeFile(), tape);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);

    // Opening the menu drops the entry whose file is gone.
    window->MiFileClick();
    EXPECT_TRUE(window->MiRF[0]->isVisible());
    // The entry shows an access key, its number and two spaces before the file's name.
    EXPECT_EQ(window->MiRF[0]->text().toStdString(), "&1  game.ptp");
    EXPECT_FALSE(window->MiRF[1]->isVisible());
    // The stored entry is the file's name only, as the settings keep it for a file in the program
    // folder.
    EXPECT_EQ(XmlFindNode(XmlFindNode(SettingsNodes, "Recent"), "RecentFile").child_value(), std::string("game.ptp"));
}

// A name that is no UTF-8 (a byte of an old Latin-2 name) opens the file by its bytes, and the
// recent files keep those bytes.
TEST_F(MainWindowTest, ACommandLineNameThatIsNoUtf8OpensByItsBytes)
{
    // The tape's name holds a byte that is no valid UTF-8, so its name must be carried as bytes
    // all the way to open and to the settings.
    folder = std::make_unique<ProgramFolder>();
    const std::string tape = (folder->dir / "bad\xFFx.ptp").string();
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
    StartOptions options = TestOptions(*folder);
    options.commandLineFile = tape;
    window = std::make_unique<TFormMain>(options);
    window->CreateToolWindows();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(FormTapeBrowser->CurrentTapeFile(), tape);
    // At least one block read shows that the file was opened and parsed, not just named.
    EXPECT_GT(FormTapeBrowser->Logic().BlockCount(), 0);
    EXPECT_EQ(XmlFindNode(XmlFindNode(SettingsNodes, "Recent"), "RecentFile").child_value(), std::string("bad\xFFx.ptp"));
}

// A file that is there but holds no tape (here a named pipe, which must not make the window
// wait either) is refused with the tape browser's box: the tape shown stays, and neither the
// browser's settings nor the recent files take the refused name.
TEST_F(MainWindowTest, ATapeThatCannotBeReadIsRefusedInABox)
{
    Open();
    const std::string tape = (folder->dir / "game.ptp").string();
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
    window->OpenFilePath(tape);
    ASSERT_EQ(FormTapeBrowser->CurrentTapeFile(), tape);
    FormTapeBrowser->hide();
    const std::string pipe = (folder->dir / "pipe.ptp").string();
    // A named pipe exists as a file but holds no tape; with no writer, a plain open of it for
    // reading would wait, which the window must not do.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    window->OpenFilePath(pipe);
    // Exactly one box, with the tape browser's own title for an unreadable tape.
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("FormTapeBrowser", "err.OpenTape.Title")});
    EXPECT_EQ(FormTapeBrowser->CurrentTapeFile(), tape);
    // The browser stays hidden, so a refused tape does not bring it up.
    EXPECT_FALSE(FormTapeBrowser->isVisible());
    EXPECT_STREQ(XmlFindNode(XmlFindNode(SettingsNodes, "Recent"), "RecentFile").child_value(), "game.ptp");
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
}

// The home page goes to the desktop's opener only while the settings folder the opener takes
// its programs from is this user's own: one all may write gets a box instead.
TEST_F(MainWindowTest, TheHomePageOpensOnlyWhileTheDesktopsSettingsAreThisUsersOwn)
{
    Open();
    const std::string settings = (folder->dir / "config").string();
    fs::create_directory(settings);
    ::chmod(settings.c_str(), 0777);
    const ScopedEnvironmentVariable dataFolder("XDG_DATA_HOME", (folder->dir / "data").string());
    const ScopedEnvironmentVariable settingsFolder("XDG_CONFIG_HOME", settings);
    // Records the URLs it is asked to open instead of starting anything, so the test can check
    // what would have opened.
    const RecordingDesktopOpener opener;
    const QUrl homePage(QStringLiteral("https://example.org/zoravex"));
    // The home page's address is taken from the item's status tip, so setting it here fixes the
    // URL expected.
    window->MiWebpages->setStatusTip(homePage.toString());

    window->MiWebpagesClick();
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("FormMain", "err.OpenInDesktop.Title")});

    ::chmod(settings.c_str(), 0755);
    window->MiWebpagesClick();
    EXPECT_EQ(opener.opened, std::vector<QUrl>{homePage});
    // Still the one box from before: the allowed open added none.
    EXPECT_EQ(boxes.size(), 1u);
}

// What goes wrong with the RAOM image shows in a box: an image that cannot be opened when the
// module is built, and RAM that cannot be written back when the window closes.
TEST_F(MainWindowTest, TroubleWithTheRaomImageIsShownInABox)
{
    // The previous reporter is saved and restored at the end, so later tests see their own.
    const MessageReporter previous = SetMessageReporter({});
    // Reports are turned into boxes, so they reach the fixture's runner and its list of titles.
    InstallMessageBoxReporter();
    Open([](pugi::xml_node root) {
        root.child("Storages").child("RaomModule").attribute("inserted") = "true";
        root.child("Storages").child("RaomModule").text() = "missing.rwm";
    });
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("FormMain", "err.RaomImage.Title")});
    ASSERT_TRUE(m().raomModule);
    // Only where /dev/full can be opened for reading and writing, since a write to it fails with
    // no space left.
    if (::access("/dev/full", R_OK | W_OK) == 0) {
        // An image that takes no bytes: what the program wrote is lost, and the user learns it.
        RaomModule& raom = *m().raomModule;
        ASSERT_TRUE(raom.OpenFile("/dev/full"));
        raom.WritePort(0x9B, 0x80, 0);
        raom.WritePort(0x9A, 0x01, 0);
        raom.WritePort(0x88, 0x55, 0);
        // The close still succeeds; the failed write-back shows as the second box.
        EXPECT_TRUE(window->close());
        EXPECT_EQ(boxes.back(), LangText("FormMain", "err.RaomWriteBack.Title"));
        EXPECT_EQ(boxes.size(), 2u);
    }
    SetMessageReporter(previous);
}

// Stored RAOM and drive images that became a pipe or have another size are told at the start,
// never used, and still named in the settings after the close, for the user to mend.
TEST_F(MainWindowTest, StoredImagesThatCannotServeAreToldAtStartAndKept)
{
    // The reporter is saved so it can be restored at the end, as in the test above.
    const MessageReporter previous = SetMessageReporter({});
    InstallMessageBoxReporter();
    TempDir media;
    const std::string raom = media / "ram.rwm", drive = media / "a.p32";
    // A RAOM image of 100000 bytes; the test expects it to be refused as the wrong size and left
    // as it is.
    WriteWholeFile(raom, std::string(100000, 'r'));
    // The drive image is a named pipe, which is not usable as an image.
    ASSERT_EQ(::mkfifo(drive.c_str(), 0600), 0);
    Open([&](pugi::xml_node root) {
        pugi::xml_node storages = root.child("Storages");
        storages.child("RaomModule").attribute("inserted") = "true";
        storages.child("RaomModule").text() = raom.c_str();
        storages.child("PMD-32").attribute("connected") = "true";
        storages.child("PMD-32").child("DriveA").text() = drive.c_str();
    });
    // One box each, RAOM first and drive second, in the order the start reports them.
    EXPECT_EQ(boxes, (std::vector<std::string>{LangText("FormMain", "err.RaomImage.Title"),
                                               LangText("FormMain", "err.DriveImage.Title")}));
    ASSERT_TRUE(m().raomModule);
    EXPECT_FALSE(m().raomModule->HasFile());
    ASSERT_TRUE(m().pmd32);
    // A negative descriptor means the drive has no image open.
    EXPECT_LT(m().pmd32->DriveRecord(0).fd, 0);
    RunFrames(2);

    EXPECT_TRUE(window->close());
    const pugi::xml_document saved = folder->Saved();
    const pugi::xml_node storages = saved.child("Zoravex").child("Storages");
    // Both names stay in the settings after the close, and the files stay untouched: the same
    // bytes and still a pipe.
    EXPECT_EQ(std::string(storages.child("RaomModule").child_value()), raom);
    EXPECT_EQ(std::string(storages.child("PMD-32").child("DriveA").child_value()), drive);
    EXPECT_EQ(ReadWholeFile(raom), std::string(100000, 'r'));
    EXPECT_TRUE(fs::is_fifo(drive));
    SetMessageReporter(previous);
}

TEST_F(MainWindowTest, PauseKeyAndTheRecordingKeys)
{
    Open();
    ASSERT_EQ(runtime().RunState(), Runtime::kRunning);
    // Pause acts on its release. It toggles the run state, while Ctrl+Pause and Shift+Pause leave
    // it alone.
    Release(window.get(), Qt::Key_Pause);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    Release(window.get(), Qt::Key_Pause, Qt::ControlModifier);
    Release(window.get(), Qt::Key_Pause, Qt::ShiftModifier);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    Release(window.get(), Qt::Key_Pause);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    RunUntil([this] { return Peek(kReadyAddress) == 0xA5; }, 3000);

    // Alt+Insert without a recording does nothing.
    Release(window.get(), Qt::Key_Insert, Qt::AltModifier);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);

    const std::string prc = (folder->dir / "keys.prc").string();
    // The dialog's answer is the recording's path; the previous runner is put back right after the
    // command.
    const FileDialogRunner previousDialogs =
        SetFileDialogRunner([&](QWidget*, FileDialogRequest&, QString& chosen) {
            chosen = QString::fromStdString(prc);
            return true;
        });
    // The recording window is modal inside MiCreatePrcClick, so its OK is clicked from a zero
    // timer that runs in that window's own loop.
    QTimer::singleShot(0, window.get(), [] { FormActionRecording->BtnOK->click(); });
    window->MiCreatePrcClick();
    SetFileDialogRunner(previousDialogs);
    ASSERT_NE(window->Commands().Recorder(), nullptr);
    EXPECT_TRUE(window->MiStopPrc->isEnabled());
    EXPECT_EQ(FormActionRecording->ThumbCount(), 1);
    // The recording starts with the machine paused, so the test sets it running itself.
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    runtime().SetRunState(Runtime::kRunning, false);
    RunFrames(5);

    Release(window.get(), Qt::Key_Insert, Qt::AltModifier);
    // One bookmark comes with the start and Alt+Insert adds a second.
    EXPECT_EQ(window->Commands().Recorder()->BookmarkCount(), 2);
    EXPECT_EQ(FormActionRecording->ThumbCount(), 2);
    RunFrames(5);
    Release(window.get(), Qt::Key_Delete, Qt::AltModifier);
    // Alt+Delete pauses the machine and leaves the recording open.
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    ASSERT_NE(window->Commands().Recorder(), nullptr);
    // Alt+Pause ends the recording and leaves the run state alone.
    boxes.clear();
    Release(window.get(), Qt::Key_Pause, Qt::AltModifier);
    EXPECT_EQ(window->Commands().Recorder(), nullptr);
    EXPECT_EQ(boxes.size(), 1u);   // the question whether to close for good
    EXPECT_FALSE(window->MiStopPrc->isEnabled());
    EXPECT_FALSE(FormActionRecording->isVisible());
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_TRUE(fs::exists(prc));
}

TEST_F(MainWindowTest, HostCursorHiddenOnlyOverThePicture)
{
    Open([](pugi::xml_node root) {
        pugi::xml_node mouse = root.child("Controls").child("Mouse");
        // The mouse type makes an emulated mouse, and hide-cursor asks for the host cursor to hide
        // over the picture.
        mouse.attribute("type") = "poly8";
        mouse.attribute("hide-cursor") = "true";
    });
    ASSERT_NE(m().mouse, nullptr);
    // The window's coordinates include the tool bar, so points in the picture are at top + border
    // plus an offset.
    const int top = window->ToolBarHeight();
    const int border = window->Applier().ScreenBorder();
    window->FormMouseMove(border + 5, top + border + 5);
    EXPECT_TRUE(window->HostCursorHidden());
    window->FormMouseMove(border + 5, top - 2);   // on the tool bar
    EXPECT_FALSE(window->HostCursorHidden());
    window->FormMouseMove(border + 5, top + border + 5);
    EXPECT_TRUE(window->HostCursorHidden());
    // The call that shows the cursor again, as leaving the picture does.
    window->MouseMoveShowCursor();
    EXPECT_FALSE(window->HostCursorHidden());

    // Without the flag the cursor always shows.
    m().mouse->hideCursor = false;
    window->FormMouseMove(border + 5, top + border + 5);
    EXPECT_FALSE(window->HostCursorHidden());
}

TEST_F(MainWindowTest, AltPStartsAndThenStopsTheTape)
{
    Open();
    const std::string tape = (folder->dir / "game.ptp").string();
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
    window->OpenFilePath(tape);
    ASSERT_EQ(FormTapeBrowser->CurrentTapeFile(), tape);
    EXPECT_TRUE(FormTapeBrowser->isVisible());

    auto altP = [this] {
        // The ShortcutOverride must be accepted, so the window takes Alt+P for the tape instead of
        // it opening a menu title by access key.
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_P, Qt::AltModifier);
        QApplication::sendEvent(window.get(), &override);
        EXPECT_TRUE(override.isAccepted());   // not the Help menu's access key
        QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::AltModifier);
        QApplication::sendEvent(window.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_P, Qt::AltModifier);
        QApplication::sendEvent(window.get(), &release);
    };
    // Each Alt+P toggles the tape browser's play button.
    EXPECT_FALSE(FormTapeBrowser->IsPlayDown());
    altP();
    EXPECT_TRUE(FormTapeBrowser->IsPlayDown());
    altP();
    EXPECT_FALSE(FormTapeBrowser->IsPlayDown());
}

// ---------------------------------------------------------------- debugger

namespace {

// Runs the ticks and the controls steps as the shell does, until done.
bool RunWithControls(Runtime& runtime, const HostKeyState& keys,
                     const std::function<bool()>& done, int steps)
{
    // Each step runs ControlsStep first, then 25 CPU ticks with 12 refresh phases on the odd ones,
    // then the events. RefreshTick has no clock argument here, unlike in RunUntil.
    for (int n = 0; n < steps && !done(); ++n) {
        runtime.ControlsStep(keys);
        for (int tick = 0; tick < 25; ++tick) {
            runtime.CpuTick();
            if (tick % 2)
                runtime.RefreshTick();
        }
        QApplication::processEvents();
    }
    return done();
}

}  // namespace

// Alt+F12 applies to the whole application, so it also works from the debugger's window. The
// command stops the machine but lets the refresh phases go on.
TEST_F(MainWindowTest, TheDebuggerCommandShowsTheMachineStopped)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    TFormDebugger* debugger = window->DebuggerWindow();
    ASSERT_NE(debugger, nullptr);
    EXPECT_EQ(window->MiDebugger->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F12));
    EXPECT_EQ(window->MiDebugger->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_TRUE(window->MiTools->actions().contains(window->MiDebugger));
    window->MiDebugger->trigger();
    EXPECT_TRUE(debugger->isVisible());
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStopped);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    EXPECT_TRUE(runtime().RefreshTicksEnabled());   // the picture goes on
    EXPECT_EQ(debugger->Core().Cpu(), m().cpu.get());
    // The PC field must show the same text RegisterText gives for four digits.
    EXPECT_EQ(debugger->RegPC->text().toStdString(), RegisterText(*m().cpu, 4, false));

    // F5 lets it run again through the controls step.
    debugger->SbRunClick(true);
    EXPECT_FALSE(debugger->isVisible());
    runtime().ControlsStep(window->Keys());
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerRunning);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
}

TEST_F(MainWindowTest, AltF12EndsAStepOverThatNeverReturnsAlsoFromTheDebuggerWindow)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    window->MiDebuggerClick();
    TFormDebugger* debugger = window->DebuggerWindow();
    Debugger& core = debugger->Core();
    // The code is put in through the debugger's core. Written as words, 00CDh stores CDh at 4000h
    // and 00h at 4001h, the low byte of the call's target; 4002h gets the high byte 41h.
    core.WithMachine([&] {
        m().memory->WriteWord(0x4000, 0x00CD);   // CALL 4100h
        m().memory->WriteByte(0x4002, 0x41);
        m().memory->WriteByte(0x4100, 0xC3);   // JMP 4100h
        m().memory->WriteWord(0x4101, 0x4100);
        m().cpu->PC = 0x4000;
        // The stack at 7000h lets the call push its return address.
        m().cpu->SP = 0x7000;
    });
    // The called loop never returns, so the step over would run forever unless ended.
    debugger->SbStepOverClick();
    ASSERT_EQ(runtime().DebuggerMode(), kDebuggerStepOver);
    int32_t total = m().cpu->totalCycles;
    RunWithControls(runtime(), window->Keys(), [] { return false; }, 4);
    EXPECT_GT(m().cpu->totalCycles, total);
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStepOver);
    // The machine's lock can still be taken from this thread while the step over runs.
    EXPECT_TRUE(runtime().LockMachine().OwnsLock());

    // Alt+F12 sent to a widget inside the debugger window must still end the step over.
    QTest::keyClick(debugger->LbNestings, Qt::Key_F12, Qt::AltModifier);
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStopped);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    // No PC breakpoint is left active in slot 0 once the step over is ended.
    EXPECT_FALSE(core.PcBreakpoints().Active(0));
    total = m().cpu->totalCycles;
    RunWithControls(runtime(), window->Keys(), [] { return false; }, 4);
    // Stopped: four more steps add no cycles, and the PC stays in the loop at 41xxh.
    EXPECT_EQ(m().cpu->totalCycles, total);
    EXPECT_EQ(m().cpu->PC & 0xFF00, 0x4100);
}

TEST_F(MainWindowTest, ABreakpointOpensTheDebugger)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    TFormDebugger* debugger = window->DebuggerWindow();
    // The test ROM's main loop passes its current place again and again.
    const uint16_t pc = m().cpu->PC;
    // Slot 4 gets the current PC, which the ROM's main loop passes again and again, so the
    // breakpoint is met within the 20 steps allowed.
    debugger->Core().PcBreakpoints()[4].address = pc;
    debugger->Core().PcBreakpoints().SetActive(4, true);
    ASSERT_TRUE(RunWithControls(runtime(), window->Keys(), [&] { return debugger->isVisible(); }, 20));
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStopped);
    EXPECT_EQ(m().cpu->PC, pc);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
}

TEST_F(MainWindowTest, ASnapshotOpenedWithDontRunStopsInTheDebuggerAndOneOpenedByItsKindRuns)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    const std::string snapshot = (folder->dir / "stop.psn").string();
    runtime().SetRunState(Runtime::kPaused, false);
    // The snapshot is saved while paused, and the run is resumed after, so opening it is what
    // stops the machine.
    ASSERT_TRUE(window->Commands().SaveSnapshotFile(snapshot, true, false));
    runtime().SetRunState(Runtime::kRunning, false);
    const FileDialogRunner previous = SetFileDialogRunner([&](QWidget*, FileDialogRequest& request, QString& chosen) {
        chosen = QString::fromStdString(snapshot);
        // Every option of the open dialog is ticked, which includes the "don't run" one.
        for (FileDialogOption& option : request.options)
            option.checked = true;   // "don't run"
        return true;
    });
    window->MiOpenSnapClick();
    SetFileDialogRunner(previous);
    TFormDebugger* debugger = window->DebuggerWindow();
    EXPECT_TRUE(debugger->isVisible());
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStopped);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);

    // Opened by its kind instead of from the dialog, the same snapshot runs, and the debugger goes
    // away.
    window->OpenFilePath(snapshot);
    EXPECT_FALSE(debugger->isVisible());
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerRunning);
}

TEST_F(MainWindowTest, ThePeripheralStateWindowHasTheChipsOnlyWhileTheyExist)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    TFormPerifStat* perif = window->PerifStatWindow();
    ASSERT_NE(perif, nullptr);
    // No chip pointers until the debugger opens, so the window never reads a chip the thread is
    // using.
    EXPECT_EQ(perif->Timer(), nullptr);   // until the debugger opens
    window->MiDebuggerClick();
    TFormDebugger* debugger = window->DebuggerWindow();
    EXPECT_EQ(perif->Timer(), m().timer.get());
    EXPECT_EQ(perif->Tape(), m().tape.get());
    EXPECT_EQ(perif->Gpio(), m().gpio.get());
    debugger->SbPerifStatClick();
    ASSERT_TRUE(perif->isVisible());
    // The tape chip's 12-byte state record, decoded, must give the same format text as the
    // window's label.
    uint8_t record[12];
    m().tape->SaveState(record, true);
    EXPECT_EQ(perif->LblUsartFmtVal->text().toStdString(), DecodeUsart(record).format);

    // It goes with the run and comes back with the debugger.
    debugger->SbRunClick(true);
    EXPECT_FALSE(perif->isVisible());
    runtime().ControlsStep(window->Keys());
    window->MiDebuggerClick();
    EXPECT_TRUE(perif->isVisible());

    // A model change from the settings window rebuilds the machine: no freed chip is kept,
    // and none comes before the debugger opens again.
    debugger->SbRunClick(true);
    runtime().ControlsStep(window->Keys());
    // A model change rebuilds the machine. The window must hold no pointer to a chip of the freed
    // machine, and must get none before the debugger opens again.
    XmlFindNode(SettingsNodes, "Model").attribute("current") = "Model-Mato";
    ChangeList changes{apply::kMachine};
    window->Applier().ApplySettings(changes);
    ASSERT_EQ(m().model, kModelMato);
    EXPECT_EQ(perif->Timer(), nullptr);
    EXPECT_EQ(perif->Tape(), nullptr);
    EXPECT_EQ(perif->Gpio(), nullptr);
    window->MiDebuggerClick();
    EXPECT_EQ(perif->Gpio(), nullptr);   // the Mato has none of the boards
    XmlFindNode(SettingsNodes, "Model").attribute("current") = "Model-3";
    window->Applier().ApplySettings(changes);
    // The rebuilt machine has a GPIO, yet the window still holds none until the debugger opens.
    EXPECT_EQ(perif->Gpio(), nullptr);
    window->MiDebuggerClick();
    EXPECT_EQ(perif->Gpio(), m().gpio.get());
    // Refreshing reads the new machine's chips.
    perif->RefreshPeripheralState();
}

TEST_F(MainWindowTest, TheHintSettingReachesTheDebuggersPanels)
{
    Open();
    TFormDebugger* debugger = window->DebuggerWindow();
    // The hint property is off before the setting is applied, so the later check proves that
    // applying it turned it on.
    EXPECT_FALSE(debugger->PanelRegs->property("ShowHint").toBool());
    XmlWriteBool(XmlFindNode(SettingsNodes, "General"), "show-hint-in-debugger", true);
    ChangeList changes{apply::kHintInDebugger};
    window->Applier().ApplySettings(changes);
    for (QWidget* panel : {static_cast<QWidget*>(debugger->PanelRegs), static_cast<QWidget*>(debugger->PanelDump),
                           static_cast<QWidget*>(debugger->LbNestings)})
        EXPECT_TRUE(panel->property("ShowHint").toBool());
}
// ---------------------------------------------------------------- tool commands

namespace {

// The main window with its file dialogs answered from a list (an empty entry cancels).
class ToolCommandsTest : public MainWindowTest {
protected:
    // The file dialog runner answers from the answers list, first in first out. An empty list
    // cancels, and an empty string in the list cancels but is still used up. Each dialog's title
    // is kept.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        previousDialogs = SetFileDialogRunner([this](QWidget*, FileDialogRequest& request, QString& chosen) {
            dialogTitles.push_back(request.title.toStdString());
            if (answers.empty())
                return false;
            chosen = QString::fromStdString(answers.front());
            answers.erase(answers.begin());
            return !chosen.isEmpty();
        });
    }
    // The runner saved in SetUp is put back before the base fixture's TearDown destroys the
    // window.
    void TearDown() override
    {
        SetFileDialogRunner(previousDialogs);
        MainWindowTest::TearDown();
    }
    // Open, then wait for the ROM's ready mark. The ASSERT inside returns from here only, so
    // callers that must stop wrap it in ASSERT_NO_FATAL_FAILURE.
    void OpenReady(const std::function<void(pugi::xml_node)>& edit = {})
    {
        Open(edit);
        ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    }
    std::string Path(const char* name) const { return (folder->dir / name).string(); }
    static std::string Text(const char* key) { return LangText("FormMain", key); }
    // The sound on the test back-end's device.
    void OpenWithSound()
    {
        // Device 0 is chosen, and only the sound output is applied again, so the sound is ready
        // for capture tests.
        Open();
        XmlWriteInt(XmlFindNode(SettingsNodes, "Sound"), "device-index", 0);
        ChangeList changes{apply::kSoundOutput};
        window->Applier().ApplySettings(changes);
        ASSERT_TRUE(m().sound && m().sound->IsReady());
    }
    // All 16384 bytes from C000h to FFFFh, read through the memory object.
    std::vector<uint8_t> VideoRam()
    {
        std::vector<uint8_t> bytes;
        for (int a = 0xC000; a <= 0xFFFF; ++a)
            bytes.push_back(Peek(a));
        return bytes;
    }
    static std::vector<uint8_t> FileBytes(const std::string& path)
    {
        // A file that cannot be opened gives an empty vector, so comparing with expected bytes
        // fails cleanly.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string FirstRecentFile() const
    {
        // The first RecentFile entry's text, or empty if there is none.
        return XmlFindNode(XmlFindNode(SettingsNodes, "Recent"), "RecentFile").child_value();
    }
    // Runs the action while the settings window is shown modally; inside is called there.
    void WithSettingsWindow(const std::function<void()>& open, const std::function<void(TFormSettings&)>& inside)
    {
        // The zero timer fires inside the settings window's modal loop; inside runs there, and a
        // window still shown is rejected so open() returns. shown records that the window really
        // was up when the timer fired.
        bool shown = false;
        QTimer::singleShot(0, window.get(), [&] {
            TFormSettings* settings = window->SettingsWindow();
            shown = settings->isVisible();
            inside(*settings);
            if (settings->isVisible())
                settings->reject();
        });
        open();
        EXPECT_TRUE(shown);
    }

    // Answers the next memory window as the user would: the file typed in and left, loaded at
    // start with the run option at run (decimal numbers), OK.
    static void AnswerMemoryWindow(const std::string& file, int start, int run)
    {
        // The timer runs inside the memory window's modal loop. Hex is turned off so the numbers
        // are read as decimal, and the field's change and leave handlers are called as typing and
        // leaving would call them.
        QTimer::singleShot(0, qApp, [=] {
            auto field = [](const char* name) { return FormMemReadWrite->findChild<QLineEdit*>(QString::fromLatin1(name)); };
            if (FormMemReadWrite->findChild<QCheckBox*>(QStringLiteral("CheckHex"))->isChecked())
                FormMemReadWrite->findChild<QCheckBox*>(QStringLiteral("CheckHex"))->click();
            field("EditFile")->setText(QString::fromStdString(file));
            FormMemReadWrite->EditFileChange();
            FormMemReadWrite->EditFileExit();
            // Five decimal digits padded with zeros: 2000h becomes "08192".
            field("MeStart")->setText(QStringLiteral("%1").arg(start, 5, 10, QLatin1Char('0')));
            FormMemReadWrite->findChild<QCheckBox*>(QStringLiteral("CheckRun"))->setChecked(true);
            field("MeRun")->setText(QStringLiteral("%1").arg(run, 5, 10, QLatin1Char('0')));
            FormMemReadWrite->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
            // A window still shown after OK means the load was refused; it is rejected so the
            // command returns.
            if (FormMemReadWrite->isVisible()) {
                ADD_FAILURE() << "the memory window refused the load";
                FormMemReadWrite->reject();
            }
        });
    }

    std::vector<std::string> answers;
    std::vector<std::string> dialogTitles;
    FileDialogRunner previousDialogs;
};

struct ToolItem {
    // A member pointer to the item, read from the window under test.
    QAction* TFormMain::*item;
    const char* name;
    const char* caption;
    QKeySequence keys;
    // The item's data is compared only when the tag is 0 or more.
    int tag;        // -1: none
    bool enabled;   // as the window starts
};

// The window is built but never shown, so no language has been loaded yet and the built-in
// captions are the Slovak ones the table lists.
TEST_F(ToolCommandsTest, ItemsCarryTheirCaptionsKeysAndTags)
{
    folder = std::make_unique<ProgramFolder>();
    window = std::make_unique<TFormMain>(TestOptions(*folder));
    const QKeySequence none;
    const ToolItem items[] = {
        {&TFormMain::MiPictureClip, "MiPictureClip", "Skopírovať do schránky", QKeySequence(Qt::ALT | Qt::Key_C), 0, true},
        {&TFormMain::MiPictureBmp, "MiPictureBmp", "Uložiť ako bitmapu...", none, 0, true},
        {&TFormMain::MiPictureVramRaw, "MiPictureVramRaw", "Uložiť VRAM ako čisté dáta...", none, 0, true},
        {&TFormMain::MiPictureVramNewPtp, "MiPictureVramNewPtp", "Uložiť VRAM do nového súboru pásky...", none, 1, true},
        {&TFormMain::MiPictureVramOpenedPtp, "MiPictureVramOpenedPtp", "Uložiť VRAM do otvoreného súboru pásky", none, 2,
         false},
        {&TFormMain::MiRecordSound, "MiRecordSound", "Zaznamenať zvuk...", none, 0, true},
        {&TFormMain::MiTapeBrowser, "MiTapeBrowser", "Prieskumník pásky", QKeySequence(Qt::ALT | Qt::Key_T), -1, true},
        {&TFormMain::MiCoordsVRAM, "MiCoordsVRAM", "Súradnice VRAM", QKeySequence(Qt::ALT | Qt::Key_W), -1, true},
        {&TFormMain::MiPrinterOutput, "MiPrinterOutput", "Výstup tlačiarne", QKeySequence(Qt::ALT | Qt::Key_O), -1, false},
        {&TFormMain::MiEmptyPrinterFile, "MiEmptyPrinterFile", "Vyprázdniť tlačový súbor",
         QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_O), -1, false},
        {&TFormMain::MiInsertText, "MiInsertText", "Vložiť text zo schránky", QKeySequence(Qt::ALT | Qt::Key_B), -1, true},
        {&TFormMain::MiProfiler, "MiProfiler", "Profiler", QKeySequence(Qt::ALT | Qt::Key_F), -1, false},
        {&TFormMain::MiPoke, "MiPoke", "Poke...", none, -1, true},
        {&TFormMain::MiLoadFileToMem, "MiLoadFileToMem", "Načítať súbor do pamäte...", QKeySequence(Qt::ALT | Qt::Key_F11), 0,
         true},
        {&TFormMain::MiSaveMemToFile, "MiSaveMemToFile", "Uložiť pamäť do súboru...",
         QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F11), 1, true},
        {&TFormMain::MiGeneral, "MiGeneral", "Všeobecné...", QKeySequence(Qt::ALT | Qt::Key_G), 0, true},
        {&TFormMain::MiModel, "MiModel", "Zmena modelu...", QKeySequence(Qt::ALT | Qt::Key_M), 1, true},
        {&TFormMain::MiSetScreen, "MiSetScreen", "Spôsob zobrazovania...", QKeySequence(Qt::ALT | Qt::Key_V), 2, true},
        {&TFormMain::MiSetSound, "MiSetSound", "Nastavenie zvuku...", QKeySequence(Qt::ALT | Qt::Key_S), 3, true},
        {&TFormMain::MiControl, "MiControl", "Klávesnica a Joystick...", QKeySequence(Qt::ALT | Qt::Key_K), 4, true},
        {&TFormMain::MiRomModul, "MiRomModul", "Rom moduly...", QKeySequence(Qt::ALT | Qt::Key_R), 5, true},
        {&TFormMain::MiDev1, "MiDev1", "Záznamové zariadenia (1)...", QKeySequence(Qt::ALT | Qt::Key_D), 6, true},
        {&TFormMain::MiDev2, "MiDev2", "Záznamové zariadenia (2)...", QKeySequence(Qt::ALT | Qt::Key_I), 7, true},
        {&TFormMain::MiPrinters, "MiPrinters", "Tlačiarne a plotre...", QKeySequence(Qt::ALT | Qt::Key_L), 8, true},
    };
    // The name, caption, keys, tag and enabled state must all match the table for each item.
    for (const ToolItem& row : items) {
        QAction* item = window.get()->*row.item;
        ASSERT_NE(item, nullptr) << row.name;
        EXPECT_EQ(item->objectName().toStdString(), row.name);
        EXPECT_EQ(item->text(), QString::fromUtf8(row.caption)) << row.name;
        EXPECT_EQ(item->shortcut(), row.keys) << row.name;
        if (row.tag >= 0) {
            EXPECT_EQ(item->data().toInt(), row.tag) << row.name;
        }
        EXPECT_EQ(item->isEnabled(), row.enabled) << row.name;
    }
    EXPECT_EQ(window->MiPicture->title(), QStringLiteral("Obrázok"));
    EXPECT_EQ(window->MiPicture->objectName(), QStringLiteral("MiPicture"));
    EXPECT_NE(window->TBtnTapeBrowser, nullptr);
    EXPECT_NE(window->TBtnSettings, nullptr);
}

TEST_F(ToolCommandsTest, EveryEnabledItemsKeysFireItWithEitherLanguage)
{
    Open();
    std::map<QAction*, int> fired;
    for (QAction* item : window->actions()) {
        if (item->shortcut().isEmpty() || !item->isEnabled())
            continue;
        // Only the routing of the keys is under test here, not what the items do.
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        QObject::connect(item, &QAction::triggered, [&fired, item] { ++fired[item]; });
        fired[item] = 0;
    }
    // More than 20 enabled items with keys, so the loop below covers a real set.
    ASSERT_GT(fired.size(), 20u);
    for (const char* language : {"english", "slovensky"}) {
        LoadLanguage(language);
        window->activateWindow();
        window->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(window->isActiveWindow());
        for (auto& [item, count] : fired) {
            count = 0;
            // The first key combination of the shortcut is clicked. Each item must fire exactly
            // once in each language, so no key is taken by a menu title or lost.
            const QKeyCombination keys = item->shortcut()[0];
            QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
            EXPECT_EQ(count, 1) << language << " " << item->objectName().toStdString() << " "
                                << item->shortcut().toString().toStdString();
        }
    }
    LoadLanguage("english");
}

TEST_F(ToolCommandsTest, PictureGoesToTheClipboardAndToABitmap)
{
    OpenReady();
    ScreenPicture expected;
    // The picture rendered from the video RAM now is what both the clipboard and the bitmap must
    // hold.
    ASSERT_TRUE(m().screen->RenderPicture(m().memory->VideoRam(), expected));
    // Cleared first, so an image left from before cannot pass the check.
    QGuiApplication::clipboard()->clear();
    window->MiPictureClip->trigger();
    const QImage clip = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(clip.isNull());
    EXPECT_EQ(clip.convertToFormat(QImage::Format_RGB32),
              ScreenPictureImage(expected).convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);

    answers = {Path("shot.bmp")};
    window->MiPictureBmp->trigger();
    // The file must hold exactly what EncodeScreenBmp makes of the same picture.
    EXPECT_EQ(FileBytes(Path("shot.bmp")), EncodeScreenBmp(expected));
    EXPECT_NE(FirstRecentFile(), "shot.bmp");   // pictures stay out of the recent files
    EXPECT_EQ(dialogTitles.back(), Text("text.SavePictureDlg.Title"));
    EXPECT_TRUE(boxes.empty());
}

// A picture that was never written must not look saved: the box the raw video RAM shows.
TEST_F(ToolCommandsTest, ABitmapThatCannotBeWrittenIsTold)
{
    // A path in a folder that does not exist: the bitmap is not written, one box says so, and no
    // folder is made for it.
    Open();
    answers = {Path("gone/shot.bmp")};
    window->MiPictureBmp->trigger();
    EXPECT_EQ(boxes, std::vector<std::string>{Text("err.CreateFile.Title")});
    EXPECT_FALSE(fs::exists(Path("gone")));
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
}

TEST_F(ToolCommandsTest, RawVideoRamHeadsTheRecentFilesAndAFailureKeepsTheOldFile)
{
    OpenReady();
    answers = {Path("vram.bin")};
    window->MiPictureVramRaw->trigger();
    // The file holds exactly the 16 KiB from C000h up.
    EXPECT_EQ(FileBytes(Path("vram.bin")), VideoRam());
    EXPECT_EQ(FirstRecentFile(), "vram.bin");
    EXPECT_TRUE(boxes.empty());

    // A folder that does not exist: the box names the failure, nothing is made.
    answers = {Path("gone/vram.bin")};
    window->MiPictureVramRaw->trigger();
    EXPECT_EQ(boxes, std::vector<std::string>{Text("err.CreateFile.Title")});
    EXPECT_FALSE(fs::exists(Path("gone/vram.bin")));
    EXPECT_EQ(FirstRecentFile(), "vram.bin");

    // A file this user may write, in a folder that takes no new file, is written in place.
    fs::create_directories(Path("locked"));
    {
        std::ofstream(Path("locked/vram.bin")) << "old";
    }
    // The folder keeps read and search but no write, so no file can be made in it; the file
    // already there is still writable and is written in place.
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    answers = {Path("locked/vram.bin")};
    window->MiPictureVramRaw->trigger();
    // Rights are given back at once, so the checks and the folder's removal work.
    fs::permissions(Path("locked"), fs::perms::owner_all);
    // Still the one box from the missing folder: the write in place succeeded.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(FileBytes(Path("locked/vram.bin")), VideoRam());

    // Root may write a file whatever its mode, so the read-only case is skipped there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write a file whatever its permissions: the refusal of a read-only file needs a normal user";
    {
        std::ofstream(Path("readonly.bin")) << "old";
    }
    fs::permissions(Path("readonly.bin"), fs::perms::owner_read);
    answers = {Path("readonly.bin")};
    window->MiPictureVramRaw->trigger();
    // A second box with the same title, and the file keeps its three old bytes.
    EXPECT_EQ(boxes, (std::vector<std::string>{Text("err.CreateFile.Title"), Text("err.CreateFile.Title")}));
    EXPECT_EQ(FileBytes(Path("readonly.bin")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(ToolCommandsTest, VideoRamAsANewTapeAndAppendedToTheOpenOne)
{
    OpenReady();
    answers = {Path("x.ptp")};
    // The argument 1 matches the new-tape item's tag in the items table.
    window->MiPictureVramPtpClick(1);
    ASSERT_EQ(fs::file_size(Path("x.ptp")), 16452u);
    TapeBlockList written = LoadTape(Path("x.ptp"));
    ASSERT_EQ(written.size(), 1u);
    const TapeBlock first = written.front();
    // The block's name is the file's name upper-cased and padded with spaces to 8: "x.ptp" gives
    // "X.PTP" and three spaces.
    EXPECT_EQ(std::string(first.name, first.name + 8), "X.PTP   ");
    EXPECT_EQ(FirstRecentFile(), "x.ptp");

    const std::string tape = Path("game.ptp");
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
    window->OpenFilePath(tape);
    const size_t before = FormTapeBrowser->Logic().Blocks().size();
    // The File menu's opening updates which items are enabled, so it must run before the item is
    // used.
    window->MiFileClick();
    ASSERT_TRUE(window->MiPictureVramOpenedPtp->isEnabled());
    window->MiPictureVramOpenedPtp->trigger();
    const TapeBlockList& blocks = FormTapeBrowser->Logic().Blocks();
    ASSERT_EQ(blocks.size(), before + 1);
    const TapeBlock last = blocks.back();
    EXPECT_EQ(std::string(last.name, last.name + 8), "VRAMBLK ");
    // The stored length is one less than the block's size: 16383 for the 16384 bytes of video RAM.
    EXPECT_EQ(last.length + 1, 16384);
    EXPECT_FALSE(last.bodySumBad);

    // A PMD tape takes no PTP records.
    const std::string pmd = Path("game.pmd");
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.pmd", pmd);
    const std::vector<uint8_t> original = FileBytes(pmd);
    window->OpenFilePath(pmd);
    window->MiFileClick();
    window->MiPictureVramOpenedPtp->trigger();
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("FormTapeBrowser", "err.RecordPmd.Title")});
    EXPECT_EQ(FileBytes(pmd), original);
}

// The item is enabled only with a tape open, the browser idle, and the tape's file still there;
// each case is set up in turn and the menu opened to update it.
TEST_F(ToolCommandsTest, OpenTapeItemOnlyWhileTheBrowserIsIdleWithItsTape)
{
    Open();
    window->MiFileClick();
    EXPECT_FALSE(window->MiPictureVramOpenedPtp->isEnabled());   // no tape
    const std::string tape = Path("game.ptp");
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
    window->OpenFilePath(tape);
    window->MiFileClick();
    EXPECT_TRUE(window->MiPictureVramOpenedPtp->isEnabled());
    FormTapeBrowser->Handshake().SetWindowState(TapeHandshake::kBusy);
    window->MiFileClick();
    EXPECT_FALSE(window->MiPictureVramOpenedPtp->isEnabled());
    FormTapeBrowser->Handshake().SetWindowState(TapeHandshake::kIdle);
    fs::remove(tape);
    window->MiFileClick();
    EXPECT_FALSE(window->MiPictureVramOpenedPtp->isEnabled());
}

TEST_F(ToolCommandsTest, RomMegaPageLabelComesAndGoesWithTheModule)
{
    Open();
    EXPECT_FALSE(window->LabelMegaModulePage->isVisibleTo(window.get()));
    // Heights taken before the module exists, since the page label must fit without growing the
    // panel or the window.
    const int windowHeight = window->height();
    const int panelHeight = window->Panel->height();
    // Neither the status panel nor the window grows with the page, also when the window is
    // fitted around the picture again.
    const auto expectSizesKept = [&](const char* when) {
        QApplication::processEvents();
        EXPECT_EQ(window->Panel->height(), panelHeight) << when;
        EXPECT_EQ(window->height(), windowHeight) << when;
        window->FitClientToScreenNow();
        QApplication::processEvents();
        EXPECT_EQ(window->Panel->height(), panelHeight) << when << ", fitted";
        EXPECT_EQ(window->height(), windowHeight) << when << ", fitted";
    };
    window->Applier().ApplyRomPackages(true, false, true);
    ASSERT_TRUE(m().romMegaModule);
    EXPECT_TRUE(window->LabelMegaModulePage->isVisibleTo(window.get()));
    EXPECT_TRUE(window->SpinBtnMegaModulePage->isVisibleTo(window.get()));
    expectSizesKept("with the page");
    runtime().ControlsStep(window->Keys());
    // After a controls step the label shows the page: 0 at the start.
    EXPECT_EQ(window->LabelMegaModulePage->text(), QStringLiteral("0"));
    // At page 0 a step down stays at 0.
    window->SpinMegaPageDownClick();
    EXPECT_EQ(m().romMegaModule->Page(), 0);
    m().romMegaModule->WritePort(RomMegaModule::kPagePort, 0x3F, 0);
    runtime().ControlsStep(window->Keys());
    // The label shows the page in hex: 1Fh here, and one step down gives page 30, shown as 1E.
    EXPECT_EQ(window->LabelMegaModulePage->text(), QStringLiteral("1F"));
    window->findChild<QToolButton*>(QStringLiteral("SpinBtnMegaDown"))->click();
    EXPECT_EQ(m().romMegaModule->Page(), 30);
    EXPECT_EQ(window->LabelMegaModulePage->text(), QStringLiteral("1E"));

    window->Applier().ApplyRomPackages(false, false, false);
    EXPECT_FALSE(window->LabelMegaModulePage->isVisibleTo(window.get()));
    EXPECT_FALSE(window->SpinBtnMegaModulePage->isVisibleTo(window.get()));
    expectSizesKept("without the page");
}

TEST_F(ToolCommandsTest, SettingsItemsOpenTheirPagesAndCancelWritesNothing)
{
    Open();
    // The settings file's bytes before, compared at the end, so a cancelled window must leave it
    // byte for byte.
    const std::vector<uint8_t> file = FileBytes((folder->dir / "Zoravex.xml").string());
    int page = -1;
    // Each item opens the settings window at its own page, read while the window is up.
    WithSettingsWindow([&] { window->MiSetSound->trigger(); }, [&](TFormSettings& s) { page = s.ActivePage(); });
    EXPECT_EQ(page, TFormSettings::kPageSound);
    WithSettingsWindow([&] { window->MiDev2->trigger(); }, [&](TFormSettings& s) { page = s.ActivePage(); });
    EXPECT_EQ(page, TFormSettings::kPageStorages2);
    // The tool button keeps the page last shown.
    WithSettingsWindow([&] { window->TBtnSettings->click(); }, [&](TFormSettings& s) { page = s.ActivePage(); });
    EXPECT_EQ(page, TFormSettings::kPageStorages2);
    EXPECT_EQ(FileBytes((folder->dir / "Zoravex.xml").string()), file);
    EXPECT_EQ(m().model, kModelPmd852A);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolCommandsTest, SettingsOkSavesAppliesAndResets)
{
    OpenReady();
    WithSettingsWindow([&] { window->MiModel->trigger(); },
                       [&](TFormSettings& s) {
                           // The model is chosen on its page and OK pressed, so the settings are
                           // saved, applied and the new machine reset.
                           s.modelRadios[kModelPmd853]->click();
                           s.BtnOk->click();
                       });
    EXPECT_EQ(m().model, kModelPmd853);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    const pugi::xml_document saved = folder->Saved();
    // The saved file names the model chosen.
    EXPECT_STREQ(saved.child("Zoravex").child("Model").attribute("current").value(), "Model-3");
    // The new machine starts from its reset.
    EXPECT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolCommandsTest, AMissingMonitorRomIsNamedAfterStartAndAfterASettingsChange)
{
    // The 2A model's ROM points at a file that does not exist.
    Open([](pugi::xml_node root) { root.child("Model").child("Model-2A").child("RomFile").text() = "gone.bin"; });
    QApplication::processEvents();
    ASSERT_EQ(boxes, std::vector<std::string>{Text("err.MonitorRom.Title")});
    // The machine runs all the same, on a ROM of FFh.
    RunFrames(2);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_GT(runtime().SliceCount(), 0);

    // OK on any page checks the ROM again, so the box comes a second time.
    WithSettingsWindow([&] { window->MiGeneral->trigger(); }, [](TFormSettings& s) { s.BtnOk->click(); });
    EXPECT_EQ(boxes.size(), 2u);
    // Chosen again: no more word of it.
    WithSettingsWindow([&] { window->MiModel->trigger(); },
                       [](TFormSettings& s) {
                           // The monitor ROM field is set to the test ROM; after OK, no box comes
                           // and the ROM runs to its ready mark.
                           TFormSettings::ChangePathEdit(s.EditMon, ZV_RUNTIME_TEST_DATA_DIR "/testrom.bin");
                           s.BtnOk->click();
                       });
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
}

// A fresh install chooses no monitor ROM for any model: the message names the model. A file
// chosen but gone is named.
struct MissingRomCase {
    const char* name;
    const char* language;
    // An empty string stands for no file chosen; the message then ends with no path.
    const char* romFile;   // as stored: none, or a file that is not there
    const char* title;
    const char* opening;   // the message's first sentence; the missing file's full path follows
};

// Lets the framework print a case by its name.
void PrintTo(const MissingRomCase& c, std::ostream* os) { *os << c.name; }

// The boxes shown, whole.
class MonitorRomBoxes : public ToolCommandsTest {
protected:
    void SetUp() override
    {
        ToolCommandsTest::SetUp();
        // Replaces the runner that ToolCommandsTest's SetUp left in place, to keep whole requests.
        // TearDown still restores the runner that MainWindowTest saved before either.
        SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& r) {
            shown.push_back(r);
            return BoxResult::Ok;
        });
    }
    // One warning box with the title, its text beginning with opening.
    void ExpectOneBox(const std::string& title, const std::string& opening)
    {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, title);
        // Only the opening is compared, since the rest is the file's full path in the folder.
        EXPECT_EQ(shown[0].text.substr(0, opening.size()), opening) << shown[0].text;
        EXPECT_EQ(shown[0].icon, BoxIcon::Warning);
    }

    std::vector<MessageBoxRequest> shown;
};

class MissingMonitorRom : public MonitorRomBoxes, public ::testing::WithParamInterface<MissingRomCase> {};

TEST_P(MissingMonitorRom, NamesTheModelOrTheFileInTheUsersLanguage)
{
    const MissingRomCase& c = GetParam();
    Open([&](pugi::xml_node root) {
        root.child("General").attribute("language") = c.language;
        root.child("Model").child("Model-2A").child("RomFile").text() = c.romFile;
    });
    QApplication::processEvents();
    // A case with a file adds its full path in the program folder to the opening; the none-chosen
    // case adds nothing.
    ExpectOneBox(c.title, std::string(c.opening) + (*c.romFile ? Path(c.romFile) : std::string()));
}

// The model's name in the none-chosen messages holds a no-break space, so the name stays on one
// line.
INSTANTIATE_TEST_SUITE_P(
    Languages, MissingMonitorRom,
    ::testing::Values(
        MissingRomCase{"NoneChosenEnglish", "english", "", "Monitor ROM not chosen",
                       "No monitor ROM file has been chosen yet for the model PMD\u00A085-2A."},
        MissingRomCase{"GoneEnglish", "english", "gone.bin", "Monitor ROM missing",
                       "The monitor ROM file of this model was not found: "},
        MissingRomCase{"NoneChosenSlovak", "slovensky", "", "Nevybraná ROM monitora",
                       "Pre model PMD\u00A085-2A zatiaľ nie je vybraný súbor ROM monitora."},
        MissingRomCase{"GoneSlovak", "slovensky", "gone.bin", "Chýba ROM monitora",
                       "Súbor ROM monitora tohto modelu sa nenašiel: "}),
    [](const ::testing::TestParamInfo<MissingRomCase>& info) { return std::string(info.param.name); });

// A file chosen on the Model page that is there but holds no ROM the machine can read: after OK
// the box says so, and names it.
struct UnreadableRomCase {
    const char* name;
    const char* language;
    // Makes the file at the path given: a pipe, a link to a device, or an empty file.
    void (*make)(const std::string& path);
    const char* title;
    const char* opening;   // the message's first sentence; the file's full path follows
};

void PrintTo(const UnreadableRomCase& c, std::ostream* os) { *os << c.name; }

class UnreadableMonitorRom : public MonitorRomBoxes, public ::testing::WithParamInterface<UnreadableRomCase> {};

TEST_P(UnreadableMonitorRom, ChosenOnTheModelPageIsToldAsNoRomAfterOk)
{
    const UnreadableRomCase& c = GetParam();
    Open([&](pugi::xml_node root) { root.child("General").attribute("language") = c.language; });
    QApplication::processEvents();
    ASSERT_TRUE(shown.empty());
    const std::string rom = Path("monitor.rom");
    c.make(rom);
    answers = {rom};
    WithSettingsWindow([&] { window->MiModel->trigger(); },
                       [](TFormSettings& s) {
                           // The open button uses the file dialog runner, which answers the path
                           // of the file just made.
                           s.SbMonOpen->click();
                           s.BtnOk->click();
                       });
    // The box names the file by the full path chosen.
    ExpectOneBox(c.title, std::string(c.opening) + rom);
    // The machine runs on, on a ROM of FFh.
    RunFrames(2);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableMonitorRom,
    ::testing::Values(
        UnreadableRomCase{"PipeEnglish", "english", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                          "Monitor ROM unreadable", "The monitor ROM file of this model cannot be read as a ROM: "},
        UnreadableRomCase{"DeviceEnglish", "english",
                          [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
                          "Monitor ROM unreadable", "The monitor ROM file of this model cannot be read as a ROM: "},
        UnreadableRomCase{"EmptySlovak", "slovensky", [](const std::string& path) { std::ofstream{path}; },
                          "Nečitateľná ROM monitora", "Súbor ROM monitora tohto modelu sa nedá prečítať ako ROM: "}),
    [](const ::testing::TestParamInfo<UnreadableRomCase>& info) { return std::string(info.param.name); });

// However narrow the box that shows it, the message keeps each model's name on one line: no
// "2." of "Didaktik Alfa 2." stands alone.
TEST_F(ToolCommandsTest, TheMissingRomMessageNeverBreaksAModelsName)
{
    std::vector<MessageBoxRequest> shown;
    SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        shown.push_back(r);
        return BoxResult::Ok;
    });
    Open();
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    for (const char* language : {"english", "slovensky"}) {
        LoadLanguage(language);
        for (int model = 0; model < kModelCount; ++model) {
            shown.clear();
            window->ShowMonitorRomTrouble(MonitorRomState::NotChosen, model, "");
            ASSERT_EQ(shown.size(), 1u);
            QString text = QString::fromStdString(shown[0].text);
            // Newlines become QChar::LineSeparator, so QTextLayout breaks the line there as the
            // box would.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            const QString name = QString::fromUtf8(kModelCaptions[size_t(model)]);
            // The name is searched in a copy with no-break spaces made plain, so a name whose
            // space the message made no-break still matches.
            const int at = QString(text).replace(QChar::Nbsp, QLatin1Char(' ')).indexOf(name);
            ASSERT_GE(at, 0) << language << ": " << shown[0].text;
            // Every width from 10 to 600 px is tried. A line that starts strictly after the name's
            // first character and before its end means the name was broken.
            for (int width = 10; width <= 600; ++width) {
                QTextLayout layout(text, window->font());
                layout.setTextOption(wrapping);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(width);
                    EXPECT_FALSE(line.textStart() > at && line.textStart() < at + name.size())
                        << language << ", " << name.toStdString() << " broken at " << width << " px";
                }
                layout.endLayout();
            }
        }
    }
    LoadLanguage("english");
}

TEST_F(ToolCommandsTest, RunOptionLoadStartsAtItsAddressWithInterruptsOff)
{
    OpenReady();
    const std::string program = Path("prog.bin");
    {
        // Four bytes for the memory window to load.
        std::ofstream(program, std::ios::binary) << std::string("\x76\x76\x76\x76", 4);
    }
    // Interrupts are enabled first, so the check below proves the run option disabled them.
    m().cpu->inte = true;
    // Loaded at 2000h and run from 2002h, so the PC must be 2002h and the fourth byte must land at
    // 2003h.
    AnswerMemoryWindow(program, 0x2000, 0x2002);
    window->MiLoadFileToMem->trigger();
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(Peek(0x2003), 0x76);
    EXPECT_EQ(m().cpu->PC, 0x2002);
    EXPECT_FALSE(m().cpu->inte);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
}

TEST_F(ToolCommandsTest, TapeBrowserItemShowsAndHidesButStaysInEditMode)
{
    Open();
    ASSERT_FALSE(FormTapeBrowser->isVisible());
    window->MiTapeBrowser->trigger();
    EXPECT_TRUE(FormTapeBrowser->isVisible());
    window->TBtnTapeBrowser->click();
    EXPECT_FALSE(FormTapeBrowser->isVisible());
    window->MiTapeBrowser->trigger();
    // Edit mode keeps the browser up: the item shows it and does not hide it again.
    FormTapeBrowser->SBtnEditTapeClick();
    ASSERT_TRUE(FormTapeBrowser->IsEditMode());
    window->MiTapeBrowser->trigger();
    EXPECT_TRUE(FormTapeBrowser->isVisible());
}

// The Mato has no tape interface: its tape browser is hidden, and neither the item, its keys
// nor its tool button show it.
TEST_F(ToolCommandsTest, TheMatoHasNoTapeBrowserCommand)
{
    Open([](pugi::xml_node root) { root.child("Model").attribute("current") = "Model-Mato"; });
    ASSERT_EQ(m().model, kModelMato);
    const auto expectNoCommand = [this](const char* when) {
        EXPECT_FALSE(window->MiTapeBrowser->isEnabled()) << when;
        EXPECT_FALSE(window->TBtnTapeBrowser->isEnabled()) << when;
        window->MiTapeBrowser->trigger();
        window->TBtnTapeBrowser->click();
        window->activateWindow();
        window->setFocus();
        // The item's shortcut must not show the browser either.
        QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
        // Alt+T may open a menu by access key; it is closed so the next steps start with none.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
        EXPECT_FALSE(FormTapeBrowser->isVisible()) << when;
    };
    expectNoCommand("started on the Mato");

    ChangeList changes{apply::kMachine};
    XmlFindNode(SettingsNodes, "Model").attribute("current") = "Model-3";
    window->Applier().ApplySettings(changes);
    EXPECT_TRUE(window->MiTapeBrowser->isEnabled());
    EXPECT_TRUE(window->TBtnTapeBrowser->isEnabled());
    window->TBtnTapeBrowser->click();
    EXPECT_TRUE(FormTapeBrowser->isVisible());

    XmlFindNode(SettingsNodes, "Model").attribute("current") = "Model-Mato";
    window->Applier().ApplySettings(changes);
    EXPECT_FALSE(FormTapeBrowser->isVisible());
    expectNoCommand("changed to the Mato");
}

TEST_F(ToolCommandsTest, SoundRecordingItemLampAndWaveFile)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithSound());
    // The lamp's colour with no recording, against which each later state is checked.
    const QColor off = window->ImageSound->palette().color(QPalette::Window);
    auto lamp = [this] { return window->ImageSound->palette().color(QPalette::Window); };

    // A file that cannot be made is told and changes nothing.
    answers = {Path("gone/sound.wav")};
    window->MiRecordSoundClick();
    EXPECT_EQ(window->MiRecordSound->data().toInt(), 0);
    EXPECT_EQ(window->MiRecordSound->text().toStdString(), Text("menuItem.MiRecordSound.Caption"));
    EXPECT_EQ(lamp(), off);
    EXPECT_EQ(boxes, std::vector<std::string>{Text("err.CreateFile.Title")});
    boxes.clear();

    answers = {Path("sound.wav")};
    window->MiRecordSoundClick();
    EXPECT_EQ(dialogTitles.back(), Text("text.CreateWaveDlg.Title"));
    // The item's data reads 13 while a recording runs and 0 otherwise, as these checks take it.
    EXPECT_EQ(window->MiRecordSound->data().toInt(), 13);
    EXPECT_EQ(window->MiRecordSound->text().toStdString(), Text("menuItem.MiRecordSoundEnd.Caption"));
    const QColor first = lamp();
    EXPECT_NE(first, off);
    // After kBlinkSteps controls steps the lamp shows its other image.
    for (int i = 0; i < SoundLamp::kBlinkSteps; ++i)
        runtime().ControlsStep(window->Keys());
    EXPECT_NE(lamp(), first);   // the other image
    RunFrames(5);

    window->MiRecordSoundClick();
    EXPECT_EQ(window->MiRecordSound->data().toInt(), 0);
    EXPECT_EQ(window->MiRecordSound->text().toStdString(), Text("menuItem.MiRecordSound.Caption"));
    EXPECT_EQ(lamp(), off);
    const std::vector<uint8_t> wav = FileBytes(Path("sound.wav"));
    ASSERT_GT(wav.size(), 44u);
    // A little-endian 32-bit word. The top byte is made uint32_t first, so the shift into bit 31
    // is not done on an int.
    auto word = [&](size_t at) { return uint32_t(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24); };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size is the file's size less the 8 bytes of "RIFF" and the size field.
    EXPECT_EQ(word(4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // The format chunk is 16 bytes: PCM with 2 channels, 44100 Hz, 176400 bytes a second, 4 bytes
    // a frame and 16 bits a sample.
    EXPECT_EQ(word(16), 16u);
    EXPECT_EQ(word(20), 0x00020001u);   // PCM, two channels
    EXPECT_EQ(word(24), 44100u);
    EXPECT_EQ(word(28), 44100u * 4);
    EXPECT_EQ(word(32), 0x00100004u);   // four bytes a frame, 16 bits
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    // The data size is the file's size less the 44-byte header, so the header was completed when
    // the recording ended.
    EXPECT_EQ(word(40), wav.size() - 44);

    // The end of all recordings ends this one too.
    answers = {Path("again.wav")};
    window->MiRecordSoundClick();
    ASSERT_EQ(window->MiRecordSound->data().toInt(), 13);
    window->StopRecordings();
    EXPECT_EQ(window->MiRecordSound->data().toInt(), 0);
    EXPECT_EQ(window->MiRecordSound->text().toStdString(), Text("menuItem.MiRecordSound.Caption"));
    EXPECT_EQ(lamp(), off);
    EXPECT_FALSE(m().sound->IsCapturing());
}

// A stop signal that comes while a box is open, with a sound recording, an action recording and
// an edit in the tape browser's edit mode: the box's loop returns, and the window closes as its
// own close does, asking nothing: the WAV file whole, the action recording with its closing
// bookmark (the answer No to closing it for good), the edit dropped and the tape file as it was,
// the settings written.
TEST_F(ToolCommandsTest, AStopSignalClosesAsTheWindowDoesAskingNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenReady());
    const std::string prc = Path("stop.prc");
    answers = {prc};
    // OK on the recording window is clicked from a zero timer, since that window is modal inside
    // MiCreatePrcClick.
    QTimer::singleShot(0, window.get(), [] { FormActionRecording->BtnOK->click(); });
    window->MiCreatePrcClick();
    ASSERT_NE(window->Commands().Recorder(), nullptr);
    runtime().SetRunState(Runtime::kRunning, false);
    RunFrames(5);   // input read since the recording's start
    XmlWriteInt(XmlFindNode(SettingsNodes, "Sound"), "device-index", 0);
    ChangeList changes{apply::kSoundOutput};
    window->Applier().ApplySettings(changes);
    answers = {Path("sound.wav")};
    window->MiRecordSoundClick();
    ASSERT_EQ(window->MiRecordSound->data().toInt(), 13);
    RunFrames(5);
    const std::string tape = Path("game.ptp");
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
    window->OpenFilePath(tape);
    FormTapeBrowser->SBtnEditTapeClick();
    // Block 0 deleted in edit mode leaves a change pending, which the close must drop without
    // asking.
    FormTapeBrowser->Logic().DeleteBlocks({0});
    ASSERT_TRUE(FormTapeBrowser->IsEditMode() && FormTapeBrowser->Logic().IsChanged());
    const std::vector<uint8_t> tapeBytes = FileBytes(tape);
    window->MiFocusPause->setChecked(true);   // written by the close

    const TestSignalAction action(SIGTERM, SIG_DFL);
    const ProgramStop stop([this] { window->CloseOnStop(); });
    SetMessageBoxRunner({});   // the box Qt shows, in a loop of its own
    // The signal is raised from a zero timer, so it arrives while the box's own loop runs.
    QTimer::singleShot(0, window.get(), [] { ::raise(SIGTERM); });
    EXPECT_EQ(ShowMessageBox(window.get(), {BoxIcon::Information, BoxButtons::Ok, "Box", "A box stands open."}),
              BoxResult::Ok);
    // Up to ten seconds for the close that the signal started to stop the emulation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runtime().EmulationStopped(); }, 10000));

    const std::vector<uint8_t> wav = FileBytes(Path("sound.wav"));
    ASSERT_GT(wav.size(), 44u);
    auto word = [&](size_t at) { return uint32_t(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24); };
    EXPECT_EQ(word(4), wav.size() - 8);
    EXPECT_EQ(word(40), wav.size() - 44);
    EXPECT_EQ(window->Commands().Recorder(), nullptr);
    // The closed recording, opened for play, holds two bookmarks: the start's and the closing one.
    const Recording recording(prc, Recording::kPlay);
    EXPECT_EQ(recording.BookmarkCount(), 2);
    EXPECT_FALSE(FormTapeBrowser->IsEditMode());
    EXPECT_EQ(FileBytes(tape), tapeBytes);
    const pugi::xml_document saved = folder->Saved();
    EXPECT_STREQ(saved.child("Zoravex").child("General").attribute("pause-on-focus-lost").value(), "true");
}

// A recording into a named pipe whose reader takes nothing: the emulation goes on, and the
// controls step shows the message once and puts the item and the lamp back.
TEST_F(ToolCommandsTest, SoundRecordingThatEndsByItselfIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithSound());
    const QColor off = window->ImageSound->palette().color(QPalette::Window);
    const std::string pipe = Path("pipe.wav");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader opened without blocking lets the program's open for writing succeed. It never
    // reads, so the pipe fills.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    answers = {pipe};
    window->MiRecordSoundClick();
    ASSERT_EQ(window->MiRecordSound->data().toInt(), 13);
    // As the emulation thread mixes: no device drains the ring here, so it mixes on once the
    // ring has stood full long enough.
    for (int i = 0; i < 100000 && m().sound->IsCapturing(); ++i)
        m().sound->MixChunk();
    ASSERT_FALSE(m().sound->IsCapturing());
    // Three controls steps, yet only one box: the end of the recording is reported once.
    for (int i = 0; i < 3; ++i)
        runtime().ControlsStep(window->Keys());
    ::close(reader);
    EXPECT_EQ(boxes, std::vector<std::string>{Text("err.SoundCapture.Title")});
    EXPECT_EQ(window->MiRecordSound->data().toInt(), 0);
    EXPECT_EQ(window->MiRecordSound->text().toStdString(), Text("menuItem.MiRecordSound.Caption"));
    EXPECT_EQ(window->ImageSound->palette().color(QPalette::Window), off);
}

TEST_F(ToolCommandsTest, InsertedTextTypesEitherLineEndAlike)
{
    OpenReady();
    auto scans = [this](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        window->MiInsertText->trigger();
        std::vector<std::vector<uint8_t>> seen;
        // Up to 400 steps. After step 100 the loop ends once the pending text is empty.
        for (int step = 0; step < 400 && !(m().systemPio->PendingText().empty() && step > 100); ++step) {
            runtime().ControlsStep(window->Keys());
            // Each step's scan is the modifiers followed by 16 key columns.
            std::vector<uint8_t> scan{m().systemPio->Modifiers()};
            for (int column = 0; column < 16; ++column)
                scan.push_back(m().systemPio->KeyColumn(column));
            seen.push_back(scan);
        }
        return seen;
    };
    const auto lf = scans(QStringLiteral("10 PRINT\n20 END"));
    const auto crlf = scans(QStringLiteral("10 PRINT\r\n20 END"));
    // The two line ends must give the same scans, step for step.
    EXPECT_EQ(lf, crlf);
    EXPECT_GT(lf.size(), 30u);
    EXPECT_TRUE(boxes.empty());

    // An empty clipboard gives a box instead of typing.
    QGuiApplication::clipboard()->clear();
    window->MiInsertText->trigger();
    EXPECT_EQ(boxes, std::vector<std::string>{Text("err.InsertText.Title")});
}

TEST_F(ToolCommandsTest, TheCaptureFileIsEmptyAfterItsCommandRunningOrPaused)
{
    // The process id in the name keeps parallel runs from sharing one capture file.
    const std::string capture = (fs::temp_directory_path() / ("capture-" + std::to_string(::getpid()) + ".prn")).string();
    Open([&](pugi::xml_node root) {
        pugi::xml_node printer = root.child("Printer");
        printer.attribute("type") = "centronics";
        printer.attribute("mode") = "file";
        printer.text() = capture.c_str();
    });
    ASSERT_TRUE(m().centronicsFile);
    EXPECT_TRUE(window->MiEmptyPrinterFile->isEnabled());
    for (int state : {Runtime::kRunning, Runtime::kPaused}) {
        runtime().SetRunState(state, false);
        {
            // Bytes are appended in each run state, so the command must empty a file that is not
            // empty.
            std::ofstream(capture, std::ios::binary | std::ios::app) << "printed";
        }
        ASSERT_GT(fs::file_size(capture), 0u);
        window->MiEmptyPrinterFile->trigger();
        EXPECT_EQ(fs::file_size(capture), 0u) << state;
    }
    fs::remove(capture);
}

TEST_F(ToolCommandsTest, TheCoordinatesWindowFollowsThePointerWithoutAnEmulatedMouse)
{
    Open();
    ASSERT_EQ(m().mouse, nullptr);
    QTableWidget* grid = FormCoordsVRAM->StrGrid;
    auto cell = [grid](int row, int column) {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text().toStdString() : std::string();
    };
    const PointerGeometry g =
        PointerGeometryFor(m().screen->DisplayMode(), window->Applier().ScreenBorder(), window->ToolBarHeight());
    // One emulated pixel is scale screen pixels.
    auto at = [&g](int pixel) { return g.scale * pixel; };

    window->MiCoordsVRAM->trigger();
    ASSERT_TRUE(FormCoordsVRAM->isVisible());
    // Pixel (13, 7): column 13 / 6 = 2, address C000h + 7 * 64 + 2 = C1C2h.
    window->FormMouseMove(g.left + at(13), g.top + at(7));
    EXPECT_EQ(cell(0, 0), "2");
    EXPECT_EQ(cell(0, 3), "#C1C2");
    // Leaving the picture empties the row.
    window->MouseMoveShowCursor();
    EXPECT_EQ(cell(0, 3), "");

    window->FormMouseMove(g.left, g.top);
    // Alt+Q starts a new row.
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(grid->rowCount(), 2);
    window->FormMouseMove(g.left + at(287), g.top + at(255));
    // Pixel (287, 255): column 287 / 6 = 47 = 2Fh, address C000h + 255 * 64 + 2Fh = FFEFh.
    EXPECT_EQ(cell(1, 3), "#FFEF");
    // A click adds a row only once the new-row box is ticked.
    window->FormMouseDown(Qt::LeftButton, g.left, g.top);   // a click starts a row only when asked
    EXPECT_EQ(grid->rowCount(), 2);
    FormCoordsVRAM->CheckNewRow->setChecked(true);
    window->FormMouseDown(Qt::LeftButton, g.left, g.top);
    EXPECT_EQ(grid->rowCount(), 3);

    // Hidden, it takes nothing.
    window->MiCoordsVRAM->trigger();
    ASSERT_FALSE(FormCoordsVRAM->isVisible());
    window->FormMouseMove(g.left + at(6), g.top);
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::AltModifier);
    window->FormMouseDown(Qt::LeftButton, g.left, g.top);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(cell(2, 0), "");
}

TEST_F(ToolCommandsTest, PokeWritesTheTickedPokesWhileTheMachineIsPaused)
{
    OpenReady();
    int stateInside = -1;
    // The timer runs inside the poke window's modal loop, where the machine must be paused.
    QTimer::singleShot(0, window.get(), [&] {
        stateInside = runtime().RunState();
        FormPoke->MeAddress->setText(QStringLiteral("#6000"));
        FormPoke->MeValue->setText(QStringLiteral("#5A"));
        FormPoke->BtnAdd->click();
        QAbstractItemModel* pokes = FormPoke->ClbPokeList->model();
        // The added poke is ticked through the list's model, as a click on its check box would do.
        pokes->setData(pokes->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        FormPoke->BtnOK->click();
        if (FormPoke->isVisible()) {
            ADD_FAILURE() << "the poke window stayed open";
            FormPoke->reject();
        }
    });
    window->MiPoke->trigger();
    // Paused while the window stood, and running again after it, with the byte written.
    EXPECT_EQ(stateInside, Runtime::kPaused);
    EXPECT_EQ(Peek(0x6000), 0x5A);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
}

// ---- Profiler and printer output ----

void SetPrinter(pugi::xml_node root, const char* type) { root.child("Printer").attribute("type") = type; }

TEST_F(ToolCommandsTest, TheProfilerMeasuresTheRunningMachineAndItsItemShowsAndHidesIt)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    TFormProfiler* profiler = window->ProfilerWindow();
    ASSERT_NE(profiler, nullptr);
    EXPECT_TRUE(window->MiProfiler->isEnabled());
    window->MiProfiler->trigger();
    EXPECT_TRUE(profiler->isVisible());
    // The test ROM's main loop calls its key echo at 8101h, which returns to 8071h.
    profiler->CheckHex->setChecked(true);
    profiler->EditName->setText(QStringLiteral("echo"));
    profiler->MeStart->setText(QStringLiteral("#8101"));
    profiler->BtnAdd->click();
    profiler->CheckEnableProfiling->setChecked(true);
    RunFrames(2);
    profiler->RefreshRows();
    // The counted call returns to 8071h, and there is at least one call.
    EXPECT_GT(profiler->Core().Item(0).count, 0);
    EXPECT_EQ(profiler->Core().Item(0).end, 0x8071);
    // The fourth column shows "-" for the range's count.
    EXPECT_EQ(profiler->StrGrid->item(0, 3)->text(), QStringLiteral("-"));
    window->MiProfiler->trigger();
    EXPECT_FALSE(profiler->isVisible());
}

TEST_F(ToolCommandsTest, NoKeyboardScanWhileTheProfilerIsActive)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    const int echo = kEchoLine * 64;
    auto echoed = [&] { return (m().memory->VideoRam()[echo] & 0x04) != 0; };
    // Q held in the main window's key table (the main window lost the focus: sent there).
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 24, 'a', 0, QStringLiteral("a"));
    window->MiProfiler->trigger();
    window->ProfilerWindow()->activateWindow();
    QApplication::processEvents();
    // The profiler window is active, and the key event is still sent to the main window's key
    // table.
    ASSERT_TRUE(window->ToolWindowActive());
    QApplication::sendEvent(window.get(), &press);
    ASSERT_TRUE(window->Keys().IsDown('Q'));
    runtime().ControlsStep(window->Keys());
    // While a tool window is active, the ROM sees no key and writes no echo.
    EXPECT_FALSE(RunUntil(echoed, 40));
    window->activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(window->ToolWindowActive());
    ASSERT_TRUE(window->Keys().IsDown('Q'));
    runtime().ControlsStep(window->Keys());
    // With the main window active again, the key still held is scanned and echoed.
    EXPECT_TRUE(RunUntil(echoed, 40));
}

TEST_F(ToolCommandsTest, ThePrinterItemFollowsTheDeviceAndShowsItsSheet)
{
    Open([](pugi::xml_node root) { SetPrinter(root, "xy41xx"); });
    TFormPrinter* printer = window->PrinterWindow();
    ASSERT_NE(printer, nullptr);
    ASSERT_TRUE(m().xy41xx);
    EXPECT_EQ(printer->Output().Device(), m().xy41xx.get());
    EXPECT_TRUE(window->MiPrinterOutput->isEnabled());
    window->MiPrinterOutput->trigger();
    EXPECT_TRUE(printer->isVisible());
    // The window's title names the device built from the settings.
    EXPECT_EQ(printer->windowTitle(), QStringLiteral("Printer XY 41xx"));
    // A key typed there reaches the emulated keyboard's table.
    QTest::keyPress(printer, Qt::Key_A);
    EXPECT_TRUE(window->Keys().IsDown('A'));
    QTest::keyRelease(printer, Qt::Key_A);
    EXPECT_FALSE(window->Keys().IsDown('A'));
    window->MiPrinterOutput->trigger();
    EXPECT_FALSE(printer->isVisible());

    // "zeta" builds no device: the window goes, keeping its caption and sheet.
    window->MiPrinterOutput->trigger();
    SetPrinter(SettingsNodes, "zeta");
    // Applying the printer changes with "zeta" leaves no device.
    ChangeList changes{apply::kBt100, apply::kCentronics};
    window->Applier().ApplySettings(changes);
    EXPECT_EQ(printer->Output().Device(), nullptr);
    EXPECT_FALSE(printer->isVisible());
    EXPECT_FALSE(window->MiPrinterOutput->isEnabled());
    EXPECT_EQ(printer->windowTitle(), QStringLiteral("Printer XY 41xx"));
    // The paper's width, 2100, stays with the window after the device is gone.
    EXPECT_EQ(printer->Output().Paper().Width(), 2100);
}

TEST_F(ToolCommandsTest, ARebuildOrTheEndLeavesThePrinterWindowNoDeviceToRead)
{
    Open([](pugi::xml_node root) { SetPrinter(root, "centronics"); });
    TFormPrinter* printer = window->PrinterWindow();
    ASSERT_TRUE(m().centronics);
    window->MiPrinterOutput->trigger();
    // Between the rebuild and the printers set up again (a dialog there lets the window tick):
    // the window holds no device of the old machine.
    runtime().CreateMachine();
    EXPECT_EQ(printer->Output().Device(), nullptr);
    // A timer tick with no device must find nothing to read.
    printer->TimerPrintTimer();
    ChangeList changes{apply::kMachine};
    window->Applier().ApplySettings(changes);
    EXPECT_EQ(printer->Output().Device(), m().centronics.get());
    printer->TimerPrintTimer();
    window.reset();   // shut down with the window shown
}

// ---------------------------------------------------------------- run control

struct RunControlItem {
    // A member pointer to the item, read from the window under test.
    QAction* TFormMain::*item;
    const char* name;
    const char* slovak;   // the built-in caption, also the Slovak file's
    const char* english;
    QKeySequence keys;
    // The item's data is compared only when the tag is 0 or more.
    int tag;   // -1: none
};

TEST_F(ToolCommandsTest, RunControlItemsInEitherLanguage)
{
    folder = std::make_unique<ProgramFolder>();
    window = std::make_unique<TFormMain>(TestOptions(*folder));
    const RunControlItem items[] = {
        {&TFormMain::MiPaused, "MiPaused", "Pozastaviť", "Pause", {}, -1},
        {&TFormMain::MiReset, "MiReset", "Reset", "Reset", QKeySequence(Qt::ALT | Qt::Key_Backspace), -1},
        {&TFormMain::MiHardReset, "MiHardReset", "Tvrdý reset", "Hard reset",
         QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace), -1},
        {&TFormMain::MiCpuSpeedInc, "MiCpuSpeedInc", "Zrýchliť procesor", "Faster processor",
         QKeySequence(Qt::ALT | Qt::Key_PageUp), 1},
        {&TFormMain::MiCpuSpeedNorm, "MiCpuSpeedNorm", "Normálna rýchlosť procesora", "Normal processor speed",
         QKeySequence(Qt::ALT | Qt::Key_Home), 0},
        {&TFormMain::MiCpuSpeedDec, "MiCpuSpeedDec", "Spomaliť procesor", "Slower processor",
         QKeySequence(Qt::ALT | Qt::Key_PageDown), -1},
        {&TFormMain::MiKeyboard, "MiKeyboard", "Klávesnica", "Keyboard", QKeySequence(Qt::ALT | Qt::Key_F1), -1},
    };
    // Built in, then from either file.
    for (const char* language : {"", "slovensky", "english"}) {
        if (*language)
            LoadLanguage(language);
        for (const RunControlItem& row : items) {
            QAction* item = window.get()->*row.item;
            ASSERT_NE(item, nullptr) << row.name;
            EXPECT_EQ(item->objectName().toStdString(), row.name);
            // English captions once the English file is loaded, the Slovak ones otherwise.
            const QString caption = QString::fromUtf8(std::string_view(language) == "english" ? row.english : row.slovak);
            // Only the part before the tab is compared, since a tab and the key's name may follow.
            EXPECT_EQ(item->text().section(QLatin1Char('\t'), 0, 0), caption) << language << " " << row.name;
            EXPECT_EQ(item->shortcut(), row.keys) << row.name;
            if (row.tag >= 0) {
                EXPECT_EQ(item->data().toInt(), row.tag) << row.name;
            }
            EXPECT_TRUE(item->isEnabled()) << row.name;
            EXPECT_TRUE(window->MiEmul->actions().contains(item) || item == window->MiKeyboard) << row.name;
        }
        // The Pause key shows beside its item without being its shortcut: the key toggles on its
        // release already. Its name is Qt's, in the loaded language.
        const QString pauseKey = QKeySequence(Qt::Key_Pause).toString(QKeySequence::NativeText);
        EXPECT_TRUE(window->MiPaused->text().endsWith(QLatin1Char('\t') + pauseKey)) << language;
        EXPECT_FALSE(pauseKey.isEmpty());
        EXPECT_TRUE(window->MiPaused->isCheckable());
        EXPECT_EQ(window->MiCpuSpeedDec->data().toInt(), -1);
    }
    // The reset tool button's tooltip comes from the loaded language's text.
    EXPECT_EQ(window->TBtnReset->objectName(), QStringLiteral("TBtnReset"));
    EXPECT_EQ(window->TBtnReset->toolTip(), QString::fromStdString(LangText("FormMain", "button.TBtnReset.Hint")));
    EXPECT_FALSE(window->TBtnReset->toolTip().isEmpty());
}

TEST_F(ToolCommandsTest, SpeedItemsShowTheSpeedInTheStatusPanel)
{
    Open();
    const struct {
        QAction* TFormMain::*item;
        const char* label;
    } steps[] = {
        {&TFormMain::MiCpuSpeedDec, "0.50x"},
        {&TFormMain::MiCpuSpeedNorm, "1x"},
        {&TFormMain::MiCpuSpeedInc, "2x"},
    };
    for (const auto& step : steps) {
        (window.get()->*step.item)->trigger();
        // Each item changes the speed and the status label at once: 0.50x, 1x, then 2x.
        EXPECT_EQ(window->LblSpeed->text(), QString::fromLatin1(step.label));
    }
    EXPECT_EQ(runtime().SpeedFactor(), 2.0);
}

TEST_F(ToolCommandsTest, ResetRestartsTheMonitorAndStopsAnActionRecording)
{
    OpenReady();
    const std::string prc = Path("reset.prc");
    answers = {prc};
    QTimer::singleShot(0, window.get(), [] { FormActionRecording->BtnOK->click(); });
    window->MiCreatePrcClick();
    ASSERT_NE(window->Commands().Recorder(), nullptr);
    runtime().SetRunState(Runtime::kRunning, false);
    RunFrames(2);
    // The ready mark is cleared, so waiting for it again proves the ROM restarted.
    m().memory->WriteByte(kReadyAddress, 0);
    // 4000h holds a byte the ROM does not write, so it must keep it through the reset.
    m().memory->WriteByte(0x4000, 0x5A);

    window->TBtnReset->click();
    // The reset runs paused, so it is done at once.
    EXPECT_EQ(m().cpu->PC, 0);
    // A reset ends the action recording and disables its stop item.
    EXPECT_EQ(window->Commands().Recorder(), nullptr);
    EXPECT_FALSE(window->MiStopPrc->isEnabled());
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    // A reset keeps the memory.
    EXPECT_EQ(Peek(0x4000), 0x5A);

    // The item does the same; it is no toggle.
    m().memory->WriteByte(kReadyAddress, 0);
    window->MiReset->trigger();
    EXPECT_EQ(m().cpu->PC, 0);
    EXPECT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
}

TEST_F(ToolCommandsTest, HardResetBuildsTheMachineAgainAndLeavesTheSettingsFile)
{
    OpenReady();
    const fs::path settings = folder->dir / "Zoravex.xml";
    const std::vector<uint8_t> before = FileBytes(settings.string());
    // XORing with A5h makes the byte differ from what a fresh machine holds.
    const uint8_t fresh = Peek(0x4000);
    m().memory->WriteByte(0x4000, uint8_t(fresh ^ 0xA5));

    window->MiHardReset->trigger();
    // A hard reset builds the machine again, so the byte is back to its fresh value and the PC is
    // 0.
    EXPECT_EQ(Peek(0x4000), fresh);
    EXPECT_EQ(m().cpu->PC, 0);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    // The hard reset leaves the settings file byte for byte.
    EXPECT_EQ(FileBytes(settings.string()), before);
}

// MVI A,77h; STA 3000h; JMP 2005h: at 2000h it marks 3000h and stays.
const std::string kMarkProgram("\x3E\x77\x32\x00\x30\xC3\x05\x20", 8);

TEST_F(ToolCommandsTest, ALoadRunAtItsAddressAfterAResetMadeWhilePaused)
{
    OpenReady();
    const std::string program = Path("mark.bin");
    std::ofstream(program, std::ios::binary) << kMarkProgram;
    // The run button pauses; the reset is then made while paused.
    window->TBtnRunPauseClick();
    ASSERT_EQ(runtime().RunState(), Runtime::kPaused);
    window->TBtnReset->click();
    EXPECT_EQ(m().cpu->PC, 0);

    // Loaded at 2000h and run from there; the PC is set at once while paused.
    AnswerMemoryWindow(program, 0x2000, 0x2000);
    window->MiLoadFileToMem->trigger();
    EXPECT_EQ(m().cpu->PC, 0x2000);
    window->TBtnRunPauseClick();
    ASSERT_EQ(runtime().RunState(), Runtime::kRunning);
    RunFrames(2);
    // Two frames after resuming, the program has stored 77h at 3000h and loops at 2005h.
    EXPECT_EQ(Peek(0x3000), 0x77);
    EXPECT_EQ(m().cpu->PC, 0x2005);
}

TEST_F(ToolCommandsTest, ABinGivenAtTheFirstStartRunsFromItsAddress)
{
    folder = std::make_unique<ProgramFolder>();
    std::ofstream(folder->dir / "mark.bin", std::ios::binary) << kMarkProgram;
    StartOptions options = TestOptions(*folder);
    options.commandLineFile = (folder->dir / "mark.bin").string();
    window = std::make_unique<TFormMain>(options);
    window->CreateToolWindows();
    // The memory window is answered before the first show, which opens it for the .bin given on
    // the command line.
    AnswerMemoryWindow((folder->dir / "mark.bin").string(), 0x2000, 0x2000);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    RunFrames(2);
    EXPECT_EQ(Peek(0x3000), 0x77);
    EXPECT_EQ(m().cpu->PC, 0x2005);
}

// A snapshot the check refuses changes nothing, by either road: the user's bytes, the action
// recording and the running machine stay as they were, with no reset. The ROM marks its ready
// flag and draws its pattern only when it starts, so both stay as the test left them.
enum class SnapshotRoad { kOpenCommand, kHandedOver };
// The three kinds of file refused: empty, a named pipe, and a real snapshot cut short.
enum class RefusedSnapshotFile { kEmpty, kPipe, kCut };

// One case: the road the file takes in and the kind of file refused.
struct RefusedSnapshotCase {
    const char* name;
    SnapshotRoad road;
    RefusedSnapshotFile file;
};

class RefusedSnapshot : public ToolCommandsTest, public ::testing::WithParamInterface<RefusedSnapshotCase> {
protected:
    // Every kind is made at the same path. EXPECT is used and not ASSERT, since an ASSERT cannot
    // return from a function with a value.
    std::string RefusedFile(RefusedSnapshotFile kind)
    {
        const std::string path = Path("refused.psn");
        switch (kind) {
        case RefusedSnapshotFile::kEmpty:
            std::ofstream(path, std::ios::binary).flush();
            break;
        case RefusedSnapshotFile::kPipe:
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case RefusedSnapshotFile::kCut: {
            EXPECT_TRUE(window->Commands().SaveSnapshotFile(path, true, false));
            std::vector<uint8_t> bytes = FileBytes(path);
            // The snapshot saved just before, less its last 100 bytes.
            bytes.resize(bytes.size() - 100);
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            break;
        }
        }
        return path;
    }
    // The full 64 KiB, read through the memory object.
    std::vector<uint8_t> Memory()
    {
        std::vector<uint8_t> bytes;
        for (int a = 0; a <= 0xFFFF; ++a)
            bytes.push_back(Peek(a));
        return bytes;
    }
};

TEST_P(RefusedSnapshot, LeavesTheMachineItsMemoryAndItsRecordingAsTheyWere)
{
    const RefusedSnapshotCase& c = GetParam();
    OpenReady();
    answers = {Path("run.prc")};
    QTimer::singleShot(0, window.get(), [] { FormActionRecording->BtnOK->click(); });
    window->MiCreatePrcClick();
    Recording* recorder = window->Commands().Recorder();
    ASSERT_NE(recorder, nullptr);
    runtime().SetRunState(Runtime::kRunning, false);
    RunFrames(2);
    const std::string refused = RefusedFile(c.file);
    // The user's program and data, and what a reset would draw over or mark again.
    for (int a = 0; a < 0x100; ++a)
        m().memory->WriteByte(0x4000 + a, uint8_t(a ^ 0x5A));
    m().memory->WriteByte(0xC000, 0x77);
    m().memory->WriteByte(kReadyAddress, 0);
    const std::vector<uint8_t> before = Memory();
    // The stored snapshot path and the first recent file are kept, since a refused file must
    // change neither.
    const std::string snapshotBefore = XmlFindNode(SettingsNodes, "Snapshot").child_value();
    const std::string recentBefore = FirstRecentFile();
    boxes.clear();

    if (c.road == SnapshotRoad::kOpenCommand) {
        answers = {refused};
        window->MiOpenSnapClick();
    } else {
        window->OpenFilePath(refused);
    }
    EXPECT_EQ(boxes, std::vector<std::string>{Text("err.OpenSnapDlg.Title")});
    EXPECT_EQ(Memory(), before);
    EXPECT_EQ(window->Commands().Recorder(), recorder);
    EXPECT_EQ(m().cpu->Recorder(), recorder);
    EXPECT_EQ(recorder->Mode(), Recording::kRecordNew);
    EXPECT_TRUE(window->MiStopPrc->isEnabled());
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_EQ(XmlFindNode(SettingsNodes, "Snapshot").child_value(), snapshotBefore);
    EXPECT_EQ(FirstRecentFile(), recentBefore);

    // The clock moves, so the machine runs; no reset is pending; the ROM's marks stay as set; and
    // 40A5h still holds A5h ^ 5Ah.
    const int64_t clock = m().cpu->clock;
    RunFrames(5);
    EXPECT_NE(m().cpu->clock, clock);
    EXPECT_FALSE(m().cpu->resetRequest.load());
    EXPECT_EQ(Peek(kReadyAddress), 0);
    EXPECT_EQ(Peek(0xC000), 0x77);
    EXPECT_EQ(Peek(0x40A5), 0xA5 ^ 0x5A);
    EXPECT_EQ(recorder->Mode(), Recording::kRecordNew);
    // The recording is stopped while the window exists, before the fixture takes it down.
    window->StopRecordings();
}

// Each kind of file by each road, six cases named for the test.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSnapshot,
    ::testing::Values(RefusedSnapshotCase{"EmptyByTheCommand", SnapshotRoad::kOpenCommand, RefusedSnapshotFile::kEmpty},
                      RefusedSnapshotCase{"PipeByTheCommand", SnapshotRoad::kOpenCommand, RefusedSnapshotFile::kPipe},
                      RefusedSnapshotCase{"CutByTheCommand", SnapshotRoad::kOpenCommand, RefusedSnapshotFile::kCut},
                      RefusedSnapshotCase{"EmptyHandedOver", SnapshotRoad::kHandedOver, RefusedSnapshotFile::kEmpty},
                      RefusedSnapshotCase{"PipeHandedOver", SnapshotRoad::kHandedOver, RefusedSnapshotFile::kPipe},
                      RefusedSnapshotCase{"CutHandedOver", SnapshotRoad::kHandedOver, RefusedSnapshotFile::kCut}),
    [](const ::testing::TestParamInfo<RefusedSnapshotCase>& info) { return std::string(info.param.name); });

// A name of no known kind that is no file to load (here a named pipe) is told with the memory
// load's own message, in place of a memory window with an empty name and OK disabled.
TEST_F(ToolCommandsTest, AHandedOverFileThatCannotBeLoadedIsToldInsteadOfAnEmptyMemoryWindow)
{
    OpenReady();
    const std::string pipe = Path("pipe.bin");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    bool shown = false;
    // A memory window shown would be rejected at once. Here none must come: a box comes instead.
    QTimer::singleShot(0, qApp, [&] {
        shown = FormMemReadWrite->isVisible();
        if (shown)
            FormMemReadWrite->reject();
    });
    window->OpenFilePath(pipe);
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("FormMemReadWrite", "err.OpenFile.Title")});
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
}

// ---------------------------------------------------------------- files handed over under a box

class HandedOverUnderABox;

// A command whose question, file dialog or modal window stands open while a later start hands
// a file over. underWay sets up what runs as the command starts; command runs it, the file
// handed over (HandOver) while its box is open.
struct HandOverCase {
    // The case's name, used as the test's name.
    const char* name;
    // Runs first, to set up what is under way when the command starts.
    void (*underWay)(HandedOverUnderABox&);
    // Runs the command whose box, dialog or modal window gets the handed-over file.
    void (*command)(HandedOverUnderABox&);
    // Its extension chooses how SetUp makes it and how Started tells that it opened.
    const char* handed;   // in the program folder: .prc, .ptp, .psn or another file
    bool crashed;         // the commands once freed a recorder the running processor read
};
// Lets the framework print a case by its name.
void PrintTo(const HandOverCase& c, std::ostream* out) { *out << c.name; }

// The using declarations make the inherited members public, so the free functions in the handover
// namespace can reach them.
class HandedOverUnderABox : public ToolCommandsTest, public ::testing::WithParamInterface<HandOverCase> {
public:
    using MainWindowTest::runtime;
    using MainWindowTest::window;
    using ToolCommandsTest::answers;
    using ToolCommandsTest::Path;

    void SetUp() override
    {
        ToolCommandsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenReady());
        // Questions get the answer set; the first box or dialog opened while inBox is set runs it.
        fixtureBoxes = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& r) {
            boxes.push_back(r.title);
            if (r.buttons == BoxButtons::Ok)
                return BoxResult::Ok;
            if (inBox)
                std::exchange(inBox, {})();
            return answer;
        });
        // The dialog runner runs inBox once, then asks the runner it replaced, which
        // ToolCommandsTest set in its SetUp, so the answers list still chooses the file.
        fixtureDialogs = SetFileDialogRunner([this](QWidget* owner, FileDialogRequest& request, QString& chosen) {
            if (inBox)
                std::exchange(inBox, {})();
            return fixtureDialogs(owner, request, chosen);
        });
        const std::string handed = Path(GetParam().handed);
        const std::string kind = fs::path(handed).extension().string();
        if (kind == ".prc") {
            // A .prc is recorded and then stopped, so it can be played or continued when handed
            // over.
            Record(GetParam().handed);
            StopRecording();
        } else if (kind == ".ptp") {
            fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", handed);
        } else if (kind == ".psn") {
            ASSERT_TRUE(window->Commands().SaveSnapshotFile(handed, true, false));
        } else {
            // Any other extension gets a few bytes of its own, and a memory window that opens for
            // it is counted by the timer.
            std::ofstream(handed, std::ios::binary) << "\x3E\x55\x76";
            // A memory window that opens for it is counted and closed.
            QObject::connect(&memoryWatch, &QTimer::timeout, &memoryWatch, [this] {
                if (FormMemReadWrite->isVisible()) {
                    ++memoryWindows;
                    FormMemReadWrite->reject();
                }
            });
            // Every 5 ms the timer checks for a memory window.
            memoryWatch.start(5);
        }
    }
    void TearDown() override
    {
        memoryWatch.stop();
        // Questions asked by StopRecordings below are answered Yes.
        answer = BoxResult::Yes;
        if (window)
            window->StopRecordings();
        SetFileDialogRunner(fixtureDialogs);
        SetMessageBoxRunner(fixtureBoxes);
        ToolCommandsTest::TearDown();
    }

    // A recording made of the running machine, left running.
    void Record(const char* name)
    {
        // The recording's path is the dialog's answer, and OK on its window is clicked from a zero
        // timer.
        answers = {Path(name)};
        QTimer::singleShot(0, window.get(), [] { FormActionRecording->BtnOK->click(); });
        window->MiCreatePrcClick();
        ASSERT_TRUE(window->Commands().IsRecording());
        runtime().SetRunState(Runtime::kRunning, false);
        RunFrames(3);
    }
    // Stopped with its closing bookmark, so that it plays and can be continued.
    void StopRecording()
    {
        // Answering No to closing it for good keeps its closing bookmark, so it can be played and
        // continued.
        answer = BoxResult::No;
        window->MiStopPrcClick();
        ASSERT_EQ(window->Commands().Recorder(), nullptr);
    }
    void OpenTape(const char* name)
    {
        const std::string tape = Path(name);
        fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
        window->OpenFilePath(tape);
        ASSERT_EQ(FormTapeBrowser->CurrentTapeFile(), tape);
    }
    // Inside the box: the file handed over waits, and the controls step, which the box's loop
    // runs, ends no recording or playback.
    void HandOver()
    {
        // A command must be under way here, otherwise the test would not cover a file handed over
        // under a box.
        EXPECT_TRUE(CommandUnderWay::Any());
        window->ReceiveFile(Path(GetParam().handed));
        handedOver = true;
        const Recording* recorder = window->Commands().Recorder();
        // The controls step that the box's loop runs must leave the recorder as it was.
        runtime().ControlsStep(window->Keys());
        EXPECT_EQ(window->Commands().Recorder(), recorder);
        EXPECT_FALSE(Started()) << "the file's command ran inside the box";
    }
    // Whether the handed-over file opened, told by its kind: the tape browser's file, the first
    // recent file, a recording playing, or a memory window counted.
    bool Started()
    {
        const std::string handed = GetParam().handed;
        const std::string kind = fs::path(handed).extension().string();
        if (kind == ".ptp")
            return FormTapeBrowser->CurrentTapeFile() == Path(handed.c_str());
        if (kind == ".psn")
            return FirstRecentFile() == handed;
        if (kind == ".prc") {
            const Recording* recorder = window->Commands().Recorder();
            return FirstRecentFile() == handed && recorder && recorder->Mode() == Recording::kPlay;
        }
        return memoryWindows > 0;
    }

    // The answer to questions. No until TearDown sets Yes.
    BoxResult answer = BoxResult::No;
    // Runs inside the first question or file dialog opened while it is set.
    std::function<void()> inBox;
    bool handedOver = false;
    // Polls for memory windows while a file of another kind waits.
    QTimer memoryWatch;
    int memoryWindows = 0;
    MessageBoxRunner fixtureBoxes;
    FileDialogRunner fixtureDialogs;
};

TEST_P(HandedOverUnderABox, OpensOnceTheBoxIsAnsweredAndTheCommandHasEnded)
{
    const HandOverCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.underWay(*this));
    c.command(*this);
    EXPECT_TRUE(handedOver) << "no box came";
    // Right after the command returns, the file must not have opened yet; the main loop's next
    // turn opens it.
    EXPECT_FALSE(Started()) << "opened before the main loop took it up";
    QApplication::processEvents();
    EXPECT_TRUE(Started());
    // For these cases, the run goes on after the file opens, and the processor's recorder stays
    // the one the commands hold, before and after five frames.
    if (c.crashed) {
        EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
        EXPECT_EQ(m().cpu->Recorder(), window->Commands().Recorder());
        const int64_t clock = m().cpu->clock;
        RunFrames(5);
        EXPECT_NE(m().cpu->clock, clock);
        EXPECT_EQ(m().cpu->Recorder(), window->Commands().Recorder());
    }
}

namespace handover {

void Nothing(HandedOverUnderABox&) {}
void RecordingRuns(HandedOverUnderABox& t) { t.Record("rec.prc"); }
void RecordingWithATape(HandedOverUnderABox& t)
{
    t.OpenTape("game.ptp");
    t.Record("rec.prc");
}
void DamagedRecording(HandedOverUnderABox& t)
{
    t.Record("cut.prc");
    t.StopRecording();
    // The appended bytes leave the recording damaged at its end, so continuing it asks whether to
    // cut that end off.
    std::ofstream(t.Path("cut.prc"), std::ios::binary | std::ios::app)
        .write("\x81\x09\x00\x00\x00\x00", 6);   // an event block cut off in its head
}
void Playback(HandedOverUnderABox& t)
{
    t.Record("a.prc");
    t.StopRecording();
    t.window->OpenFilePath(t.Path("a.prc"));
    ASSERT_NE(t.window->Commands().Recorder(), nullptr);
}
// Played to its end, not yet stopped by the controls step (no event is served meanwhile).
void PlaybackEnded(HandedOverUnderABox& t)
{
    Playback(t);
    const Recording& playing = *t.window->Commands().Recorder();
    // Up to 5000 CPU ticks until the playback leaves play mode. No controls step runs, so nothing
    // has stopped it yet.
    for (int tick = 0; tick < 5000 && playing.Mode() == Recording::kPlay; ++tick)
        t.runtime().CpuTick();
    ASSERT_NE(playing.Mode(), Recording::kPlay);
}
void Tape(HandedOverUnderABox& t) { t.OpenTape("game.ptp"); }
void SoundCapture(HandedOverUnderABox& t)
{
    XmlWriteInt(XmlFindNode(SettingsNodes, "Sound"), "device-index", 0);
    ChangeList changes{apply::kSoundOutput};
    t.window->Applier().ApplySettings(changes);
    t.answers = {t.Path("sound.wav")};
    t.window->MiRecordSoundClick();
    ASSERT_EQ(t.window->MiRecordSound->data().toInt(), 13);
}

// Alt+Pause: "Close the recording for good?"
void CloseRecordingQuestion(HandedOverUnderABox& t)
{
    t.inBox = [&t] { t.HandOver(); };
    t.window->MiStopPrcClick();
}
// Continue: "Cut the damaged end off?", answered Yes.
void CutDamagedEndQuestion(HandedOverUnderABox& t)
{
    t.answers = {t.Path("cut.prc")};
    t.answer = BoxResult::Yes;
    t.inBox = [&t] { t.HandOver(); };
    t.window->MiContinuePrcClick();
    EXPECT_TRUE(t.window->Commands().IsRecording());
}
// Play back, another recording chosen in the dialog.
void PlaybackDialog(HandedOverUnderABox& t)
{
    t.answers = {t.Path("a.prc")};
    t.inBox = [&t] { t.HandOver(); };
    t.window->MiPlaybackPrcClick();
}
// Create: the action-recording window's set-up panel.
void RecordingSetupWindow(HandedOverUnderABox& t)
{
    t.answers = {t.Path("new.prc")};
    // The file is handed over inside the modal set-up window, then its OK is clicked.
    QTimer::singleShot(0, t.window.get(), [&t] {
        t.HandOver();
        FormActionRecording->BtnOK->click();
    });
    t.window->MiCreatePrcClick();
    EXPECT_TRUE(t.window->Commands().IsRecording());
}
void OpenTapeDialog(HandedOverUnderABox& t)
{
    t.inBox = [&t] { t.HandOver(); };
    // The argument 1 opens the tape dialog, in which the file is handed over.
    t.window->TBtnOpenClick(1);
}
void SaveSnapshotDialog(HandedOverUnderABox& t)
{
    t.answers = {t.Path("saved.psn")};
    t.inBox = [&t] { t.HandOver(); };
    t.window->TBtnSaveSnapClick();
    // The save goes on once the dialog is answered, despite the file waiting.
    EXPECT_TRUE(fs::exists(t.Path("saved.psn")));
}
void MemoryWindow(HandedOverUnderABox& t)
{
    // The file is handed over inside the memory window, which is then rejected.
    QTimer::singleShot(0, t.window.get(), [&t] {
        t.HandOver();
        FormMemReadWrite->reject();
    });
    t.window->MiLoadSaveMemClick(0);
}

}  // namespace handover

// Nine pairs of what is under way and a command with a box, each with a file of another kind
// handed over.
INSTANTIATE_TEST_SUITE_P(
    Table, HandedOverUnderABox,
    ::testing::Values(
        HandOverCase{"RecordingClosedPrc", handover::RecordingRuns, handover::CloseRecordingQuestion, "b.prc", true},
        HandOverCase{"RecordingClosedPtp", handover::RecordingWithATape, handover::CloseRecordingQuestion, "other.ptp",
                     false},
        HandOverCase{"DamagedEndCutPrc", handover::DamagedRecording, handover::CutDamagedEndQuestion, "b.prc", true},
        HandOverCase{"PlaybackChosenPrc", handover::Playback, handover::PlaybackDialog, "b.prc", true},
        HandOverCase{"RecordingSetUpPsn", handover::Nothing, handover::RecordingSetupWindow, "s.psn", false},
        HandOverCase{"TapeOpenedPtp", handover::Tape, handover::OpenTapeDialog, "other.ptp", false},
        HandOverCase{"CaptureSnapshotSavedOther", handover::SoundCapture, handover::SaveSnapshotDialog, "data.bin",
                     false},
        HandOverCase{"TapeMemoryWindowPsn", handover::Tape, handover::MemoryWindow, "s.psn", false},
        HandOverCase{"PlaybackEndedSnapshotSavedPrc", handover::PlaybackEnded, handover::SaveSnapshotDialog, "b.prc",
                     false}),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

// At most eight files wait for a box to be answered, each name once; a further one is refused
// (the later start tries again). They open in the order received.
TEST_F(MainWindowTest, EightFilesWaitForABoxEachOnceAndOpenInTheOrderReceived)
{
    Open();
    std::vector<std::string> tapes;
    // Nine tapes, one more than can wait.
    for (int i = 0; i < 9; ++i) {
        tapes.push_back((folder->dir / ("tape" + std::to_string(i) + ".ptp")).string());
        fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tapes.back());
    }
    std::vector<bool> taken;
    // Inside the box, all nine are offered in order; HasRoomForFile is asked before each.
    SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest&) {
        for (const std::string& tape : tapes) {
            taken.push_back(window->HasRoomForFile(tape));
            window->ReceiveFile(tape);
        }
        // A name that already waits has room and is not taken twice.
        EXPECT_TRUE(window->HasRoomForFile(tapes[3])) << "a name that waits already";
        window->ReceiveFile(tapes[3]);
        // The box's own loop opens none of them.
        QApplication::processEvents();   // the box's own loop
        EXPECT_TRUE(FormTapeBrowser->CurrentTapeFile().empty());
        return BoxResult::Ok;
    });
    ShowMessageBox(window.get(), {BoxIcon::Information, BoxButtons::Ok, "Box", "A box stands open."});
    // Eight taken, the ninth refused.
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, true, true, true, true, false}));
    QApplication::processEvents();
    std::vector<std::string> recent;
    for (pugi::xml_node file : XmlFindNode(SettingsNodes, "Recent").children("RecentFile"))
        recent.push_back(file.child_value());
    ASSERT_GE(recent.size(), 8u);
    // The newest recent file comes first, so tape 7 is at index 0 and tape 0 at index 7.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(recent[size_t(7 - i)], "tape" + std::to_string(i) + ".ptp");
    // The tapes open in the order received, so the last one opened, tape 7, is the one shown.
    EXPECT_EQ(FormTapeBrowser->CurrentTapeFile(), tapes[7]);
}

// The window's close asked while the question to close the recording for good is open (the
// title bar's button) leaves the question its window, and closes the program once it is
// answered: no process goes on without a window.
TEST_F(ToolCommandsTest, ACloseAskedUnderAQuestionClosesTheProgramOnceItIsAnswered)
{
    ASSERT_NO_FATAL_FAILURE(OpenReady());
    answers = {Path("rec.prc")};
    QTimer::singleShot(0, window.get(), [] { FormActionRecording->BtnOK->click(); });
    window->MiCreatePrcClick();
    runtime().SetRunState(Runtime::kRunning, false);
    RunFrames(5);
    int questions = 0;
    bool closedUnderTheQuestion = true;
    SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        // The close is asked inside the first question only. It must return false, and the window
        // must stay with the emulation running.
        if (r.buttons != BoxButtons::Ok && ++questions == 1) {
            closedUnderTheQuestion = window->close();
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(runtime().EmulationStopped());
        }
        // Questions are answered No, which keeps the recording's closing bookmark.
        return r.buttons == BoxButtons::Ok ? BoxResult::Ok : BoxResult::No;
    });
    window->MiStopPrcClick();
    EXPECT_FALSE(closedUnderTheQuestion);
    EXPECT_TRUE(window->isVisible());
    // Once the question has been answered, the next turn of the loop closes the window and stops
    // the emulation.
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(runtime().EmulationStopped());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Recording(Path("rec.prc"), Recording::kPlay).BookmarkCount(), 2) << "the answer No kept its bookmark";
}

TEST_F(MainWindowTest, PausedIsCheckedExactlyWhileTheMachineStands)
{
    Open();
    EXPECT_FALSE(window->MiPaused->isChecked());
    Release(window.get(), Qt::Key_Pause);
    EXPECT_TRUE(window->MiPaused->isChecked());
    window->MiPaused->trigger();
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_FALSE(window->MiPaused->isChecked());
    window->MiPaused->trigger();
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    EXPECT_TRUE(window->MiPaused->isChecked());
    window->TBtnRunPauseClick();
    EXPECT_FALSE(window->MiPaused->isChecked());

    bool checkedInside = false;
    // Inside RunPaused the item shows paused, and once it returns the item shows running again.
    runtime().RunPaused([&] { checkedInside = window->MiPaused->isChecked(); }, true);
    EXPECT_TRUE(checkedInside);
    EXPECT_FALSE(window->MiPaused->isChecked());

    // The debugger stops the machine, so the item is checked.
    window->MiDebugger->trigger();
    EXPECT_TRUE(window->MiPaused->isChecked());
    window->DebuggerWindow()->SbRunClick(true);
    runtime().ControlsStep(window->Keys());
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_FALSE(window->MiPaused->isChecked());
}

TEST_F(MainWindowTest, AResetMadeInTheDebuggerShowsTheProcessorAtZero)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    window->MiDebugger->trigger();
    ASSERT_NE(m().cpu->PC, 0);
    // Reset while the debugger stands: the PC is 0 and the PC field shows it.
    window->TBtnReset->click();
    EXPECT_EQ(m().cpu->PC, 0);
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStopped);
    EXPECT_TRUE(window->DebuggerWindow()->isVisible());
    EXPECT_EQ(window->DebuggerWindow()->RegPC->text().toStdString(), RegisterText(*m().cpu, 4, false));
}

TEST_F(MainWindowTest, ARelativeNameHandedOnCountsFromTheSendersFolder)
{
    Open();
    const fs::path tapes = folder->dir / "tapes";
    fs::create_directories(tapes);
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tapes / "game.ptp");
    // This local's name hides the fixture's runtime() for the rest of the test.
    const TempDir runtime;
    // The same folder is given for both paths of the instance's place.
    const InstancePlace place{QString::fromStdString(runtime.Path()), QString::fromStdString(runtime.Path())};
    SingleInstance first;
    // first takes the names for this executable and place, and Check answers false; the later
    // start below finds it and hands the file over through fileReceived.
    ASSERT_FALSE(first.Check(SingleInstance::NamesFor(QCoreApplication::applicationFilePath(), place), std::nullopt));
    const QString ownFolder = QDir::currentPath();
    QString received;
    QObject::connect(&first, &SingleInstance::fileReceived, window.get(), [&](const QString& path) {
        received = path;
        // The running instance works in a folder of its own.
        QDir::setCurrent(ownFolder);
        window->OpenFilePath(path.toStdString());
    });

    // The later start runs in the tapes folder, so its relative "game.ptp" must be made absolute
    // from there.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(tapes.string())));
    int code = -1;
    std::thread later([&] {
        EntryOptions entry;
        entry.instancePlace = place;
        entry.runEventLoop = false;
        // No event loop of its own; the later start only hands the name over and returns 0.
        code = RunEmulator({QStringLiteral("zoravex3"), QStringLiteral("game.ptp")}, entry, TestOptions(*folder));
    });
    // Up to ten seconds for the name to arrive.
    QTest::qWaitFor([&] { return !received.isEmpty(); }, 10000);
    later.join();
    // The test's working folder is put back, whatever was received.
    QDir::setCurrent(ownFolder);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(received.toStdString(), (tapes / "game.ptp").string());
    EXPECT_EQ(FormTapeBrowser->CurrentTapeFile(), (tapes / "game.ptp").string());
}

TEST_F(MainWindowTest, AConnectorQuestionAtTheFirstStartSpeaksTheLanguage)
{
    std::vector<MessageBoxRequest> questions;
    // The question is answered Yes, and the whole request is kept.
    SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        questions.push_back(r);
        return BoxResult::Yes;
    });
    // The joystick and the plotter both want K3.
    Open([](pugi::xml_node root) {
        root.child("Controls").child("Joystick").child("Gpio0").attribute("connected") = "true";
        root.child("Printer").attribute("type") = "mg0507";
    });
    // One question about the connector the joystick and the plotter share, in the loaded
    // language's words.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, LangText("FormSettings", "err.CheckConnector.Title"));
    EXPECT_FALSE(questions[0].title.empty());
    EXPECT_NE(questions[0].text.find("K3 (GPIO0)"), std::string::npos) << questions[0].text;
    EXPECT_NE(questions[0].text.find(LangText("FormSettings", "text.Device.Joystick")), std::string::npos)
        << questions[0].text;
}

TEST_F(MainWindowTest, AKeyHeldAsAMenuOpensIsReleased)
{
    Open();
    window->activateWindow();
    window->setFocus();
    QApplication::processEvents();
    // Native scan code 24 maps to the emulated Q, as in the physical-key test.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 24, 'a', 0, QStringLiteral("a"));
    QApplication::sendEvent(window.get(), &press);
    ASSERT_TRUE(window->Keys().IsDown('Q'));
    // Opening a menu must release every key held in the emulated keyboard.
    window->menuBar()->setActiveAction(window->MiEmul->menuAction());
    QApplication::processEvents();
    ASSERT_TRUE(window->MiEmul->isVisible());
    EXPECT_FALSE(window->Keys().IsDown('Q'));
    window->MiEmul->hide();
}

// Letters carry their lower-case text. autoRepeat marks a press the keyboard repeats.
void SendKey(QWidget* to, QEvent::Type type, Qt::Key key, bool autoRepeat = false)
{
    const QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key)).toLower() : QString();
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(to, &event);
}

TEST_F(MainWindowTest, NoKeyStaysDownOnceReleasedInAMenu)
{
    Open();
    window->activateWindow();
    window->setFocus();
    QApplication::processEvents();
    SendKey(window.get(), QEvent::KeyPress, Qt::Key_U);
    // U is down in the scanned matrix before the menu opens.
    ASSERT_NE(ScannedMatrix(runtime(), window->Keys()), kNoKey);

    window->menuBar()->setActiveAction(window->MiEmul->menuAction());
    QApplication::processEvents();
    // The menu is the active popup, so the keys below reach it first.
    ASSERT_EQ(QApplication::activePopupWidget(), window->MiEmul);
    // The menu has no use for these keys and hands them to the menu bar, which passes them up
    // to the window; their releases stay with the menu.
    SendKey(KeyTarget(), QEvent::KeyPress, Qt::Key_J);
    SendKey(KeyTarget(), QEvent::KeyRelease, Qt::Key_U);
    for (int i = 0; i < 3; ++i) {
        SendKey(KeyTarget(), QEvent::KeyPress, Qt::Key_U, true);
        SendKey(KeyTarget(), QEvent::KeyPress, Qt::Key_J, true);
    }
    SendKey(KeyTarget(), QEvent::KeyRelease, Qt::Key_J);
    window->MiEmul->hide();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    // A press repeated after the menu closed never sets a key that is up.
    SendKey(KeyTarget(), QEvent::KeyPress, Qt::Key_U, true);
    EXPECT_EQ(ScannedMatrix(runtime(), window->Keys()), kNoKey);
}

// Ways to open and close the Emulation menu before typing.
enum class MenuClosing { kAltEThenEscape, kClickThenEscape, kAltEThenClickOnTheTitle };
class KeysAfterAMenu : public MainWindowTest, public ::testing::WithParamInterface<MenuClosing> {};

TEST_P(KeysAfterAMenu, TypingGoesToTheMachineOnceTheMenuClosed)
{
    Open();
    window->activateWindow();
    window->setFocus();
    QApplication::processEvents();
    QMenuBar* bar = window->menuBar();
    const QPoint title = bar->actionGeometry(window->MiEmul->menuAction()).center();
    // The menu opens by a click on its title or by Alt+E.
    if (GetParam() == MenuClosing::kClickThenEscape)
        QTest::mouseClick(bar, Qt::LeftButton, {}, title);
    else
        QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), window->MiEmul);
    if (GetParam() == MenuClosing::kAltEThenClickOnTheTitle) {
        // The open menu takes the click and hands it to the menu bar.
        const QPoint onTheTitle = window->MiEmul->mapFromGlobal(bar->mapToGlobal(title));
        QTest::mousePress(window->MiEmul, Qt::LeftButton, {}, onTheTitle);
    } else {
        QTest::keyClick(KeyTarget(), Qt::Key_Escape);
    }
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(window->menuBar()->hasFocus());
    // Once the menu closes, no key is left down and the menu bar has no focus.
    EXPECT_EQ(ScannedMatrix(runtime(), window->Keys()), kNoKey);

    for (const Qt::Key letter : {Qt::Key_H, Qt::Key_E, Qt::Key_L, Qt::Key_L, Qt::Key_O, Qt::Key_Space, Qt::Key_S, Qt::Key_U,
                                 Qt::Key_B, Qt::Key_2, Qt::Key_0}) {
        // The letter's row is found by a linear search of KeyMatrixMap. Each letter typed below
        // must be in the map, or the search runs past its end.
        const KeyMatrixRow* row = KeyMatrixMap;
        while (row->key != letter)
            ++row;
        // Expected: no key except the letter's own mask in its column.
        std::vector<uint8_t> pressed = kNoKey;
        pressed[row->column] = row->mask;
        QTest::keyPress(KeyTarget(), letter);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << char(letter);
        EXPECT_EQ(ScannedMatrix(runtime(), window->Keys()), pressed) << char(letter);
        QTest::keyRelease(KeyTarget(), letter);
        EXPECT_EQ(ScannedMatrix(runtime(), window->Keys()), kNoKey) << char(letter);
    }
}
INSTANTIATE_TEST_SUITE_P(Ways, KeysAfterAMenu,
                         ::testing::Values(MenuClosing::kAltEThenEscape, MenuClosing::kClickThenEscape,
                                           MenuClosing::kAltEThenClickOnTheTitle));

// Pixels of the highlight colour within a place of a widget as it is painted now.
int HighlightedPixels(QWidget* widget, const QRect& place)
{
    // The place is cut from a fresh grab. The highlight's colour is exact, so only pixels painted
    // in it are counted.
    const QImage image = widget->grab().toImage().copy(place);
    const QRgb highlight = widget->palette().color(QPalette::Highlight).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == highlight;
    return count;
}

TEST_F(MainWindowTest, AltAloneHighlightsATitleUntilEscape)
{
    Open();
    window->activateWindow();
    window->setFocus();
    QApplication::processEvents();
    QMenuBar* bar = window->menuBar();
    // Alt alone gives the menu bar the focus, with a title active.
    QTest::keyClick(window.get(), Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(bar->hasFocus());
    ASSERT_NE(bar->activeAction(), nullptr);
    const QRect title = bar->actionGeometry(bar->activeAction());
    // More than half of the title's area is highlighted while the bar has the focus.
    EXPECT_GT(HighlightedPixels(bar, title), title.width() * title.height() / 2);
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_FALSE(bar->hasFocus());
    // After Escape, no highlight, and the H typed next opens no menu.
    EXPECT_EQ(HighlightedPixels(bar, title), 0);
    QTest::keyClick(KeyTarget(), Qt::Key_H);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MainWindowTest, ItemKeysGoBeforeMenuTitlesWhileTheMenuBarHasTheFocus)
{
    Open();
    const std::string tape = (folder->dir / "game.ptp").string();
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
    // A tape is open, so Alt+P has something to play.
    window->OpenFilePath(tape);
    FormTapeBrowser->hide();
    const struct {
        const char* language;
        Qt::Key key;
        QAction* TFormMain::*item;   // none: tape play
    } cases[] = {
        {"english", Qt::Key_F, &TFormMain::MiProfiler},  {"english", Qt::Key_T, &TFormMain::MiTapeBrowser},
        {"english", Qt::Key_V, &TFormMain::MiSetScreen}, {"slovensky", Qt::Key_S, &TFormMain::MiSetSound},
        {"slovensky", Qt::Key_P, nullptr},
    };
    for (const auto& c : cases) {
        LoadLanguage(c.language);
        int fired = 0;
        QAction* item = c.item ? window.get()->*c.item : nullptr;
        if (item) {
            QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
            QObject::connect(item, &QAction::triggered, [&fired] { ++fired; });
        }
        const bool playing = FormTapeBrowser->IsPlayDown();
        window->activateWindow();
        window->setFocus();
        QApplication::processEvents();
        // Alt alone gives the menu bar the keyboard.
        QTest::keyClick(window.get(), Qt::Key_Alt, Qt::AltModifier);
        ASSERT_TRUE(window->menuBar()->hasFocus()) << c.language << " " << char(c.key);
        // Alt with a letter while the bar has the focus fires the item's keys, not a title's
        // access key.
        QTest::keyClick(window->menuBar(), c.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.language << " " << char(c.key);
        if (item)
            EXPECT_EQ(fired, 1) << c.language << " " << item->objectName().toStdString();
        else
            EXPECT_NE(FormTapeBrowser->IsPlayDown(), playing) << c.language;
        EXPECT_FALSE(window->menuBar()->hasFocus());
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
    }
    LoadLanguage("english");
}

// The Alt chords after Alt alone that are a title's access key and no item's keys (the other
// titles' letters are items' or the tape's) open the title's menu.
TEST_F(MainWindowTest, TitleAccessKeysAfterAltAloneOpenTheirMenus)
{
    Open();
    const struct {
        const char* language;
        Qt::Key key;
        QMenu* TFormMain::*menu;
    } cases[] = {
        {"english", Qt::Key_E, &TFormMain::MiEmul},   {"english", Qt::Key_H, &TFormMain::MiHelp},
        {"slovensky", Qt::Key_Z, &TFormMain::MiView}, {"slovensky", Qt::Key_E, &TFormMain::MiEmul},
        {"slovensky", Qt::Key_N, &TFormMain::MiTools},
    };
    for (const auto& c : cases) {
        LoadLanguage(c.language);
        window->activateWindow();
        window->setFocus();
        QApplication::processEvents();
        // Alt pressed and released alone gives the menu bar the focus.
        QTest::keyPress(KeyTarget(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(KeyTarget(), Qt::Key_Alt, Qt::NoModifier);
        ASSERT_TRUE(window->menuBar()->hasFocus()) << c.language << " " << char(c.key);
        // Then an Alt chord with the title's letter opens its menu.
        QTest::keyPress(KeyTarget(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyPress(KeyTarget(), c.key, Qt::AltModifier);
        QTest::keyRelease(KeyTarget(), c.key, Qt::AltModifier);
        QTest::keyRelease(KeyTarget(), Qt::Key_Alt, Qt::NoModifier);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), window.get()->*c.menu) << c.language << " " << char(c.key);
        if (QApplication::activePopupWidget())
            QTest::keyClick(KeyTarget(), Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_FALSE(window->menuBar()->hasFocus());
    }
    LoadLanguage("english");
}

// Each case is a key chord and the item it should run after Alt alone.
class ShortcutsAfterAltAlone : public MainWindowTest, public ::testing::WithParamInterface<ShortcutAfterAlt> {};

TEST_P(ShortcutsAfterAltAlone, RunTheItemAndGiveTheKeyboardBackToTheMachine)
{
    Open([](pugi::xml_node root) { root.child("Screen").attribute("size") = "normal"; });
    // Shared support code runs the case in the program folder.
    ExpectTheMachineGetsTheKeysAfter(GetParam(), *window, folder->dir);
}

INSTANTIATE_TEST_SUITE_P(
    Items, ShortcutsAfterAltAlone,
    ::testing::Values(ShortcutAfterAlt{"Alt2", Qt::Key_2, Qt::AltModifier, &TFormMain::MiSize200},
                      ShortcutAfterAlt{"Alt0", Qt::Key_0, Qt::AltModifier, &TFormMain::MiInverseMode},
                      ShortcutAfterAlt{"AltBackspace", Qt::Key_Backspace, Qt::AltModifier, &TFormMain::MiReset},
                      ShortcutAfterAlt{"ShiftAltBackspace", Qt::Key_Backspace, Qt::ShiftModifier | Qt::AltModifier,
                                       &TFormMain::MiHardReset},
                      ShortcutAfterAlt{"AltPgUp", Qt::Key_PageUp, Qt::AltModifier, &TFormMain::MiCpuSpeedInc},
                      ShortcutAfterAlt{"AltHome", Qt::Key_Home, Qt::AltModifier, &TFormMain::MiCpuSpeedNorm},
                      // Pause acts on its release, outside the shortcuts.
                      ShortcutAfterAlt{"Pause", Qt::Key_Pause, Qt::NoModifier, &TFormMain::MiPaused},
                      // Only the grayscale colour profiles enable it.
                      ShortcutAfterAlt{"Alt9WhileDisabled", Qt::Key_9, Qt::AltModifier, &TFormMain::MiBlinkOnGrayscale,
                                       false},
                      // Commands of released keys only in their windows or while recording.
                      ShortcutAfterAlt{"AltQWithoutTheCoordinatesWindow", Qt::Key_Q, Qt::AltModifier, nullptr},
                      ShortcutAfterAlt{"AltInsertWhileNotRecording", Qt::Key_Insert, Qt::AltModifier, nullptr},
                      ShortcutAfterAlt{"AltPauseWhileNotRecording", Qt::Key_Pause, Qt::AltModifier, nullptr}),
    ShortcutAfterAltName);

TEST_F(MainWindowTest, InFullScreenOnlyTheViewAndEmulationItemsKeepTheirKeys)
{
    Open();
    std::map<QAction*, int> fired;
    for (QAction* item : window->actions()) {
        // The full-screen item is left connected, so it can still switch modes.
        if (item->shortcut().isEmpty() || !item->isEnabled() || item == window->MiSizeFull)
            continue;
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        QObject::connect(item, &QAction::triggered, [&fired, item] { ++fired[item]; });
        fired[item] = 0;
    }
    window->MiSizeFull->trigger();
    ASSERT_EQ(m().screen->DisplayMode(), ScreenPMD85::kFullScreen);
    window->activateWindow();
    window->setFocus();
    QApplication::processEvents();
    // Searches the menu and its submenus, depth first, for the item.
    auto inMenu = [](QMenu* menu, QAction* item) {
        QList<QMenu*> pending{menu};
        while (!pending.isEmpty())
            for (QAction* a : pending.takeLast()->actions()) {
                if (a == item)
                    return true;
                if (a->menu())
                    pending.append(a->menu());
            }
        return false;
    };
    for (auto& [item, count] : fired) {
        const QKeyCombination keys = item->shortcut()[0];
        QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
        // Items of the File, Tools and Help menus fire no keys in full screen; all the others fire
        // once.
        const bool windowedOnly =
            inMenu(window->MiFile, item) || inMenu(window->MiTools, item) || inMenu(window->MiHelp, item);
        EXPECT_EQ(count, windowedOnly ? 0 : 1) << item->objectName().toStdString();
        count = 0;
    }
    // Back in a window, every key works again.
    window->MiSizeFull->trigger();
    ASSERT_NE(m().screen->DisplayMode(), ScreenPMD85::kFullScreen);
    window->activateWindow();
    window->setFocus();
    QApplication::processEvents();
    for (auto& [item, count] : fired) {
        const QKeyCombination keys = item->shortcut()[0];
        // Back in a window, every item fires exactly once again.
        QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
        EXPECT_EQ(count, 1) << item->objectName().toStdString();
    }
}

}  // namespace

