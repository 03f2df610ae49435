// Draws the keyboard-map window's picture: the PC keyboard with the PMD 85 key that each PC key
// presses, and writes it as a JPEG. Run by hand when the picture changes:
//
//   keymap_draw data/keyboard.jpg
//
// The legends follow the PMD 85 key matrix as the system port reads the host keys (without
// the numeric-keypad option): letters and digits stay where they are, the function keys are
// K0 to K11, and the PMD 85's own keys lie on the PC's punctuation and editing keys.

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

namespace {

constexpr int kWidth = 820;
constexpr int kHeight = 262;
constexpr double kUnit = 40;   // one key's pitch in pixels
constexpr double kLeft = 40;
constexpr double kTop = 7;

struct Key {
    double x, y, w;     // in key units; rows are one unit high
    const char* pc;     // the PC key's own legend, shown small when it differs
    const char* pmd;    // the PMD 85 key it presses, empty when none
    const char* shift;  // the PMD 85 key's shifted character, if any
};

// Rows: 0 function keys, 1 to 5 the main block; the editing block stands right of it.
const std::vector<Key> kKeys = {
    {0, 0, 1, "Esc", "STOP", ""},
    {2, 0, 1, "F1", "K0", ""}, {3, 0, 1, "F2", "K1", ""}, {4, 0, 1, "F3", "K2", ""},
    {5, 0, 1, "F4", "K3", ""}, {6.5, 0, 1, "F5", "K4", ""}, {7.5, 0, 1, "F6", "K5", ""},
    {8.5, 0, 1, "F7", "K6", ""}, {9.5, 0, 1, "F8", "K7", ""}, {11, 0, 1, "F9", "K8", ""},
    {12, 0, 1, "F10", "K9", ""}, {13, 0, 1, "F11", "K10", ""}, {14, 0, 1, "F12", "K11", ""},

    {0, 1, 1, "`", "WRK", ""}, {1, 1, 1, "1", "1", "!"}, {2, 1, 1, "2", "2", "\""},
    {3, 1, 1, "3", "3", "#"}, {4, 1, 1, "4", "4", "$"}, {5, 1, 1, "5", "5", "%"},
    {6, 1, 1, "6", "6", "&"}, {7, 1, 1, "7", "7", "'"}, {8, 1, 1, "8", "8", "("},
    {9, 1, 1, "9", "9", ")"}, {10, 1, 1, "0", "0", "-"}, {11, 1, 1, "-", "_", "="},
    {12, 1, 1, "=", "[ ]", ""}, {13, 1, 2, "Backspace", "\u2190", ""},

    {0, 2, 1.5, "Tab", "C-D", ""}, {1.5, 2, 1, "Q", "Q", ""}, {2.5, 2, 1, "W", "W", ""},
    {3.5, 2, 1, "E", "E", ""}, {4.5, 2, 1, "R", "R", ""}, {5.5, 2, 1, "T", "T", ""},
    {6.5, 2, 1, "Y", "Y", ""}, {7.5, 2, 1, "U", "U", ""}, {8.5, 2, 1, "I", "I", ""},
    {9.5, 2, 1, "O", "O", ""}, {10.5, 2, 1, "P", "P", ""}, {11.5, 2, 1, "[", "@", "`"},
    {12.5, 2, 1, "]", "\\", "^"}, {13.5, 2, 1.5, "\\", "{ }", ""},

    {0, 3, 1.75, "Caps Lock", "\u21D0", ""}, {1.75, 3, 1, "A", "A", ""}, {2.75, 3, 1, "S", "S", ""},
    {3.75, 3, 1, "D", "D", ""}, {4.75, 3, 1, "F", "F", ""}, {5.75, 3, 1, "G", "G", ""},
    {6.75, 3, 1, "H", "H", ""}, {7.75, 3, 1, "J", "J", ""}, {8.75, 3, 1, "K", "K", ""},
    {9.75, 3, 1, "L", "L", ""}, {10.75, 3, 1, ";", ";", "+"}, {11.75, 3, 1, "'", ":", "*"},
    {12.75, 3, 2.25, "Enter", "EOL", ""},

    {0, 4, 2.25, "Shift", "SHIFT", ""}, {2.25, 4, 1, "Z", "Z", ""}, {3.25, 4, 1, "X", "X", ""},
    {4.25, 4, 1, "C", "C", ""}, {5.25, 4, 1, "V", "V", ""}, {6.25, 4, 1, "B", "B", ""},
    {7.25, 4, 1, "N", "N", ""}, {8.25, 4, 1, "M", "M", ""}, {9.25, 4, 1, ",", ",", "<"},
    {10.25, 4, 1, ".", ".", ">"}, {11.25, 4, 1, "/", "/", "?"}, {12.25, 4, 2.75, "Shift", "SHIFT", ""},

    {0, 5, 1.25, "Ctrl", "STOP", ""}, {1.25, 5, 1.25, "Win", "", ""}, {2.5, 5, 1.25, "Alt", "", ""},
    {3.75, 5, 6.25, "", " ", ""}, {10, 5, 1.25, "Alt", "", ""}, {11.25, 5, 1.25, "Win", "", ""},
    {12.5, 5, 1.25, "Menu", "", ""}, {13.75, 5, 1.25, "Ctrl", "STOP", ""},

    {15.5, 1, 1, "Insert", "INS", ""}, {16.5, 1, 1, "Home", "\u2196", ""},
    {17.5, 1, 1, "PgUp", "RCL", ""}, {15.5, 2, 1, "Delete", "DEL", ""},
    {16.5, 2, 1, "End", "END", ""}, {17.5, 2, 1, "PgDn", "CLR", ""},
    {16.5, 4, 1, "\u2191", "|\u2190", ""}, {15.5, 5, 1, "\u2190", "\u2190", ""},
    {16.5, 5, 1, "\u2193", "\u2192|", ""}, {17.5, 5, 1, "\u2192", "\u2192", ""},
};

QFont Font(int pixels, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void DrawKey(QPainter& p, const Key& k)
{
    // The function row stands apart from the main block by a small gap.
    const double gap = k.y >= 1 ? 8 : 0;
    const QRectF cap(kLeft + k.x * kUnit + 2, kTop + k.y * kUnit + gap + 2, k.w * kUnit - 4, kUnit - 4);
    const bool used = k.pmd[0] != '\0';
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(used ? QColor(250, 250, 245) : QColor(200, 200, 200));
    p.drawRoundedRect(cap, 4, 4);

    const QString pc = QString::fromUtf8(k.pc);
    const QString pmd = QString::fromUtf8(k.pmd);
    const QString shift = QString::fromUtf8(k.shift);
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

bool WriteJpeg(const QImage& picture, const char* path)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = JDIMENSION(rgb.width());
    c.image_height = JDIMENSION(rgb.height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: keymap_draw <output.jpg>\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(226, 226, 222));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Key& k : kKeys)
        DrawKey(p, k);
    p.end();

    if (!WriteJpeg(picture, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
