/*
 * Works out the main window's client size around a scaled picture and steps the window size down
 * until it fits the screen. It also turns a display mode into the pointer's scale and offset, and
 * converts the stored size words both ways.
 */
#include "WindowGeometry.h"

ClientSize ClientSizeFor(int pictureWidth, int pictureHeight, int border, int panelHeight, int toolBarHeight)
{
    // The extra 2 widens only the width: with border 8, a 576-wide picture gives 576 + 16 + 2 =
    // 594.
    return {pictureWidth + 2 * border + 2, pictureHeight + panelHeight + toolBarHeight + 2 * border};
}

int LargestFittingSize(int wanted, ClientSize picture, int border, ClientSize chrome, ClientSize available)
{
    int size = wanted;
    // Size 0 is never tested: when no larger size fits, the loop ends at 0, so 0 comes back
    // whether or not it fits.
    for (; size > 0; --size) {
        // Size 2 of a 288 x 256 picture with border 8 gives 864 + 18 by 768 + 16, an 882 x 784
        // view.
        const int scale = size + 1;
        const ClientSize view = ClientSizeFor(picture.width * scale, picture.height * scale, border, 0, 0);
        if (view.width + chrome.width <= available.width && view.height + chrome.height <= available.height)
            break;
    }
    return size;
}

PointerGeometry PointerGeometryFor(int displayMode, int border, int toolBarHeight)
{
    if (displayMode == 3)
        return {2, 0, 0};
    // Any mode outside 0-3 falls back to scale 1.
    const int scale = displayMode == 1 ? 2 : displayMode == 2 ? 3 : 1;
    return {scale, border, toolBarHeight + border};
}

int WindowSizeFromText(std::string_view text)
{
    if (text == "normal")
        return 0;
    if (text == "double")
        return 1;
    // Any other word, the empty one too, reads as 2.
    return 2;
}

std::string_view WindowSizeText(int size)
{
    switch (size) {
    case 0:
        return "normal";
    case 1:
        return "double";
    case 2:
        return "triple";
    default:
        return {};
    }
}
