// Draws the keyboard-map window's stored picture, the PC keyboard without the PMD 85 legends
// (the window paints those when it is shown, for the keyboard options of the moment), and writes
// it as a JPEG. Run by hand when the keyboard's layout or look changes:
//
//   keymap_draw data/keyboard.jpg
//
// The caps are those of KeyboardCaps, drawn through KeyCapDrawing like the legends.

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "KeyCapDrawing.h"
#include "KeyboardCaps.h"

namespace {

// Enough for the small key names; the file stays small because the picture is mostly flat.
constexpr int kQuality = 85;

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
    jpeg_set_quality(&c, kQuality, TRUE);
    c.optimize_coding = TRUE;   // smaller Huffman tables, the same pixels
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

    // A cap is light when some keyboard option lets it press a PMD 85 key, and carries the PC
    // key's name where some option gives it a legend other than that name (the Y and Z keys
    // among them, whose legends the swap trades).
    std::vector<std::vector<KeyCap>> variants;
    for (const bool changeZy : {false, true})
        for (const bool bsDel : {false, true})
            variants.push_back(KeyboardCaps({changeZy, bsDel}));

    QImage picture(kKeyboardPictureWidth, kKeyboardPictureHeight, QImage::Format_RGB32);
    picture.fill(kKeyboardBackground);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (size_t i = 0; i < variants[0].size(); ++i) {
        bool used = false, named = false;
        for (const std::vector<KeyCap>& caps : variants) {
            used = used || !caps[i].legend.empty();
            named = named || caps[i].legend != caps[i].pcName;
        }
        DrawBlankCap(p, variants[0][i], used, named);
    }
    p.end();

    if (!WriteJpeg(picture, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
