#pragma once
// What the tests under a real window manager share (under_window_manager.sh starts the display
// server and the manager): the frames the manager draws, what it lets the user do with a
// window, and waiting for it to finish.

#include <QApplication>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kNeedsAWindowManager =
    "needs an X display with a window manager: the test's CTest entry starts Xvfb and openbox when both are installed";

inline bool UnderAWindowManager()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && qEnvironmentVariableIsSet("ZV_WINDOW_MANAGER");
}

// The window's frame as the window manager draws it.
inline QRect FrameOf(const QWidget& window)
{
    return window.windowHandle() ? window.windowHandle()->frameGeometry() : window.frameGeometry();
}

// Lets the window manager finish: the window framed (or, in full screen, covering the screen)
// and its place unchanged for a while.
inline void Settle(QWidget& window)
{
    QElapsedTimer clock;
    clock.start();
    QRect last(-99999, -99999, 0, 0);
    int steady = 0;
    while (clock.elapsed() < 10000 && steady < 4) {
        QTest::qWait(100);
        const bool framed = window.isFullScreen() || FrameOf(window) != window.geometry();
        steady = framed && FrameOf(window) == last ? steady + 1 : 0;
        last = FrameOf(window);
    }
}

// A property of the window's frame that the window manager sets, as 32-bit values.
inline std::vector<uint32_t> WindowProperty(const QWidget& window, const char* name, xcb_atom_t type)
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    std::vector<uint32_t> values;
    if (!atom)
        return values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom->atom, type, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    std::free(atom);
    return values;
}

// The names of the window manager's actions the window allows.
inline std::vector<std::string> AllowedActions(const QWidget& window)
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::vector<std::string> names;
    for (const uint32_t atom : WindowProperty(window, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM)) {
        xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
        if (reply)
            names.emplace_back(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)));
        std::free(reply);
    }
    return names;
}

inline bool Allows(const std::vector<std::string>& actions, const char* action)
{
    return std::find(actions.begin(), actions.end(), std::string("_NET_WM_ACTION_") + action) != actions.end();
}

// What the window manager lets the user do with the window, once it shows framed.
inline std::vector<std::string> ActionsOf(QWidget& window)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    Settle(window);
    return AllowedActions(window);
}

// A frame with the close button alone: neither minimised nor maximised.
inline void ExpectOnlyTheCloseButton(const std::vector<std::string>& actions)
{
    EXPECT_TRUE(Allows(actions, "CLOSE"));
    for (const char* action : {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
        EXPECT_FALSE(Allows(actions, action)) << action;
}

// The same for the box that show shows modally: looked at and closed from the event loop the
// box runs.
inline std::vector<std::string> ActionsOfModalBox(const std::function<void()>& show)
{
    std::vector<std::string> actions;
    bool looked = false;
    // A look still due when no box ran an event loop ends with this call, not in a later wait.
    QObject lookOnlyHere;
    QTimer::singleShot(0, &lookOnlyHere, [&] {
        QWidget* box = QApplication::activeModalWidget();
        for (int wait = 0; !box && wait < 200; ++wait) {
            QTest::qWait(50);
            box = QApplication::activeModalWidget();
        }
        if (!box)
            return;
        actions = ActionsOf(*box);
        looked = true;
        box->close();
    });
    show();
    EXPECT_TRUE(looked) << "no box showed";
    return actions;
}
