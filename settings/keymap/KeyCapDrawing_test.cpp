#include "KeyCapDrawing.h"

#include <cstdlib>

#include <QImage>
#include <gtest/gtest.h>

#include "KeyboardCaps.h"

namespace {

// Within what the JPEG's compression leaves of a flat colour.
bool Near(QRgb pixel, QRgb colour)
{
    return std::abs(qRed(pixel) - qRed(colour)) <= 8 && std::abs(qGreen(pixel) - qGreen(colour)) <= 8 &&
           std::abs(qBlue(pixel) - qBlue(colour)) <= 8;
}

// The stored picture was drawn from KeyboardCaps: every cap's face lies where CapRect puts it,
// with the background just outside it, so the legends painted at a show land on their caps.
TEST(StoredKeyboardPicture, HoldsEveryCapWhereTheLegendsArePainted)
{
    const QImage picture = StoredKeyboardPicture();
    ASSERT_EQ(picture.size(), QSize(kKeyboardPictureWidth, kKeyboardPictureHeight));
    for (const KeyCap& cap : KeyboardCaps({})) {
        const QRect face = CapRect(cap).toAlignedRect();
        const QRgb faceColour = cap.legend.empty() ? kUnusedCapFace : kCapFace;
        // The middle and three corners (the PC key's name takes the top left one).
        for (const QPoint at : {face.center(), QPoint(face.right() - 4, face.top() + 4),
                                QPoint(face.left() + 4, face.bottom() - 4), QPoint(face.right() - 4, face.bottom() - 4)})
            EXPECT_TRUE(Near(picture.pixel(at), faceColour)) << cap.pcName << " at " << at.x() << "," << at.y();
        EXPECT_TRUE(Near(picture.pixel(face.left() - 2, face.center().y()), kKeyboardBackground)) << cap.pcName;
    }
}

// The PMD 85 legends are painted at each show; the stored picture carries none of their ink.
TEST(StoredKeyboardPicture, HoldsNoPmdLegend)
{
    const QImage picture = StoredKeyboardPicture();
    ASSERT_FALSE(picture.isNull());
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            inked += qBlue(picture.pixel(x, y)) - qRed(picture.pixel(x, y)) > 40;
    EXPECT_EQ(inked, 0);
}

}  // namespace
