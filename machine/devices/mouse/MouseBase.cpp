/*
 * Turns host window positions into whole emulated steps for the mice. Scale and origin map window
 * pixels to emulated pixels, and sensitivity divides the result.
 */
#include "MouseBase.h"

MouseBase::MouseBase(int scale, int originX, int originY)
{
    SetArea(scale, originX, originY);
}

void MouseBase::SetArea(int newScale, int newOriginX, int newOriginY)
{
    scale = newScale < 1 ? 1 : newScale;
    originX = newOriginX;
    originY = newOriginY;
    havePosition = false;
}

void MouseBase::SetSensitivity(int n)
{
    sensitivity = n < 1 ? 1 : n > 4 ? 4 : n;
}

void MouseBase::TakeSteps(int x, int y, int& dx, int& dy)
{
    const int ex = (x - originX) / scale;
    const int ey = (y - originY) / scale;
    dx = dy = 0;
    if (!havePosition) {
        havePosition = true;
        lastX = ex;
        lastY = ey;
        return;
    }
    // Example: with scale 2, origin 0 and sensitivity 2, x = 10 then 12 gives ex 5 then 6 and dx
    // 0, so lastX stays 5. Then x = 14 gives dx 1, and lastX becomes 7.
    dx = (ex - lastX) / sensitivity;
    dy = (ey - lastY) / sensitivity;
    if (dx != 0)
        lastX = ex;
    if (dy != 0)
        lastY = ey;
}
