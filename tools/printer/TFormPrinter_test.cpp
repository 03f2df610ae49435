// The printer output window offscreen: the controls each device shows, its size and settings,
// the sheet saved, copied and scrolled, the buttons, the keys it passes on and the beep.

#include "TFormPrinter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Bt100.h"
#include "Centronics.h"
#include "XY41xx.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/test_app.h"
#include "common/ui/tool_window_test_support.h"
#include "common/writer_suite.h"

namespace {

// The main window's stand-in: it keeps the keys it is sent.
class KeyTarget : public QWidget {
public:
    // Each press and release is kept as its event type and key code, in the order they arrive, so
    // a test can compare the whole sequence the window passed on.
    std::vector<std::pair<QEvent::Type, int>> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.emplace_back(event->type(), event->key()); }
    void keyReleaseEvent(QKeyEvent* event) override { keys.emplace_back(event->type(), event->key()); }
};

// Each test starts from settings in a temporary directory holding a Printer place of 20, 30 and a
// size of 150 x 300. The window's parent is a KeyTarget, so keys the window passes to its parent
// land in keys.
class PrinterWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        settings = std::make_unique<ToolWindowTestSettings>(
            dir, R"(<Printer type="xy41xx" x="20" y="30" width="150" height="300"/>)");
        ASSERT_TRUE(settings->Opened());
        main = std::make_unique<KeyTarget>();
        // Kept as a raw pointer so a test can delete the window early to check what destruction
        // writes; TearDown then deletes nullptr, which does nothing.
        form = new TFormPrinter(main.get());
        // Beeps are counted instead of sounded, which the paper-out test reads.
        form->SetBeeper([this] { ++beeps; });
    }
    void TearDown() override
    {
        // The window goes before the settings, so anything it writes while being destroyed still
        // finds them open.
        delete form;
        settings.reset();
    }
    // Reads at most n bytes. A shorter or missing file gives fewer bytes (the count from gcount),
    // so a comparison with a magic string fails instead of reading past the data. For example, the
    // file holding "old" read with n = 8 gives "old".
    std::string FileStart(const std::string& path, size_t n)
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(n, '\0');
        in.read(bytes.data(), std::streamsize(n));
        return bytes.substr(0, size_t(in.gcount()));
    }
    // An attribute of "Printer" as the settings file holds it.
    int Stored(const char* name) const
    {
        pugi::xml_document doc;
        // The file is loaded again on each call, so the value reflects whatever the window wrote
        // since the last call.
        doc.load_file((dir / "Zoravex.xml").c_str());
        return XmlReadInt(doc.child("Zoravex").child("Printer"), name, -1);
    }

    TempDir dir;
    std::unique_ptr<ToolWindowTestSettings> settings;
    std::unique_ptr<KeyTarget> main;
    TFormPrinter* form = nullptr;
    int beeps = 0;
};

TEST_F(PrinterWindow, ShowsTheControlsOfTheDevicesFlags)
{
    // The indexes in Case::visible point into this list: 0 to 11 run from BtnPen to
    // ImageLedPenDown, and 12 and 13 are the paper label and paper lamp.
    const std::vector<QWidget*> all = {form->BtnPen,          form->BtnUp,         form->BtnDown,
                                       form->LblPosX,         form->LblValPosX,    form->LbLPosY,
                                       form->LblValPosY,      form->CheckFollowPen, form->LblReady,
                                       form->ImageLedReady,   form->LblPen,        form->ImageLedPenDown,
                                       form->LblPaper,        form->ImageLedPaper};
    XY41xx plotter(nullptr);
    Centronics printer(nullptr, 0, false, nullptr);
    struct Case {
        PrinterDevice* device;
        std::vector<int> visible;   // indexes into all
        const char* caption;
    };
    // The plotter shows everything except the paper lamp and its label; the Centronics printer
    // shows only those two.
    for (const Case& c : {Case{&plotter, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "Printer XY 41xx"},
                          Case{&printer, {12, 13}, "Printer Centronics Printer"}}) {
        form->hide();
        form->SetDevice(c.device);
        form->show();
        for (size_t i = 0; i < all.size(); ++i) {
            const bool want = std::find(c.visible.begin(), c.visible.end(), int(i)) != c.visible.end();
            EXPECT_EQ(!all[i]->isHidden(), want) << c.caption << " " << i;
        }
        EXPECT_EQ(form->windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(form->ImgPaper->size(), QSize(c.device->GetPaperWidth(), c.device->GetPaperHeight()));
    }
    // With no device, the sheet keeps the size the Centronics printer gave it (the 496 x 842
    // checked below), and the caption stays as well.
    form->SetDevice(nullptr);   // caption and sheet stay
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Printer Centronics Printer"));
    EXPECT_EQ(form->ImgPaper->size(), QSize(496, 842));
}

TEST_F(PrinterWindow, RefusesSidesBelow200AndWritesItsPlaceOnlyWhenDestroyed)
{
    // Before any show, the window has the minimum of kMinSide and the size of kClientWidth x
    // kClientHeight.
    EXPECT_EQ(form->minimumSize(), QSize(200, 200));
    EXPECT_EQ(form->size(), QSize(660, 548));
    form->show();
    // The first show applies the stored place: a width of 150 is below 200 and is refused, so the
    // window stays 660 wide, while the height of 300 is taken.
    EXPECT_EQ(form->size(), QSize(660, 300));   // the stored width is refused
    form->resize(500, 400);
    form->hide();
    // Resizing and hiding write nothing yet; the stored width is still 150.
    EXPECT_EQ(Stored("width"), 150);
    delete form;
    form = nullptr;
    // Destroying the window writes its current size, 500 x 400.
    EXPECT_EQ(Stored("width"), 500);
    EXPECT_EQ(Stored("height"), 400);
}

// A window deleted without ever being shown leaves the stored x and width as they were.
TEST_F(PrinterWindow, NeverShownItWritesNothing)
{
    delete form;
    form = nullptr;
    EXPECT_EQ(Stored("x"), 20);
    EXPECT_EQ(Stored("width"), 150);
}

struct SaveCase {
    const char* name;
    const char* magic;
};

TEST_F(PrinterWindow, SavesPngForThePngExtensionInAnyCaseAndBmpOtherwise)
{
    Bt100 printer(nullptr, 0);
    form->SetDevice(&printer);
    // The Bt100 sheet is 640 x 820. The dot reaches the sheet only when the tick, called directly
    // here, drains the queue.
    printer.GetQueue()->PushDot(100, 100);
    form->TimerPrintTimer();
    // The extension test ignores case. ".jpg" is not ".png", so that file gets BMP like every
    // other name.
    for (const SaveCase& c : {SaveCase{"out.png", "\x89PNG"}, SaveCase{"OUT2.PNG", "\x89PNG"},
                              SaveCase{"out.bmp", "BM"}, SaveCase{"out.jpg", "BM"}}) {
        const std::string path = dir / c.name;
        ASSERT_TRUE(form->SavePaper(path)) << c.name;
        EXPECT_EQ(FileStart(path, std::strlen(c.magic)), c.magic) << c.name;
        // The format is given from the expected magic, so out.jpg, which holds a BMP, loads the
        // same way as the others.
        const QImage saved(QString::fromStdString(path), c.magic[0] == 'B' ? "BMP" : "PNG");
        ASSERT_EQ(saved.size(), QSize(640, 820)) << c.name;
        EXPECT_EQ(qGray(saved.pixel(100, 100)), 0) << c.name;
        EXPECT_EQ(qGray(saved.pixel(101, 101)), 255) << c.name;
    }
}

// The user types "out" and picks a filter in the save dialog, as the language file lists them.
TEST_F(PrinterWindow, ANameTypedWithoutExtensionIsSavedInTheFormatOfTheChosenFilter)
{
    Bt100 printer(nullptr, 0);
    form->SetDevice(&printer);
    printer.GetQueue()->PushDot(100, 100);
    form->TimerPrintTimer();
    const std::string savedAppDir = AppDir;
    for (const char* language : {"english", "slovensky"}) {
        // AppDir points at the source data only while the language loads, then it is restored, so
        // the filter texts come from the source tree in both languages.
        AppDir = ZV_SOURCE_DIR "/data/";
        LoadLanguageStore(language);
        AppDir = savedAppDir;
        for (const SaveCase& c : {SaveCase{"out.png", "\x89PNG"}, SaveCase{"out.bmp", "BM"}}) {
            const bool png = c.magic[0] != 'B';
            const FileDialogRunner previous =
                SetFileDialogRunner([&](QWidget*, FileDialogRequest& request, QString& chosen) {
                    for (const QString& filter : request.nameFilters)
                        if (filter.contains(png ? "*.png" : "*.bmp"))
                            request.chosenNameFilter = filter;
                    chosen = QString::fromStdString(dir / "out");
                    return true;
                });
            form->BtnSave->click();
            // Restored right after the click, so later cases and tests get the previous runner.
            SetFileDialogRunner(previous);
            const std::string path = dir / c.name;
            EXPECT_EQ(FileStart(path, std::strlen(c.magic)), c.magic) << language << " " << c.name;
            EXPECT_FALSE(std::filesystem::exists(dir / "out")) << language;
            // Removed so the next case checks a fresh write.
            std::filesystem::remove(path);
        }
    }
    FreeLanguage();
    // None of the successful saves showed a message box.
    EXPECT_TRUE(settings->boxes.empty());
}

TEST_F(PrinterWindow, ASaveThatCannotBeWrittenWarnsAndKeepsTheOldFile)
{
    Bt100 printer(nullptr, 0);
    form->SetDevice(&printer);
    // A plain file named "file" means "file/out.png" cannot be created, because its parent is not
    // a directory.
    WriteWholeFile(dir / "file", "old");
    std::vector<std::string> titles;
    const FileDialogRunner previous = SetFileDialogRunner([&](QWidget*, FileDialogRequest& request, QString& chosen) {
        titles.push_back(request.title.toStdString());
        chosen = QString::fromStdString(dir / "file/out.png");
        return true;
    });
    bool paused = false;
    // The pause hook only notes that it ran and calls the action inline, which shows that the save
    // goes through it.
    form->SetRunPaused([&](const std::function<void()>& action) {
        paused = true;
        action();
    });
    form->BtnSave->click();
    SetFileDialogRunner(previous);
    EXPECT_TRUE(paused);
    // One dialog and one warning box, and the old file still begins with "old".
    EXPECT_EQ(titles.size(), 1u);
    EXPECT_EQ(settings->boxes.size(), 1u);
    EXPECT_EQ(FileStart(dir / "file", 8), "old");
}

TEST_F(PrinterWindow, CopiesTheSheetToTheClipboard)
{
    Bt100 printer(nullptr, 0);
    form->SetDevice(&printer);
    printer.GetQueue()->PushDot(10, 10);
    form->TimerPrintTimer();
    form->BtnCopy->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    // The clipboard holds a picture the size of the whole sheet, not of the visible part.
    ASSERT_EQ(copied.size(), QSize(640, 820));
    EXPECT_EQ(qGray(copied.pixel(10, 10)), 0);
}

TEST_F(PrinterWindow, TheFeedButtonsStepByTheirModifiersAndAKeyboardClickRepeatsTheStep)
{
    XY41xx plotter(nullptr);
    form->SetDevice(&plotter);
    form->show();
    // FeedStepAfterPress turns a left click with Shift into a step of 8, so the pen goes from 0 to
    // 8.
    QTest::mouseClick(form->BtnDown, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(plotter.GetPenY(), 8);
    form->BtnDown->setFocus();
    // A click by keyboard keeps the last step (8), so the pen goes from 8 to 16.
    QTest::keyClick(form->BtnDown, Qt::Key_Return);
    EXPECT_EQ(plotter.GetPenY(), 16);
    // Ctrl on Up gives -16, so the pen goes from 16 to 0; the plain click that follows gives 1.
    QTest::mouseClick(form->BtnUp, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(plotter.GetPenY(), 0);
    QTest::mouseClick(form->BtnDown, Qt::LeftButton);
    EXPECT_EQ(plotter.GetPenY(), 1);
    QTest::mouseClick(form->BtnPen, Qt::LeftButton);   // the first click switches the pen off
    EXPECT_FALSE(plotter.QueryFlag(PrinterDevice::kPenLamp));
    EXPECT_EQ(form->BtnPen->property("Tag").toInt(), 0);
}

TEST_F(PrinterWindow, FollowsThePenUntilTheUserScrolls)
{
    XY41xx plotter(nullptr);
    form->SetDevice(&plotter);
    form->show();
    form->CheckFollowPen->setChecked(true);
    // ApplyRequests moves the pen to 2000 before the tick reads it.
    plotter.FeedPaper(2000);
    plotter.ApplyRequests();
    form->TimerPrintTimer();
    QScrollBar* vertical = form->ScrollBox->verticalScrollBar();
    const int viewHeight = form->ScrollBox->viewport()->height();
    // A pen at 2000 lies past the lower margin of the view, so FollowAxis centres it: the pen's
    // place on the sheet minus half the viewport's height.
    EXPECT_EQ(vertical->value(), 185 + 2000 - viewHeight / 2);
    EXPECT_EQ(form->LblValPosY->text(), QStringLiteral("2000"));
    EXPECT_TRUE(form->CheckFollowPen->isChecked());
    // A scroll made by the user turns following off.
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_FALSE(form->CheckFollowPen->isChecked());
}

TEST_F(PrinterWindow, TheWheelScrollsAndShiftScrollsSidewaysFromEitherDelta)
{
    XY41xx plotter(nullptr);
    form->SetDevice(&plotter);
    form->show();
    QScrollBar* horizontal = form->ScrollBox->horizontalScrollBar();
    QScrollBar* vertical = form->ScrollBox->verticalScrollBar();
    horizontal->setValue(500);
    vertical->setValue(500);
    form->CheckFollowPen->setChecked(true);
    struct Turn {
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        int wantH, wantV;
    };
    // A null turn moves nothing and keeps following on. A vertical +120 scrolls up from 500 to
    // 380. With Shift, a vertical -120 scrolls sideways from 500 to 620, and a horizontal +120
    // scrolls back to 500. Every turn that is not null clears the follow box.
    for (const Turn& t : {Turn{{0, 0}, Qt::NoModifier, 500, 500}, Turn{{0, 120}, Qt::NoModifier, 500, 380},
                          Turn{{0, -120}, Qt::ShiftModifier, 620, 380}, Turn{{120, 0}, Qt::ShiftModifier, 500, 380}}) {
        const QPointF at(10, 10);
        QWheelEvent wheel(at, form->ScrollBox->viewport()->mapToGlobal(at), QPoint(), t.angle, Qt::NoButton,
                          t.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form->ScrollBox->viewport(), &wheel);
        EXPECT_EQ(horizontal->value(), t.wantH);
        EXPECT_EQ(vertical->value(), t.wantV);
        EXPECT_EQ(form->CheckFollowPen->isChecked(), t.angle.isNull());
    }
}

TEST_F(PrinterWindow, TypedKeysGoToTheMainWindowAndAltOHides)
{
    form->show();
    form->CheckFollowPen->setFocus();
    QTest::keyClick(form->CheckFollowPen, Qt::Key_A);
    // The main window gets only the press and release of A.
    QTest::keyClick(form->CheckFollowPen, Qt::Key_Escape);   // not a typed key: stays here
    EXPECT_EQ(main->keys, (std::vector<std::pair<QEvent::Type, int>>{{QEvent::KeyPress, Qt::Key_A},
                                                                     {QEvent::KeyRelease, Qt::Key_A}}));
    QTest::keyClick(form, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(form->isHidden());
}

TEST_F(PrinterWindow, ANewSheetWhitensItAndScrollsHome)
{
    XY41xx plotter(nullptr);
    form->SetDevice(&plotter);
    form->show();
    // The dot lands at the middle of the sheet, and the drain then counts as drawn.
    plotter.GetQueue()->PushDot(500, 500);
    form->TimerPrintTimer();
    ASSERT_GT(form->Output().Paper().BlackDots(), 0);
    form->ScrollBox->verticalScrollBar()->setValue(300);
    form->BtnClear->click();
    EXPECT_EQ(form->Output().Paper().BlackDots(), 0);
    // After a new sheet there are no black dots and the view is back at the top.
    EXPECT_EQ(form->ScrollBox->verticalScrollBar()->value(), 0);
}

TEST_F(PrinterWindow, APaperOutBeepsOnceAndBlinksThePaperLamp)
{
    Centronics printer(nullptr, 0, false, nullptr);
    form->SetDevice(&printer);
    form->show();
    printer.Receive(0x0C);
    printer.Tick(0, Centronics::kCharClocks + 100);
    std::vector<int> tags;
    // The blink in Tick starts with a count of 3 and the lamp off. Ticks 1 and 2 count down with
    // the lamp grey (0). Tick 3 reaches 0, which resets the count and lights the lamp (2) for
    // ticks 3 to 5. Tick 6 switches it off again.
    for (int tick = 0; tick < 6; ++tick) {
        form->TimerPrintTimer();
        tags.push_back(form->ImageLedPaper->property("Tag").toInt());
    }
    // The beep request is taken once, not on every tick while the paper is out.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(tags, (std::vector<int>{0, 0, 2, 2, 2, 0}));
}

// The printer's sheet in the table every writer of a file the user names is run through: one
// window with a dot printed, made once and kept. The picture's conversion runs on Qt's thread
// pool, whose threads a child process forked by the table would wait for in vain: none is kept,
// and each has ended whole before the run returns.
INSTANTIATE_TEST_SUITE_P(PrinterOutput, WriterOutput, ::testing::Values(WriterCase{
    .writer = "printer output",
    .prepare = [](const std::string&) { return "sheet.png"; },
    .run = [](const std::string&, const std::string& output) {
        // The window and its printer are static, so they are made once and live for every run; the
        // printer outlives the window that points at it.
        static TFormPrinter* const form = [] {
            TestApp();
            static Bt100 printer(nullptr, 0);
            auto* made = new TFormPrinter(nullptr);
            made->SetDevice(&printer);
            printer.GetQueue()->PushDot(100, 100);
            made->TimerPrintTimer();
            return made;
        }();
        const size_t threads = ThreadCount();
        const bool saved = form->SavePaper(output);
        QThreadPool::globalInstance()->waitForDone();
        WaitForThreads(threads);
        // Returns 0 on success and 1, the failureStatus below, when the sheet could not be
        // written.
        return saved ? 0 : 1;
    },
    .failureStatus = 1,
    .opensWithoutWaiting = true}));

}  // namespace
