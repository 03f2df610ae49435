#pragma once
// The main window's rules for its size around the picture and for the picture's place, which
// the mouse and the VRAM coordinates window turn host pointer positions with.

#include <string_view>

struct ClientSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

// The windowed client area: the picture inside its border (and a pixel either side across),
// with the tool bar above and the status panel below.
ClientSize ClientSizeFor(int pictureWidth, int pictureHeight, int border, int panelHeight, int toolBarHeight);

// The largest window size (0-2) up to wanted whose window fits the available area, 0 when none
// does. picture: the picture's size at 100 %; around the picture view (ClientSizeFor) the
// window adds chrome (menu, tool bar, status panel, the frame), the same at every size.
int LargestFittingSize(int wanted, ClientSize picture, int border, ClientSize chrome, ClientSize available);

struct PointerGeometry {
    int scale = 1;
    int left = 0;
    int top = 0;
    friend bool operator==(const PointerGeometry&, const PointerGeometry&) = default;
};

// Display mode 0-2: scale 1-3 with the picture below the tool bar inside the border; full
// screen (3): scale 2 from the top left corner.
PointerGeometry PointerGeometryFor(int displayMode, int border, int toolBarHeight);

// "size" of "Screen": "normal" 0, "double" 1, anything else 2; and back, empty outside 0-2.
int WindowSizeFromText(std::string_view text);
std::string_view WindowSizeText(int size);
