#include "TFormKeyMap.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "KeyCapDrawing.h"

TFormKeyMap* FormKeyMap = nullptr;

namespace {

// A Wayland compositor does not let a window place itself; it moves the window on request.
bool SystemMovesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A window manager that draws the buttons by the window's type (openbox) gives a utility
// window minimise and maximise buttons; a torn-off tool palette gets the small title bar with
// only the close button. The utility type stays as the next choice for a manager that knows no
// palettes. Set before the window is mapped, which is when the manager reads it.
void AskForPaletteFrame(QWidget* window)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || QGuiApplication::platformName() != QLatin1String("xcb") || !window->windowHandle())
        return;
    const xcb_atom_t types[] = {Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                Atom(connection, "_NET_WM_WINDOW_TYPE_UTILITY"),
                                Atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL")};
    const xcb_atom_t property = Atom(connection, "_NET_WM_WINDOW_TYPE");
    if (property == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), property, XCB_ATOM_ATOM, 32,
                        3, types);
    xcb_flush(connection);
}

}  // namespace

TFormKeyMap::TFormKeyMap(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormKeyMap"));
    setWindowTitle(QStringLiteral("Rozloženie klávesnice PMD 85 na PC klávesnici"));
    ImageKeyboard = new QLabel(this);
    ImageKeyboard->setObjectName(QStringLiteral("ImageKeyboard"));
    ImageKeyboard->setGeometry(0, 0, kKeyboardPictureWidth, kKeyboardPictureHeight);
    ImageKeyboard->installEventFilter(this);
    setFixedSize(kKeyboardPictureWidth, kKeyboardPictureHeight);
    storedPicture_ = StoredKeyboardPicture();
    if (storedPicture_.isNull()) {
        // The legends still land where their caps would be.
        storedPicture_ = QImage(kKeyboardPictureWidth, kKeyboardPictureHeight, QImage::Format_RGB32);
        storedPicture_.fill(kKeyboardBackground);
    }
    DrawPicture();
}

void TFormKeyMap::ImageKeyboardMouseDown(int x, int y)
{
    if (SystemMovesWindows() && windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging_ = true;
    grabX_ = x;
    grabY_ = y;
}

void TFormKeyMap::ImageKeyboardMouseMove(int x, int y)
{
    if (!dragging_)
        return;
    // Moving the window by the mouse's offset from the grabbed point brings that point back
    // under the mouse.
    move(pos() + QPoint(x - grabX_, y - grabY_));
}

void TFormKeyMap::ImageKeyboardMouseUp()
{
    dragging_ = false;
}

bool TFormKeyMap::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImageKeyboard) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            ImageKeyboardMouseDown(at.x(), at.y());
            return true;
        }
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            ImageKeyboardMouseMove(at.x(), at.y());
            return true;
        }
        case QEvent::MouseButtonRelease:
            ImageKeyboardMouseUp();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormKeyMap::DrawPicture()
{
    caps_ = KeyboardCaps(optionsSource_ ? optionsSource_() : KeyMapOptions{});
    QImage picture = storedPicture_.copy();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const KeyCap& cap : caps_)
        DrawCapLegends(p, cap);
    p.end();
    ImageKeyboard->setPixmap(QPixmap::fromImage(picture));
}

void TFormKeyMap::showEvent(QShowEvent* event)
{
    DrawPicture();
    if (!event->spontaneous())
        AskForPaletteFrame(this);
    QWidget::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
