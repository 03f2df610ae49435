#include "TFormKeyMap.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <string>
#include <gtest/gtest.h>

#include "common/ui/test_app.h"

// Read by LeakSanitizer at start: the font library keeps its cache until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

void Mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, int x, int y)
{
    const QPointF at(x, y);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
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
    form.move(100, 100);
    QWidget* picture = form.findChild<QLabel*>("ImageKeyboard");

    Mouse(picture, QEvent::MouseButtonPress, GetParam(), 200, 50);
    Mouse(picture, QEvent::MouseMove, GetParam(), 230, 70);
    EXPECT_EQ(form.pos(), QPoint(130, 120));
    Mouse(picture, QEvent::MouseMove, GetParam(), 190, 40);
    EXPECT_EQ(form.pos(), QPoint(120, 110));
    Mouse(picture, QEvent::MouseButtonRelease, GetParam(), 200, 50);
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
    return "(no key)";
}

TEST(FormKeyMap, EachShowDrawsTheKeysForTheOptionsOfTheMoment)
{
    TestApp();
    TFormKeyMap form;
    KeyMapOptions options;
    form.SetOptionsSource([&options] { return options; });
    options.changeZy = true;
    form.show();
    EXPECT_EQ(LegendOf(form, 'Y'), "Y");
    form.hide();
    options.changeZy = false;
    form.show();
    EXPECT_EQ(LegendOf(form, 'Y'), "Z");
    EXPECT_EQ(form.findChild<QLabel*>("ImageKeyboard")->pixmap().size(), QSize(820, 262));
    form.hide();
}

TEST(FormKeyMap, MovingOverThePictureWithoutAButtonMovesNothing)
{
    TestApp();
    TFormKeyMap form;
    form.show();
    form.move(100, 100);
    QWidget* picture = form.findChild<QLabel*>("ImageKeyboard");
    Mouse(picture, QEvent::MouseMove, Qt::NoButton, 300, 200);
    EXPECT_EQ(form.pos(), QPoint(100, 100));
    form.hide();
}

}  // namespace
