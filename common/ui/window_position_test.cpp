#include "common/ui/window_position.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "common/ui/test_app.h"

namespace {

// A stored place and where the window comes up, both counted from the screen's top left
// corner or from its bottom right one.
struct PlaceCase {
    const char* name;
    bool fromBottomRight;
    int x, y;
    int wantX, wantY;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class StoredPlace : public ::testing::TestWithParam<PlaceCase> {};

constexpr int kWidth = 200;
constexpr int kHeight = 100;

// The whole screen counts, the strip of a desktop panel too: a window the user put beside
// the panel comes back where it was.
TEST_P(StoredPlace, IsKeptOnTheWholeScreen) {
    TestApp();
    const PlaceCase& c = GetParam();
    QWidget window;
    const QSize screen = window.screen()->size();
    const QPoint origin = c.fromBottomRight ? QPoint(screen.width(), screen.height()) : QPoint();
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("Window");
    element.append_attribute("x").set_value(origin.x() + c.x);
    element.append_attribute("y").set_value(origin.y() + c.y);

    window.resize(kWidth, kHeight);
    EXPECT_EQ(RestoreWindowPosition(&window, element), origin + QPoint(c.wantX, c.wantY));
    EXPECT_EQ(window.pos(), origin + QPoint(c.wantX, c.wantY));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredPlace,
    ::testing::Values(PlaceCase{"InTheBottomRightCorner", true, -kWidth, -kHeight, -kWidth, -kHeight},
                      PlaceCase{"PartlyOffTheScreen", true, -kWidth / 2, -kHeight / 2, -kWidth, -kHeight},
                      PlaceCase{"InTheTopLeftCorner", false, 0, 0, 0, 0},
                      PlaceCase{"BeforeTheScreen", false, -30, -5, 0, 0}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// The offscreen platform draws a frame of its own around a window: the frame's place counts.
class FramedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        window = std::make_unique<QWidget>();
        window->resize(kWidth, kHeight);
    }
    void Show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // What waits for the frame runs once the exposure is over.
        QApplication::processEvents();
    }
    QRect Frame() const { return window->windowHandle()->frameGeometry(); }

    std::unique_ptr<QWidget> window;
};

TEST_F(FramedWindow, PlacedBeforeItShowsItsFrameStandsAtThePlace)
{
    PlaceWindow(window.get(), QPoint(30, 40));
    Show();
    EXPECT_EQ(Frame().topLeft(), QPoint(30, 40));
    EXPECT_EQ(WindowFramePlace(window.get()), QPoint(30, 40));
}

TEST_F(FramedWindow, ItsWholeFrameComesOnTheScreenOnceShown)
{
    const QRect screen = window->screen()->geometry();
    PlaceWindow(window.get(), screen.bottomRight() + QPoint(1, 1) - QPoint(kWidth, kHeight));
    Show();
    EXPECT_TRUE(screen.contains(Frame())) << Frame().x() << "," << Frame().y();
    EXPECT_EQ(Frame().bottomRight(), screen.bottomRight());
}

TEST_F(FramedWindow, PlacedWhileItShowsItsFrameMovesThere)
{
    Show();
    PlaceWindow(window.get(), QPoint(50, 60));
    QApplication::processEvents();
    EXPECT_EQ(Frame().topLeft(), QPoint(50, 60));
    EXPECT_EQ(WindowFramePlace(window.get()), QPoint(50, 60));
}

// A place where the window does not stand whole stays the user's while the window stands
// where it was put; moved from there, the window's new place is.
TEST_F(FramedWindow, TheUsersPlaceIsTheOneItWasGivenUntilItMoves)
{
    Show();
    const QRect screen = window->screen()->geometry();
    const QPoint partlyOff = screen.bottomRight() - QPoint(kWidth / 2, kHeight / 2);
    PlaceWindow(window.get(), partlyOff);
    QApplication::processEvents();
    ASSERT_EQ(Frame().bottomRight(), screen.bottomRight());
    EXPECT_EQ(UserWindowPlace(window.get()), partlyOff);

    window->move(QPoint(20, 30));
    QApplication::processEvents();
    ASSERT_EQ(WindowFramePlace(window.get()), QPoint(20, 30));
    EXPECT_EQ(UserWindowPlace(window.get()), QPoint(20, 30));
}

TEST_F(FramedWindow, HiddenItKeepsThePlaceItShowedAt)
{
    PlaceWindow(window.get(), QPoint(70, 80));
    Show();
    window->hide();
    QApplication::processEvents();
    EXPECT_EQ(WindowFramePlace(window.get()), QPoint(70, 80));
}

TEST_F(FramedWindow, WhatWaitsForTheFrameRunsOnceTheWindowShows)
{
    QMargins frame(-1, -1, -1, -1);
    WhenFramed(window.get(), [&] { frame = WindowFrame(window.get()); });
    EXPECT_EQ(frame, QMargins(-1, -1, -1, -1));
    Show();
    EXPECT_EQ(frame, window->windowHandle()->frameMargins());
    // Once the window shows, at once.
    bool called = false;
    WhenFramed(window.get(), [&] { called = true; });
    EXPECT_TRUE(called);
}

}  // namespace
