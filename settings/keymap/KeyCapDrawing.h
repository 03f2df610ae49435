#pragma once
// How the keyboard map's picture is drawn: where each cap of KeyboardCaps lies in it, the cap
// itself (what the stored picture holds) and the PMD 85 legends painted over it when the window
// is shown. The drawing tool and the window both go through here, so the stored caps and the
// legends painted on them always agree about where a key is.

#include <QImage>
#include <QRectF>
#include <QRgb>

#include "KeyboardCaps.h"

class QPainter;

constexpr int kKeyboardPictureWidth = 820;
constexpr int kKeyboardPictureHeight = 262;

constexpr QRgb kKeyboardBackground = qRgb(226, 226, 222);
constexpr QRgb kCapFace = qRgb(250, 250, 245);         // a key that presses a PMD 85 key
constexpr QRgb kUnusedCapFace = qRgb(200, 200, 200);   // a key the emulator never reads
constexpr QRgb kLegendInk = qRgb(16, 48, 128);

// The stored picture (data/keyboard.jpg, built in), decoded with libjpeg into 32-bit rows; a null
// image when it does not decode.
QImage StoredKeyboardPicture();

// The cap's face, in picture pixels.
QRectF CapRect(const KeyCap& cap);

// The cap without a PMD 85 legend: its face, and the PC key's own name small in the corner when
// showPcName is set.
void DrawBlankCap(QPainter& p, const KeyCap& cap, bool used, bool showPcName);

// The PMD 85 legend in the middle of the cap, its shifted character above it; nothing for a cap
// without a legend.
void DrawCapLegends(QPainter& p, const KeyCap& cap);
