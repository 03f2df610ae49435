#include "ScreenView.h"

#include <QPainter>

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

// Copies a picture of palette indexes into image, made anew when its size differs.
void CopyPicture(QImage& image, const uint8_t* pixels, int width, int height)
{
    if (image.width() != width || image.height() != height) {
        image = QImage(width, height, QImage::Format_Indexed8);
        image.setColorTable(PaletteTable());
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + size_t(y) * size_t(width), size_t(width));
}

}  // namespace

QImage ScreenPictureImage(const ScreenPicture& picture)
{
    QImage image;
    if (picture.width > 0 && picture.height > 0)
        CopyPicture(image, picture.pixels.data(), picture.width, picture.height);
    return image;
}

ScreenView::ScreenView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScreenView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ScreenView::TakePicture()
{
    if (!screen_)
        return;
    screen_->WithPicture([this](const uint8_t* pixels, int width, int height) {
        if (width > 0 && height > 0)
            CopyPicture(image_, pixels, width, height);
    });
    update();
}

void ScreenView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (image_.isNull())
        return;
    if (!fullScreen_ || !screen_) {
        painter.drawImage(QPoint(border_, border_), image_);
        return;
    }
    const FullScreenPlacement p = screen_->Placement();
    // The placement counts from the monitor's top left corner, where the full-screen window lies.
    const QRect target(p.destination.x, p.destination.y, p.destination.width, p.destination.height);
    const QRect source(p.source.x, p.source.y, p.source.width, p.source.height);
    if (target.isEmpty() || source.isEmpty())
        return;
    painter.drawImage(target, image_, source);
}
