#include "ScreenView.h"

#include <QBrush>
#include <QPainter>
#include <QTransform>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cstring>

#include "ScreenPMD85.h"
#include "ScreenPalette.h"

namespace {

QList<QRgb> PaletteTable()
{
    QList<QRgb> table;
    for (int i = 0; i < kScreenPaletteSize; ++i)
        table.push_back(qRgb((ScreenPalette[i] >> 16) & 0xFF, (ScreenPalette[i] >> 8) & 0xFF, ScreenPalette[i] & 0xFF));
    return table;
}

// The palette for every byte, so that the conversion needs no range check; the indexes past
// the palette never occur and stay black.
const std::array<QRgb, 256>& Rgb32Table()
{
    static const std::array<QRgb, 256> table = [] {
        std::array<QRgb, 256> t;
        t.fill(qRgb(0, 0, 0));
        const QList<QRgb> palette = PaletteTable();
        for (int i = 0; i < kScreenPaletteSize; ++i)
            t[size_t(i)] = palette[i];
        return t;
    }();
    return table;
}

}  // namespace

QImage ScreenPictureImage(const ScreenPicture& picture)
{
    if (picture.width <= 0 || picture.height <= 0)
        return QImage();
    QImage image(picture.width, picture.height, QImage::Format_Indexed8);
    image.setColorTable(PaletteTable());
    const size_t width = size_t(picture.width);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.pixels.data() + size_t(y) * width, width);
    return image;
}

ScreenView::ScreenView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScreenView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ScreenView::SetScreen(ScreenPMD85* screen)
{
    screen_ = screen;
    takeAll_ = true;
}

void ScreenView::TakePicture()
{
    if (!screen_)
        return;
    bool whole = takeAll_;
    int first = 0;
    int end = 0;
    screen_->TakeChangedRows([&](const uint8_t* pixels, int width, int height, int changedFirst, int changedEnd) {
        if (width <= 0 || height <= 0)
            return;
        if (image_.width() != width || image_.height() != height) {
            image_ = QImage(width, height, QImage::Format_RGB32);
            whole = true;
        }
        first = whole ? 0 : changedFirst;
        end = whole ? height : changedEnd;
        const std::array<QRgb, 256>& table = Rgb32Table();
        uchar* bits = image_.bits();
        const qsizetype stride = image_.bytesPerLine();
        for (int y = first; y < end; ++y) {
            const uint8_t* in = pixels + size_t(y) * size_t(width);
            QRgb* out = reinterpret_cast<QRgb*>(bits + y * stride);
            for (int x = 0; x < width; ++x)
                out[x] = table[in[x]];
        }
    });
    takeAll_ = false;
    QRect target, source;
    if (whole || !Placement(target, source) || target != paintedTarget_) {
        update();
        return;
    }
    // In the place of the last paint only the changed rows are painted again.
    if (first >= end)
        return;
    if (target.size() == source.size())
        update(QRect(target.x(), target.y() + first - source.y(), target.width(), end - first) & target);
    else
        update(target);
}

bool ScreenView::Placement(QRect& target, QRect& source) const
{
    if (image_.isNull())
        return false;
    if (!fullScreen_ || !screen_) {
        source = image_.rect();
        target = QRect(QPoint(border_, border_), image_.size());
        return true;
    }
    const FullScreenPlacement p = screen_->Placement();
    // The placement counts from the monitor's top left corner, where the full-screen window lies.
    target = QRect(p.destination.x, p.destination.y, p.destination.width, p.destination.height);
    source = QRect(p.source.x, p.source.y, p.source.width, p.source.height);
    return !target.isEmpty() && !source.isEmpty();
}

void ScreenView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect target, source;
    if (!Placement(target, source)) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    paintedTarget_ = target;
    for (const QRect& band : QRegion(rect()).subtracted(target))
        painter.fillRect(band, Qt::black);
    if (target.size() == source.size()) {
        painter.drawImage(target.topLeft(), image_, source);
        return;
    }
    // Scaled as a texture, which samples each pixel's centre the way the palette picture was
    // always drawn (the raster engine's shortcut for scaled 32-bit images rounds some rows the
    // other way), in bands low enough that the engine keeps them on this thread rather than
    // spreading a tall fill over its thread pool at more CPU time in all.
    QTransform toTarget;
    toTarget.translate(target.x(), target.y());
    toTarget.scale(double(target.width()) / source.width(), double(target.height()) / source.height());
    toTarget.translate(-source.x(), -source.y());
    QBrush texture(image_);
    texture.setTransform(toTarget);
    constexpr int kBand = 32;
    for (int y = target.top(); y <= target.bottom(); y += kBand)
        painter.fillRect(QRect(target.x(), y, target.width(), std::min(kBand, target.bottom() + 1 - y)), texture);
}
