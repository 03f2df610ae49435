#pragma once
// The screen renderer: turns the 16 KB video RAM into a picture of ScreenPalette indexes at
// 100, 200 or 300 per cent or for full screen, with the colour profiles, the blinking of
// attribute bytes, the darkened extra scan lines ("half-pass") and inverse video. It is also
// the device on port 6Ch, whose bit 7 enables the 50 Hz video interrupt.
//
// Video RAM: 256 lines of 64 bytes, of which the first 48 are shown. In video mode 0 bits 0-5
// of a byte are six pixels (bit 0 leftmost) and bits 6-7 its attribute; in video mode 1 all
// eight bits are pixels and there is no attribute.
//
// Threads: the emulation thread renders into the picture with Paint; the GUI thread changes the
// geometry and reads the picture. Both hold the screen mutex for that. The flag byte, the
// colour table, the profile and the inverse and grayscale-blink switches are relaxed atomics
// that the GUI thread writes and the renderer reads once per frame; a frame renders with the
// settings it read first, so a change made while it renders shows in the next one.
//
// Paint renders a frame only when it would differ from the last one: when a shown byte of the
// video RAM, a setting or the geometry changed, or the blink phase while a shown byte blinks.
// When only the video RAM changed it renders the lines from the first changed one to the last.
// The rows rendered since the main window last took the picture are kept, so an idle screen
// costs a comparison of its shown bytes per frame, and the window repaints only what changed.
//
// Two choices of this renderer:
// - 300 % with half-pass "lcd" (level 0) draws each pixel as a 3 x 3 dot shaped like the 2 x 2
//   dot of 200 %: the upper two lines are the colour, the colour and one step darker; the
//   lowest line is black, black and three steps darker.
// - Fill and fit scale the picture by the monitor's size over the picture's in either
//   direction, so a picture larger than the monitor shrinks the same way a smaller one grows,
//   and is then cropped or letterboxed as usual.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "PeripheralDevice.h"

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// A picture of ScreenPalette indexes, rows top-down, width x height bytes.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Where a full-screen picture is drawn: the part of the picture (source) stretched onto the
// part of the monitor (destination), in monitor coordinates from its top left corner.
struct FullScreenPlacement {
    ScreenRect source;
    ScreenRect destination;
};

// fit: ScreenPMD85::kFitFill, kFitFit, kFitStretch or kFitCentre. False for an empty monitor
// or picture.
bool PlaceFullScreen(int monitorWidth, int monitorHeight, int pictureWidth, int pictureHeight, int fit,
                     FullScreenPlacement& out);

class ScreenPMD85 : public PeripheralDevice {
public:
    enum DisplayMode { kSize100 = 0, kSize200 = 1, kSize300 = 2, kFullScreen = 3 };
    enum Profile { kMono = 0, kStandard = 1, kColor = 2, kMulticolor = 3, kGrayscale3 = 4, kGrayscaleA = 5 };
    enum Fit { kFitFill = 0, kFitFit = 1, kFitStretch = 2, kFitCentre = 3 };

    // Flag byte
    static constexpr uint8_t kFlag200 = 0x01;
    static constexpr uint8_t kFlag300 = 0x02;
    static constexpr uint8_t kFlagBlinkOff = 0x04;
    static constexpr uint8_t kFlagBlinkVisible = 0x08;
    static constexpr uint8_t kFlagHalfPassMask = 0x70;
    static constexpr uint8_t kFlagVideoMode1 = 0x80;

    static constexpr int kPort = 0x6C;
    static constexpr int kVramLines = 256;
    static constexpr int kVramStride = 64;
    static constexpr int kVramShownBytes = 48;

    // monitor: the monitor that holds the main window, used by full screen.
    explicit ScreenPMD85(int displayMode, ScreenRect monitor = {});
    ~ScreenPMD85() override;

    // Port 6Ch: a write with bit 6 set sets the video-interrupt flag from bit 7, any other write
    // sets the low three bits. Reads give 80h with the flag, OR the low bits.
    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override;
    void Reset() override;
    int GetType() const override { return kDeviceScreen; }
    bool VideoInterruptEnabled() const { return videoInterrupt; }
    // The port 6Ch state byte for a snapshot.
    uint8_t GetState() const;
    void SetState(uint8_t state);

    // Geometry
    void SetDisplayMode(int displayMode, ScreenRect monitor);
    void SetVideoMode(int videoMode);
    void SetGeometry(int displayMode, int videoMode);
    int DisplayMode() const { return displayMode; }
    int VideoMode() const { return (Flags() & kFlagVideoMode1) ? 1 : 0; }
    int PictureWidth() const { return pictureWidth; }
    int PictureHeight() const { return pictureHeight; }
    void SetBorder(int pixels) { border = pixels; }
    int Border() const { return border; }
    // The four black bands around a windowed picture whose top left is (left, top): above,
    // below, left and right. Returns how many it gave: 0 without a border, else 4.
    int BorderBands(int left, int top, ScreenRect bands[4]) const;

    // Full screen: size 0-2 (100 % to 300 %) and fit, from the settings.
    void SetFullScreenSize(int size) { fullScreenSize = size; }
    void SetFullScreenFit(int fit) { fullScreenFit = fit; }
    bool FullScreenActive() const { return fullScreenActive; }
    ScreenRect Monitor() const { return monitor; }
    // Taken under the mutex: a video-mode change on the emulation thread places the picture again.
    FullScreenPlacement Placement() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return placement;
    }
    // True once after full screen is entered or its placement changes: the painter first
    // blackens the whole monitor.
    bool TakeClearPending() { return clearPending.exchange(false); }

    // Colours
    void SetColorProfile(int profile);
    int ColorProfile() const { return profile.load(std::memory_order_relaxed); }
    // colour: palette colour number, kept within 0-16; attribute 0-3, others are ignored.
    void SetAttrColor(int colour, int attribute);
    void SetHalfPass(int level);        // 1 off, 2-4 darker, 5 black extra lines
    void DisableHalfPass(bool yes);     // "lcd": level 0 in effect, the stored level kept
    void SetBlinkPhase(bool visible);
    bool BlinkPhase() const { return Flags() & kFlagBlinkVisible; }
    void SetGrayscaleBlink(bool on);
    void SetInverse(bool on) { inverse.store(on, std::memory_order_relaxed); }
    uint8_t Flags() const { return flags.load(std::memory_order_relaxed); }
    uint8_t ColorTableEntry(int index) const;

    // Renders the video RAM into pixels of the current picture size. Callers on a thread other
    // than the GUI thread use Paint or RenderPicture, which hold the mutex.
    void RenderVram(uint8_t* pixels, const uint8_t* vram) const;
    // Renders into the screen's picture when the frame differs from the last one rendered;
    // true when it did, false when the picture stands as it was or there is no video RAM.
    bool Paint(const uint8_t* vram);
    // Calls f(pixels, width, height) with the screen's picture under the mutex.
    template <typename F>
    void WithPicture(F&& f) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        f(static_cast<const uint8_t*>(picture.data()), pictureWidth, pictureHeight);
    }
    // Calls f(pixels, width, height, firstRow, endRow) with the screen's picture under the
    // mutex, where the picture's rows firstRow to endRow - 1 hold every change since the last
    // call (none when firstRow equals endRow); the next call starts from no change.
    template <typename F>
    void TakeChangedRows(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        f(static_cast<const uint8_t*>(picture.data()), pictureWidth, pictureHeight, changedFirst, changedEnd);
        changedFirst = changedEnd = 0;
    }
    // Lets f(pixels, width, height) draw into the screen's picture under the mutex (the tests
    // draw pictures no video RAM gives); the next frame that differs from the last one rendered
    // replaces it.
    template <typename F>
    void DrawPicture(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        f(picture.data(), pictureWidth, pictureHeight);
        MarkChanged(0, pictureHeight);
    }
    // A fresh picture of the given video RAM at the current size and settings, as the clipboard
    // takes it; false without video RAM.
    bool RenderPicture(const uint8_t* vram, ScreenPicture& out) const;
    // Saves that picture as an 8-bit BMP file; false when it cannot be written.
    bool CopyToBitmap(const uint8_t* vram, const std::string& path) const;

private:
    // What a frame is rendered with besides the video RAM, read once per frame.
    struct FrameSettings {
        uint8_t flags = 0;
        int profile = kStandard;
        bool inverse = false;
        uint8_t table[8] = {};
        friend bool operator==(const FrameSettings&, const FrameSettings&) = default;
    };
    FrameSettings CurrentSettings() const;
    // Renders the video RAM's lines firstLine to endLine - 1.
    void Render(uint8_t* pixels, const uint8_t* vram, const FrameSettings& settings, int firstLine, int endLine) const;
    // The settings as they decide the picture of this video RAM: the blink phase counts only
    // while blinking is on and a shown byte blinks.
    FrameSettings PictureSettings(const uint8_t* vram);
    // The line's shown bytes are those last rendered.
    bool SameLine(const uint8_t* vram, int line) const;
    void MarkChanged(int firstRow, int endRow);

    void SetGeometryLocked(int displayMode, int videoMode);
    bool EnterFullScreen();
    void LeaveFullScreen();
    void SetFlag(uint8_t bit, bool on);
    void SetColorTable(const uint8_t* entries);

    mutable std::mutex mutex;
    std::vector<uint8_t> picture;
    int pictureWidth = 0;
    int pictureHeight = 0;
    // The last rendered frame: its shown bytes (48 of each line) and settings. Empty until a
    // frame is rendered into the picture of the current geometry.
    std::vector<uint8_t> renderedBytes;
    FrameSettings renderedSettings;
    // The picture's rows changed since TakeChangedRows last ran: changedFirst to changedEnd - 1.
    int changedFirst = 0;
    int changedEnd = 0;

    int displayMode = -1;
    ScreenRect monitor;
    int border = 0;
    int fullScreenSize = 2;
    int fullScreenFit = kFitCentre;
    FullScreenPlacement placement;
    bool fullScreenActive = false;
    std::atomic<bool> clearPending{false};

    std::atomic<int> profile{kStandard};
    int attrColors[4] = {2, 11, 14, 15};
    std::atomic<uint8_t> colorTable[8] = {};
    int halfPass = 1;
    std::atomic<uint8_t> flags{0};
    std::atomic<bool> inverse{false};
    bool grayscaleBlink = false;

    uint8_t lowBits = 7;
    bool videoInterrupt = false;
};
