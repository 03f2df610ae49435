#include "TFormKeyMap.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

TFormKeyMap* FormKeyMap = nullptr;

namespace {

constexpr int kPictureWidth = 820;
constexpr int kPictureHeight = 262;

constexpr double kUnit = 40;   // one key's pitch in pixels
constexpr double kLeft = 40;
constexpr double kTop = 7;

QFont Font(int pixels, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A key cap: the PMD 85 key in the middle, its shifted character above it, and the PC key's own
// name small in the corner where it differs.
void DrawKey(QPainter& p, const KeyCap& k)
{
    // The function row stands apart from the main block by a small gap.
    const double gap = k.y >= 1 ? 8 : 0;
    const QRectF cap(kLeft + k.x * kUnit + 2, kTop + k.y * kUnit + gap + 2, k.w * kUnit - 4, kUnit - 4);
    const bool used = !k.legend.empty();
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(used ? QColor(250, 250, 245) : QColor(200, 200, 200));
    p.drawRoundedRect(cap, 4, 4);

    const QString pc = QString::fromStdString(k.pcName);
    const QString pmd = QString::fromStdString(k.legend);
    const QString shift = QString::fromStdString(k.shifted);
    if (pc != pmd && !pc.isEmpty()) {
        p.setPen(QColor(120, 120, 120));
        p.setFont(Font(8, false));
        p.drawText(cap.adjusted(3, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop, pc);
    }
    if (!used)
        return;
    p.setPen(QColor(16, 48, 128));
    const bool small = pmd.size() > 3;
    p.setFont(Font(small ? 11 : 14, true));
    if (shift.isEmpty()) {
        p.drawText(cap.adjusted(0, 8, 0, 0), Qt::AlignCenter, pmd);
    } else {
        p.drawText(cap.adjusted(0, 4, 0, -cap.height() / 2 + 4), Qt::AlignCenter, shift);
        p.drawText(cap.adjusted(0, cap.height() / 2 - 2, 0, -2), Qt::AlignCenter, pmd);
    }
}

// A Wayland compositor does not let a window place itself; it moves the window on request.
bool SystemMovesWindows()
{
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
    ImageKeyboard->setGeometry(0, 0, kPictureWidth, kPictureHeight);
    ImageKeyboard->installEventFilter(this);
    setFixedSize(kPictureWidth, kPictureHeight);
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
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    picture.fill(QColor(226, 226, 222));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const KeyCap& k : caps_)
        DrawKey(p, k);
    p.end();
    ImageKeyboard->setPixmap(QPixmap::fromImage(picture));
}

void TFormKeyMap::showEvent(QShowEvent* event)
{
    DrawPicture();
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
