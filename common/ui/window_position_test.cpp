#include "common/ui/window_position.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QScreen>
#include <QWidget>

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

class WindowPlace : public ::testing::TestWithParam<PlaceCase> {};

constexpr int kWidth = 200;
constexpr int kHeight = 100;

// The whole screen counts, the strip of a desktop panel too: a window the user put beside
// the panel comes back where it was.
TEST_P(WindowPlace, IsKeptOnTheWholeScreen) {
    TestApp();
    const PlaceCase& c = GetParam();
    QWidget window;
    const QSize screen = window.screen()->size();
    const QPoint origin = c.fromBottomRight ? QPoint(screen.width(), screen.height()) : QPoint();
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("Window");
    element.append_attribute("x").set_value(origin.x() + c.x);
    element.append_attribute("y").set_value(origin.y() + c.y);

    RestoreWindowPosition(&window, element, QSize(kWidth, kHeight));
    const QPoint want = origin + QPoint(c.wantX, c.wantY);
    EXPECT_EQ(window.x(), want.x());
    EXPECT_EQ(window.y(), want.y());
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowPlace,
    ::testing::Values(PlaceCase{"InTheBottomRightCorner", true, -kWidth, -kHeight, -kWidth, -kHeight},
                      PlaceCase{"PartlyOffTheScreen", true, -kWidth / 2, -kHeight / 2, -kWidth, -kHeight},
                      PlaceCase{"InTheTopLeftCorner", false, 0, 0, 0, 0},
                      PlaceCase{"BeforeTheScreen", false, -30, -5, 0, 0}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

}  // namespace
