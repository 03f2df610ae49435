/*
 * Asks an X11 window manager for palette frames on windows that should show only a close button.
 * One application-wide event filter watches every widget's Show. It is found again by its object
 * name, so it is installed only once. For a window that HasOnlyCloseButton accepts, it replaces
 * _NET_WM_WINDOW_TYPE with three types, and the manager takes the first it knows. Off the xcb
 * platform nothing is set.
 */
#include "common/ui/window_frame.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* const kFilterName = "zvCloseButtonFrames";

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    // A failed intern gives no reply, and XCB_ATOM_NONE then makes the caller skip the property;
    // freeing a null reply does nothing.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Set before the window is mapped, which is when the manager reads it; Qt sets the type of its
// own again when it creates the window, so every showing asks anew.
void AskForPaletteFrame(QWidget* window)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || QGuiApplication::platformName() != QLatin1String("xcb") || !window->windowHandle())
        return;
    const xcb_atom_t property = Atom(connection, "_NET_WM_WINDOW_TYPE");
    if (property == XCB_ATOM_NONE)
        return;
    const xcb_atom_t types[] = {Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                Atom(connection, "_NET_WM_WINDOW_TYPE_UTILITY"),
                                Atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL")};
    // Format 32 with three elements: the atoms in order of preference, toolbar first, normal last.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), property, XCB_ATOM_ATOM, 32,
                        3, types);
    xcb_flush(connection);
}

// A window's show event comes before the window system maps it.
class CloseButtonFrames : public QObject {
public:
    explicit CloseButtonFrames(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kFilterName)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a show that Qt itself sends counts, since that one comes before the window is
        // mapped.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (HasOnlyCloseButton(window))
                AskForPaletteFrame(window);
        }
        // Returning false lets the Show still reach the window.
        return false;
    }
};

}  // namespace

void InstallCloseButtonFrames()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application ||
        application->findChild<QObject*>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new CloseButtonFrames(application));
}

bool HasOnlyCloseButton(const QWidget* window)
{
    if (!window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
        return false;
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags & (Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint) ||
        !(flags & Qt::WindowCloseButtonHint))
        return false;
    // A dialog qualifies by its class alone; any other window only with CustomizeWindowHint, as in
    // kToolWindowCloseOnly: Tool type, close hint, customize hint, no minimise or maximise.
    return qobject_cast<const QDialog*>(window) || flags.testFlag(Qt::CustomizeWindowHint);
}
