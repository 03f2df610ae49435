/*
 * Lays out and paints the keyboard-map picture. CapRect turns a KeyCap's pitch coordinates into
 * picture pixels, and both DrawBlankCap and DrawCapLegends place their drawing through it.
 * StoredKeyboardPicture decodes the built-in JPEG and copies it into a QImage that owns its
 * pixels.
 */
#include "KeyCapDrawing.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include "JpegImage.h"
#include "KeyboardPicture.h"

namespace {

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

}  // namespace

QImage StoredKeyboardPicture()
{
    JpegImage jpeg;
    if (!DecodeJpeg(KeyboardPicture(), jpeg))
        return {};
    // Wraps the decoded buffer without owning it, so the next line must convert before returning.
    const QImage rows(jpeg.rgb.data(), jpeg.width, jpeg.height, jpeg.width * 3, QImage::Format_RGB888);
    return rows.convertToFormat(QImage::Format_RGB32);   // copies the rows before jpeg goes
}

QRectF CapRect(const KeyCap& cap)
{
    // The function row stands apart from the main block by a small gap.
    const double gap = cap.y >= 1 ? 8 : 0;
    // A 2-pixel inset on each side leaves a 4-pixel gap between neighbours. For example, Tab at x
    // 0, y 2, width 1.5 gives a face at 42,97 that is 56 by 36 pixels.
    return QRectF(kLeft + cap.x * kUnit + 2, kTop + cap.y * kUnit + gap + 2, cap.w * kUnit - 4, kUnit - 4);
}

void DrawBlankCap(QPainter& p, const KeyCap& cap, bool used, bool showPcName)
{
    const QRectF face = CapRect(cap);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(used ? kCapFace : kUnusedCapFace));
    p.drawRoundedRect(face, 4, 4);
    if (showPcName && !cap.pcName.empty()) {
        p.setPen(QColor(120, 120, 120));
        p.setFont(Font(8, false));
        p.drawText(face.adjusted(3, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(cap.pcName));
    }
}

void DrawCapLegends(QPainter& p, const KeyCap& cap)
{
    if (cap.legend.empty())
        return;
    const QRectF face = CapRect(cap);
    const QString legend = QString::fromStdString(cap.legend);
    const QString shifted = QString::fromStdString(cap.shifted);
    p.setPen(QColor(kLegendInk));
    // Legends longer than three characters get 11-pixel text, so that words fit on a cap. Shorter
    // ones get 14-pixel text.
    p.setFont(Font(legend.size() > 3 ? 11 : 14, true));
    if (shifted.isEmpty()) {
        p.drawText(face.adjusted(0, 8, 0, 0), Qt::AlignCenter, legend);
    } else {
        // With a shifted character, the face is split: the shifted character goes in the upper
        // half and the legend in the lower half.
        p.drawText(face.adjusted(0, 4, 0, -face.height() / 2 + 4), Qt::AlignCenter, shifted);
        p.drawText(face.adjusted(0, face.height() / 2 - 2, 0, -2), Qt::AlignCenter, legend);
    }
}
