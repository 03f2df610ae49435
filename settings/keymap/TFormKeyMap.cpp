/*
 * Shows a fixed-size tool window whose only child, a label at the origin, holds the PC keyboard
 * picture with the PMD 85 legends painted over it. The stored picture is decoded once, and
 * DrawPicture paints a fresh copy of it at construction and at every show, using the options
 * returned by the source given to SetOptionsSource. Mouse events on the label reach the drag
 * methods through eventFilter. The first show centres the window.
 */
#include "TFormKeyMap.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "KeyCapDrawing.h"

TFormKeyMap* FormKeyMap = nullptr;

namespace {

// A Wayland compositor does not let a window place itself; it moves the window on request.
bool SystemMovesWindows()
{
    // A prefix match, so every platform plugin whose name begins with "wayland" counts.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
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
    // Sends the label's events through eventFilter first, where mouse presses become drags.
    ImageKeyboard->installEventFilter(this);
    setFixedSize(kKeyboardPictureWidth, kKeyboardPictureHeight);
    storedPicture_ = StoredKeyboardPicture();
    if (storedPicture_.isNull()) {
        // The legends still land where their caps would be.
        storedPicture_ = QImage(kKeyboardPictureWidth, kKeyboardPictureHeight, QImage::Format_RGB32);
        storedPicture_.fill(kKeyboardBackground);
    }
    // Drawn here already so that the label has a pixmap of the picture's size before the first
    // show.
    DrawPicture();
}

void TFormKeyMap::ImageKeyboardMouseDown(int x, int y)
{
    // When the system takes over the move, no drag is recorded. Without a window handle, or when
    // the system refuses, the window is moved by hand.
    if (SystemMovesWindows() && windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging_ = true;
    grabX_ = x;
    grabY_ = y;
}

void TFormKeyMap::ImageKeyboardMouseMove(int x, int y)
{
    // Moves arrive with or without a held button, and only those after a press count. For example,
    // from (100, 100) with the grab at (200, 50), a mouse at (230, 70) moves the window by (30,
    // 20) to (130, 120).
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
    // Press, move and release are taken whatever the button and are not passed on. The label sits
    // at the origin, so its coordinates are the window's.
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
    // A copy, so the legends of an earlier show never stay on the stored picture.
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
    QWidget::showEvent(event);
    // Only the first show centres the window; later shows leave it where the user dragged it.
    // Without a primary screen the window stays put and centring is not tried again.
    if (placed_)
        return;
    placed_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
