/*
 * Checks the keyboard-map window under a test application: its flags and size, dragging the
 * picture with each mouse button, redrawing for the options of each show, and that painting
 * touches only the caps. Mouse sends synthetic events straight to the label, and the pixel helpers
 * compare pictures inside a cap's rectangle grown by one pixel.
 */
#include "TFormKeyMap.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <string>
#include <gtest/gtest.h>

#include "KeyCapDrawing.h"
#include "common/ui/test_app.h"

// Read by LeakSanitizer at start: the font library keeps its cache until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

void Mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, int x, int y)
{
    const QPointF at(x, y);
    // A press and a move report the button as held, and a release reports none. A move's own
    // button is none, as for a real mouse move.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    // Delivered at once through the label's event filter, so the window has already moved when
    // this returns.
    QApplication::sendEvent(widget, &event);
}

TEST(FormKeyMap, IsAnAlwaysOnTopToolWindowFilledByThePicture)
{
    TestApp();
    TFormKeyMap form;
    EXPECT_EQ(form.objectName(), "FormKeyMap");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The window and the pixmap must both be 820 by 262, the picture's size.
    EXPECT_EQ(form.size(), QSize(820, 262));
    auto* picture = form.findChild<QLabel*>("ImageKeyboard");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(820, 262));
}

class PictureDrag : public ::testing::TestWithParam<Qt::MouseButton> {};
TEST_P(PictureDrag, AnyButtonMovesTheWindowByTheMouse)
{
    TestApp();
    TFormKeyMap form;
    form.show();
    // Moved after the show, since the first show centres the window.
    form.move(100, 100);
    QWidget* picture = form.findChild<QLabel*>("ImageKeyboard");

    Mouse(picture, QEvent::MouseButtonPress, GetParam(), 200, 50);
    // Grabbed at (200, 50), the mouse at (230, 70) adds (30, 20) to (100, 100). Then the mouse at
    // (190, 40) adds (-10, -10) to (130, 120).
    Mouse(picture, QEvent::MouseMove, GetParam(), 230, 70);
    EXPECT_EQ(form.pos(), QPoint(130, 120));
    Mouse(picture, QEvent::MouseMove, GetParam(), 190, 40);
    EXPECT_EQ(form.pos(), QPoint(120, 110));
    Mouse(picture, QEvent::MouseButtonRelease, GetParam(), 200, 50);
    // After the release the drag is over, so this move leaves the window at (120, 110).
    Mouse(picture, QEvent::MouseMove, Qt::NoButton, 260, 90);
    EXPECT_EQ(form.pos(), QPoint(120, 110));
    form.hide();
}
INSTANTIATE_TEST_SUITE_P(Buttons, PictureDrag, ::testing::Values(Qt::LeftButton, Qt::RightButton, Qt::MiddleButton));

std::string LegendOf(const TFormKeyMap& form, int hostKey)
{
    for (const KeyCap& cap : form.Caps())
        if (cap.hostKey == hostKey)
            return cap.legend;
    // A marker that makes a missing key show up in the failure message.
    return "(no key)";
}

QImage Shown(const TFormKeyMap& form)
{
    // Converted to one format so that pixel values compare alike.
    return form.findChild<QLabel*>("ImageKeyboard")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

bool SameInside(const QImage& a, const QImage& b, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// The cap's face with its rim, where its legends are painted.
QRect Around(const KeyCap& cap)
{
    return CapRect(cap).toAlignedRect().adjusted(-1, -1, 1, 1);
}

TEST(FormKeyMap, EachShowDrawsTheKeysForTheOptionsOfTheMoment)
{
    TestApp();
    TFormKeyMap form;
    KeyMapOptions options;
    // The lambda reads options by reference, so a change made before a show is seen without
    // setting the source again.
    form.SetOptionsSource([&options] { return options; });
    options.changeZy = true;
    form.show();
    EXPECT_EQ(LegendOf(form, 'Y'), "Y");
    const QImage swapped = Shown(form);
    form.hide();
    options.changeZy = false;
    form.show();
    // Without the swap, the PC Y key carries Z.
    EXPECT_EQ(LegendOf(form, 'Y'), "Z");
    EXPECT_EQ(form.findChild<QLabel*>("ImageKeyboard")->pixmap().size(), QSize(820, 262));
    // Only the Y and Z caps are painted anew.
    const QImage plain = Shown(form);
    // Every other cap must come out the same pixel for pixel, so each show starts from the
    // unpainted picture.
    for (const KeyCap& cap : form.Caps())
        EXPECT_EQ(SameInside(swapped, plain, Around(cap)), cap.hostKey != 'Y' && cap.hostKey != 'Z') << cap.pcName;
    form.hide();
}

// The shown picture is the stored one with the legends painted on the caps that have them.
TEST(FormKeyMap, PaintsTheLegendsOverTheStoredPicture)
{
    TestApp();
    TFormKeyMap form;
    form.show();
    const QImage stored = StoredKeyboardPicture();
    const QImage shown = Shown(form);
    ASSERT_EQ(shown.size(), stored.size());
    // Set pixels mark places outside every cap; each cap's area is cleared in the loop below.
    QImage outsideCaps(shown.size(), QImage::Format_Mono);
    outsideCaps.fill(1);
    for (const KeyCap& cap : form.Caps()) {
        const QRect area = Around(cap);
        int inked = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                outsideCaps.setPixel(x, y, 0);
                // A pixel whose blue exceeds its red by more than 40 is counted as legend ink.
                inked += qBlue(shown.pixel(x, y)) - qRed(shown.pixel(x, y)) > 40;
            }
        const bool hasLegend = !cap.legend.empty() && cap.legend != " ";   // the space bar's is blank
        EXPECT_EQ(inked > 0, hasLegend) << cap.pcName;
        if (!hasLegend) {
            EXPECT_TRUE(SameInside(shown, stored, area)) << cap.pcName;
        }
    }
    int changedOutside = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            changedOutside += outsideCaps.pixelIndex(x, y) == 1 && shown.pixel(x, y) != stored.pixel(x, y);
    EXPECT_EQ(changedOutside, 0);
    form.hide();
}

TEST(FormKeyMap, MovingOverThePictureWithoutAButtonMovesNothing)
{
    TestApp();
    TFormKeyMap form;
    form.show();
    form.move(100, 100);
    QWidget* picture = form.findChild<QLabel*>("ImageKeyboard");
    // No press came first, so the move is ignored.
    Mouse(picture, QEvent::MouseMove, Qt::NoButton, 300, 200);
    EXPECT_EQ(form.pos(), QPoint(100, 100));
    form.hide();
}

}  // namespace
