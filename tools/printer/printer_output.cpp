/*
 * Draws a printer's output onto a sheet with one byte per dot, and keeps the output window's state
 * in step with the attached device. SetDevice sizes the sheet and takes the pen width.
 * ShowControls picks the controls from the device's flags and greys the lamps. Each Tick then
 * reports only the pen values and lamps that changed, takes a Centronics beep request and drains
 * the device's queue onto the sheet through Dot and Line. The button actions run through
 * WithMachine under the machine lock, when one is set, and apply the device's requests at once.
 * Each public call that uses the device does nothing without one, and PenPaperX and PenPaperY give
 * 0.
 */
#include "printer_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Centronics.h"
#include "PrinterDevice.h"

// ---- The sheet ----

int PrinterPaper::BlackDots() const
{
    // Only the first width_ bytes of each row are counted, so the padding up to the stride is
    // skipped.
    int count = 0;
    for (int y = 0; y < height_; ++y)
        count += int(std::count(pixels_.begin() + size_t(y) * stride_, pixels_.begin() + size_t(y) * stride_ + width_,
                                kBlack));
    return count;
}

void PrinterPaper::Resize(int width, int height)
{
    // Negative sizes are clamped to 0, which leaves an empty sheet with no pixels.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Rows start on 4-byte boundaries, as pictures made from the sheet want them.
    const int stride = (width + 3) & ~3;
    std::vector<uint8_t> pixels(size_t(stride) * height, kWhite);
    // Only the part shared by the old and new sizes is copied, row by row, from the old stride to
    // the new one. A change of stride therefore keeps each row in place, and rows or columns
    // beyond a smaller size are dropped.
    const int keepWidth = std::min(width, width_), keepHeight = std::min(height, height_);
    for (int y = 0; y < keepHeight; ++y)
        std::memcpy(&pixels[size_t(y) * stride], &pixels_[size_t(y) * stride_], size_t(keepWidth));
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    stride_ = stride;
}

// The size stays; every byte, padding included, turns white.
void PrinterPaper::Clear() { std::fill(pixels_.begin(), pixels_.end(), kWhite); }

void PrinterPaper::Dot(int x, int y, int size)
{
    // For example, a size of 3 at x = 10 fills columns 9 to 11, while a size of 2 fills 9 and 10,
    // so even sizes lean up and left. The bounds are clamped, so a dot near the edge draws only
    // its part on the sheet, and one wholly off the sheet draws nothing.
    const int left = std::max(x - size / 2, 0), top = std::max(y - size / 2, 0);
    const int right = std::min(x - size / 2 + size, width_), bottom = std::min(y - size / 2 + size, height_);
    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column)
            pixels_[size_t(row) * stride_ + column] = kBlack;
}

// For example, (0,0) to (3,1) starts with dx 3, dy -1 and error 2, and puts dots at (0,0), (1,0),
// (2,1) and (3,1). Points off the sheet draw nothing through Dot, but the walk still goes on to
// the end point.
void PrinterPaper::Line(int x1, int y1, int x2, int y2, int size)
{
    // Bresenham's steps, each leaving a dot of the pen's size.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        Dot(x1, y1, size);
        if (x1 == x2 && y1 == y2)
            return;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x1 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

PrinterControls ControlsForFlags(uint32_t flags)
{
    PrinterControls c;
    // Any set bit under a mask makes its control shown.
    c.penPosition = flags & PrinterDevice::kPenPosition;
    c.paperOutLamp = flags & PrinterDevice::kPaperOutLamp;
    c.readyLamp = flags & PrinterDevice::kReadyLamp;
    c.penLamp = flags & PrinterDevice::kPenLamp;
    c.penButton = flags & PrinterDevice::kPenButton;
    c.upButton = flags & PrinterDevice::kPaperUpButton;
    c.downButton = flags & PrinterDevice::kPaperDownButton;
    return c;
}

// ---- The device ----

void PrinterOutput::WithMachine(const std::function<void()>& action)
{
    // Without a lock, the action runs directly on the calling thread.
    if (lock_)
        lock_(action);
    else
        action();
}

void PrinterOutput::SetDevice(PrinterDevice* device)
{
    // The pointer is stored before the null check, so a null device stops drawing while the sheet
    // and pen width stay as they were.
    device_ = device;
    if (!device_)
        return;
    paper_.Resize(device_->GetPaperWidth(), device_->GetPaperHeight());
    penWidth_ = device_->GetDotSize();
}

PrinterControls PrinterOutput::ShowControls()
{
    // Without a device, the previous controls stay shown. The lamps go to off either way, so the
    // next Tick reports each lamp that is lit as a change.
    if (device_)
        shown_ = ControlsForFlags(device_->GetFlags());
    lamps_.fill(kLampOff);
    return shown_;
}

void PrinterOutput::ChangeLamp(int lamp, int image, TickChanges& changes)
{
    // Only a real change is recorded, so the window updates only the lamps that differ.
    if (lamps_[lamp] == image)
        return;
    lamps_[lamp] = image;
    changes.lamps[lamp] = image;
}

PrinterOutput::TickChanges PrinterOutput::Tick()
{
    TickChanges changes;
    if (!device_)
        return changes;
    // Both the device's flag and the shown controls must allow it; shown_ only follows a new
    // device after ShowControls.
    if (device_->GetFlags() & PrinterDevice::kPenPosition && shown_.penPosition) {
        const int x = device_->GetPenX(), y = device_->GetPenY();
        // Each assignment updates the value last shown and reports it in one step, so an unchanged
        // pen reports nothing.
        if (x != shownPenX_)
            changes.penX = shownPenX_ = x;
        if (y != shownPenY_)
            changes.penY = shownPenY_ = y;
    }
    if (shown_.paperOutLamp) {
        int image = kLampOff;
        // While the paper is out the lamp is red for three ticks and grey for three.
        if (device_->QueryFlag(PrinterDevice::kPaperOutLamp)) {
            // While the paper is not out, the count and phase keep their state, so the next
            // paper-out goes on from that phase.
            if (--blinkCount_ < 1) {
                blinkCount_ = kBlinkTicks;
                blinkOn_ = !blinkOn_;
            }
            image = blinkOn_ ? kLampPaperOut : kLampOff;
        }
        ChangeLamp(kPaperOut, image, changes);
    }
    if (shown_.penLamp)
        ChangeLamp(kPen, device_->QueryFlag(PrinterDevice::kPenLamp) ? kLampPen : kLampOff, changes);
    if (shown_.readyLamp)
        ChangeLamp(kReady, device_->QueryFlag(PrinterDevice::kReadyLamp) ? kLampReady : kLampOff, changes);
    // Only a Centronics device is asked for a beep; the request is taken on every tick.
    if (auto* centronics = dynamic_cast<Centronics*>(device_))
        changes.beep = centronics->TakeBeepRequest();
    changes.drawn = Drain();
    return changes;
}

bool PrinterOutput::Drain()
{
    if (!device_)
        return false;
    // An inverted y is measured from the bottom of the paper. For example, with a height of 820, y
    // = 20 lands on row 800. PenPaperY instead uses the area height and the origin.
    const bool inverted = device_->IsYInverted();
    const int height = device_->GetPaperHeight();
    auto fromTop = [&](int32_t y) { return inverted ? height - y : y; };
    PrinterQueue& queue = *device_->GetQueue();
    bool drawn = false;
    PrinterEvent e;
    // Pops until the queue is empty, so events appended during the loop are drawn in the same
    // pass.
    while (queue.Pop(e)) {
        if (e.kind == PrinterEvent::kDot)
            paper_.Dot(e.x1, fromTop(e.y1), penWidth_);
        else if (e.kind == PrinterEvent::kLine)
            paper_.Line(e.x1, fromTop(e.y1), e.x2, fromTop(e.y2), penWidth_);
        else
            continue;   // any other event is dropped
        drawn = true;
    }
    return drawn;
}

int PrinterOutput::FollowAxis(int position, int viewSize, int pen)
{
    // For example, with a view of 400 at position 0, a pen at 30 (below 0 + 50) gives -170, a pen
    // at 200 keeps 0, and a pen at 360 (above 350) gives 160.
    if (pen < position + kFollowMargin || pen > position + viewSize - kFollowMargin)
        return pen - viewSize / 2;
    return position;
}

int PrinterOutput::PenPaperX() const { return device_ ? device_->GetOriginX() + device_->GetPenX() : 0; }

int PrinterOutput::PenPaperY() const
{
    if (!device_)
        return 0;
    const int y = device_->GetPenY();
    return device_->GetOriginY() + (device_->IsYInverted() ? device_->GetAreaHeight() - y : y);
}

// ---- The buttons ----

void PrinterOutput::NewPaper()
{
    if (!device_)
        return;
    // The lambda captures the device pointer as it is now, not the member.
    PrinterDevice* device = device_;
    WithMachine([device] {
        device->Reset();
        // The request is applied under the same lock, so the device changes even while the guest
        // does nothing.
        device->ApplyRequests();
    });
    paper_.Clear();
}

void PrinterOutput::SwitchPen(bool on)
{
    if (!device_)
        return;
    PrinterDevice* device = device_;
    WithMachine([device, on] {
        if (on)
            device->SetControl(PrinterDevice::kPenButton);
        else
            device->ClearControl(PrinterDevice::kPenButton);
        device->ApplyRequests();
    });
}

void PrinterOutput::Feed(int dots)
{
    if (!device_)
        return;
    PrinterDevice* device = device_;
    WithMachine([device, dots] {
        device->FeedPaper(dots);
        device->ApplyRequests();
    });
}

int PrinterOutput::FeedStepAfterPress(int step, bool leftButton, bool doubleClick, bool shift, bool ctrl)
{
    // A step of 0 counts as positive.
    const int sign = step < 0 ? -1 : 1;
    // A right or middle press, or a double click, gives a single dot in the step's direction. For
    // example, a step of -16 followed by a left click with Shift gives -8, and with both Shift and
    // Ctrl, Shift wins.
    if (!leftButton || doubleClick)
        return sign;
    return shift ? sign * 8 : ctrl ? sign * 16 : sign;
}

const char* PrinterOutput::PictureFormat(std::string_view path)
{
    // Only '/' separates the folders, and the dot is searched for in the last part alone, so
    // "a.png/b" gives BMP.
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Exactly three characters must follow the last dot, so "x.pngx" gives BMP and a bare ".png"
    // gives PNG.
    if (dot != std::string_view::npos && name.size() - dot == 4) {
        const std::string_view ext = name.substr(dot + 1);
        // Each letter matches in upper or lower case, so ".PnG" counts as PNG.
        auto is = [&](int i, char c) { return ext[i] == c || ext[i] == c - 'A' + 'a'; };
        if (is(0, 'P') && is(1, 'N') && is(2, 'G'))
            return "PNG";
    }
    return "BMP";
}
