/*
 * Emulates the PMD 85 video output: a port holding an interrupt flag and three low bits, and a
 * renderer that turns video RAM into a palette-indexed picture scaled by 1 to 3. Settings that
 * other threads may change live in atomics and are copied into a FrameSettings snapshot for each
 * frame. The picture, the copy of the last rendered bytes, the changed row range and the
 * full-screen placement are guarded by mutex. Paint compares each frame's bytes and settings with
 * the last rendered ones and redraws only the span from the first to the last changed line.
 * Geometry changes discard that copy, so the next Paint draws everything.
 */
#include "ScreenPMD85.h"

#include <algorithm>
#include <cstring>

#include "BmpWriter.h"
#include "ScreenPalette.h"
#include "common/file_helpers.h"

namespace {

// Colour tables of the profiles (palette colour numbers); the colour profile fills in its
// attribute colours itself.
constexpr uint8_t kMonoTable[8] = {0, 15, 15, 15, 15, 15, 15, 15};
// Entries 4 to 7 colour a byte by its attribute in bits 7-6. Entries 1 to 3 are reached only by
// the multicolor rule in Render.
constexpr uint8_t kStandardTable[8] = {0, 8, 15, 8, 15, 8, 15, 8};
constexpr uint8_t kMulticolorTable[8] = {0, 9, 12, 13, 10, 11, 14, 15};
constexpr uint8_t kGrayscale3Table[8] = {0, 16, 8, 7, 15, 16, 8, 7};
constexpr uint8_t kGrayscaleATable[8] = {0, 8, 16, 15, 7, 8, 16, 15};

// One darkening step of the palette.
constexpr int kStep = kScreenColors;

bool IsGrayscale(int profile)
{
    return profile == ScreenPMD85::kGrayscale3 || profile == ScreenPMD85::kGrayscaleA;
}

// A byte that the hidden blink phase draws black: attribute 3 with the grayscale profiles,
// bit 7 with the others.
bool Blinks(uint8_t b, bool grayscale)
{
    return grayscale ? (b >> 6) == 3 : (b & 0x80) != 0;
}

// What the extra lines of a scaled line add to the pixels of the upper line, by line and by
// position of the pixel within its group of k. The upper line's own pattern is top[].
struct ScalePattern {
    // k is the scale factor. top[j] is added to pixel j of each group on the upper line, and
    // extra[n][j] to pixel j on extra line n+1, both as colour numbers.
    int k = 1;
    int top[3] = {};
    int extra[2][3] = {};
};

ScalePattern PatternFor(int k, int level)
{
    // Level 0 gives a dot pattern, levels 1 to 5 darken whole extra lines, and a k of 1 leaves
    // every offset zero.
    ScalePattern p;
    p.k = k;
    if (k == 2) {
        if (level == 0) {
            // A 2 x 2 dot: the colour, one step darker to the right, black below and three
            // steps darker below right.
            p.top[1] = kStep;
            p.extra[0][0] = 4 * kStep;
            p.extra[0][1] = 2 * kStep;
        } else {
            // Level 1 repeats the upper line; each higher level is one step darker, e.g. level 3
            // adds two steps.
            p.extra[0][0] = p.extra[0][1] = kStep * (level - 1);
        }
    } else if (k == 3) {
        if (level == 0) {
            p.top[2] = kStep;
            p.extra[1][0] = p.extra[1][1] = 4 * kStep;
            p.extra[1][2] = 2 * kStep;
        } else {
            // Line two darkens by level-1 steps and line three by level steps. The exceptions are
            // level 1, with no darkening, and level 5, with four steps; e.g. level 3 gives +2 and
            // +3 steps.
            int second = kStep * (level - 1);
            int third = level == 1 ? 0 : level == 5 ? 4 * kStep : kStep * level;
            for (int i = 0; i < 3; ++i) {
                p.extra[0][i] = second;
                p.extra[1][i] = third;
            }
        }
    }
    return p;
}

}  // namespace

// ---- Full-screen placement ----

bool PlaceFullScreen(int W, int H, int w, int h, int fit, FullScreenPlacement& out)
{
    // Any zero or negative size gives no placement, which EnterFullScreen treats as failure.
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return false;
    ScreenRect src{0, 0, w, h};
    ScreenRect dst{0, 0, W, H};
    switch (fit) {
    case ScreenPMD85::kFitFill: {
        // Fill scales to the screen width, and the 64-bit products keep large sizes from
        // overflowing. If the result is taller than the screen, the middle band of source rows is
        // shown: 576 x 512 on 1920 x 1080 scales to height 1706, so 324 source rows from row 94
        // are shown. Otherwise the picture is centred vertically.
        int scaledHeight = int(int64_t(h) * W / w);
        if (scaledHeight > H) {
            src.height = int(int64_t(h) * H / scaledHeight);
            src.y = (h - src.height) / 2;
        } else {
            dst.y = (H - scaledHeight) / 2;
            dst.height = scaledHeight;
        }
        break;
    }
    case ScreenPMD85::kFitFit: {
        // Fit scales to the screen height instead: 576 x 512 on 1920 x 1080 becomes 1215 wide,
        // placed from x 352. Only a picture wider than the screen loses source columns.
        int scaledWidth = int(int64_t(w) * H / h);
        if (scaledWidth > W) {
            src.width = int(int64_t(w) * W / scaledWidth);
            src.x = (w - src.width) / 2;
        } else {
            dst.x = (W - scaledWidth) / 2;
            dst.width = scaledWidth;
        }
        break;
    }
    // Stretch maps the whole picture onto the whole screen.
    case ScreenPMD85::kFitStretch:
        break;
    default:
        // Any other fit value shows the picture 1:1, centred on each axis, cropping the source
        // where the screen is smaller.
        if (W < w) {
            src.x = (w - W) / 2;
            src.width = W;
        } else {
            dst.x = (W - w) / 2;
            dst.width = w;
        }
        if (H < h) {
            src.y = (h - H) / 2;
            src.height = H;
        } else {
            dst.y = (H - h) / 2;
            dst.height = h;
        }
        break;
    }
    out.source = src;
    out.destination = dst;
    return true;
}

// ---- Device ----

ScreenPMD85::ScreenPMD85(int mode, ScreenRect monitorRect) : monitor(monitorRect)
{
    // Geometry starts in video mode 0. Full screen is entered only after the picture size is
    // known, because the placement depends on it.
    Reset();
    SetGeometry(mode, 0);
    SetColorProfile(kStandard);
    SetHalfPass(1);
    if (mode == kFullScreen)
        EnterFullScreen();
}

ScreenPMD85::~ScreenPMD85()
{
    if (displayMode == kFullScreen)
        LeaveFullScreen();
}

void ScreenPMD85::WritePort(uint8_t port, uint8_t value, int clock)
{
    if (port != kPort)
        return;
    // Bit 6 chooses the meaning of a write: when set, bit 7 becomes the video interrupt flag; when
    // clear, bits 2-0 are latched.
    if (value & 0x40)
        videoInterrupt = value & 0x80;
    else
        lowBits = value & 7;
}

uint8_t ScreenPMD85::ReadPort(uint8_t port, int clock)
{
    // Other ports read as all ones.
    return port == kPort ? GetState() : 0xFF;
}

void ScreenPMD85::Reset()
{
    lowBits = 7;
    videoInterrupt = false;
}

uint8_t ScreenPMD85::GetState() const
{
    // Uses the same layout SetState accepts, bit 7 for the interrupt and bits 2-0 for the low
    // bits, so a saved state round-trips.
    return uint8_t((videoInterrupt ? 0x80 : 0) | lowBits);
}

void ScreenPMD85::SetState(uint8_t state)
{
    videoInterrupt = state & 0x80;
    lowBits = state & 7;
}

// ---- Geometry ----

void ScreenPMD85::SetDisplayMode(int mode, ScreenRect monitorRect)
{
    if (mode == displayMode)
        return;
    // Full screen is left before the monitor rectangle changes, and the current video mode is
    // kept.
    if (displayMode == kFullScreen)
        LeaveFullScreen();
    monitor = monitorRect;
    SetGeometry(mode, VideoMode());
    if (mode == kFullScreen)
        EnterFullScreen();
}

void ScreenPMD85::SetVideoMode(int videoMode)
{
    SetGeometry(displayMode, videoMode);
}

void ScreenPMD85::SetGeometry(int mode, int videoMode)
{
    std::lock_guard<std::mutex> lock(mutex);
    SetGeometryLocked(mode, videoMode);
}

void ScreenPMD85::SetGeometryLocked(int mode, int videoMode)
{
    displayMode = mode;
    int k;
    // k, the scale, comes from fullScreenSize in full screen and from the mode number otherwise,
    // clamped so k is 1 to 3.
    if (mode == kFullScreen)
        k = std::clamp(fullScreenSize, 0, 2) + 1;
    else
        k = std::clamp(mode, 0, 2) + 1;
    uint8_t geometry = (k == 2 ? kFlag200 : 0) | (k == 3 ? kFlag300 : 0) | (videoMode ? kFlagVideoMode1 : 0);
    uint8_t old = flags.load(std::memory_order_relaxed);
    // The compare-and-swap loop replaces only the geometry bits, so a blink or half-pass bit set
    // at the same time from another thread is not lost.
    while (!flags.compare_exchange_weak(old, uint8_t((old & ~(kFlag200 | kFlag300 | kFlagVideoMode1)) | geometry),
                                        std::memory_order_relaxed)) {
    }
    // For example, video mode 1 at k 2 gives a picture 768 pixels wide and kVramLines*2 rows tall.
    pictureWidth = (videoMode ? 384 : 288) * k;
    pictureHeight = kVramLines * k;
    picture.assign(size_t(pictureWidth) * pictureHeight, 0);
    // Emptying the rendered copy makes the next Paint redraw every line, and the whole picture is
    // marked changed.
    renderedBytes.clear();
    changedFirst = 0;
    changedEnd = pictureHeight;
    // A picture that changes size in full screen (the Consul 2717's video modes) is placed
    // again, or it would be cropped to the old size.
    if (fullScreenActive && mode == kFullScreen) {
        PlaceFullScreen(monitor.width, monitor.height, pictureWidth, pictureHeight, fullScreenFit, placement);
        clearPending = true;
    }
}

bool ScreenPMD85::EnterFullScreen()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Placement fails only for an empty monitor or picture; fullScreenActive is then left as it
    // was.
    if (!PlaceFullScreen(monitor.width, monitor.height, pictureWidth, pictureHeight, fullScreenFit, placement))
        return false;
    clearPending = true;
    fullScreenActive = true;
    return true;
}

void ScreenPMD85::LeaveFullScreen()
{
    std::lock_guard<std::mutex> lock(mutex);
    fullScreenActive = false;
    clearPending = false;
}

int ScreenPMD85::BorderBands(int left, int top, ScreenRect bands[4]) const
{
    // Builds four bands around a picture whose top-left corner is at (left, top). The top and
    // bottom bands span the width plus both border columns, covering the corners; the side bands
    // cover only the picture height. With no border the count is 0.
    int b = border;
    if (b <= 0)
        return 0;
    int w = pictureWidth;
    int h = pictureHeight;
    bands[0] = {left - b, top - b, w + 2 * b, b};
    bands[1] = {left - b, top + h, w + 2 * b, b};
    bands[2] = {left - b, top, b, h};
    bands[3] = {left + w, top, b, h};
    return 4;
}

// ---- Colours ----

void ScreenPMD85::SetFlag(uint8_t bit, bool on)
{
    // Atomic bit operations let single flags change without the mutex.
    if (on)
        flags.fetch_or(bit, std::memory_order_relaxed);
    else
        flags.fetch_and(uint8_t(~bit), std::memory_order_relaxed);
}

void ScreenPMD85::SetColorTable(const uint8_t* entries)
{
    for (int i = 0; i < 8; ++i)
        colorTable[i].store(entries[i], std::memory_order_relaxed);
}

uint8_t ScreenPMD85::ColorTableEntry(int index) const
{
    // An out-of-range index reads as 0.
    return (index >= 0 && index < 8) ? colorTable[index].load(std::memory_order_relaxed) : 0;
}

void ScreenPMD85::SetColorProfile(int p)
{
    profile.store(p, std::memory_order_relaxed);
    switch (p) {
    case kMono:
        SetColorTable(kMonoTable);
        SetFlag(kFlagBlinkOff, true);
        break;
    case kStandard:
        SetColorTable(kStandardTable);
        SetFlag(kFlagBlinkOff, false);
        break;
    case kColor: {
        // Entry 0 stays black. Entries 1 to 3 and 5 to 7 take the colours of attributes 1 to 3,
        // and entry 4 takes attribute 0.
        const uint8_t table[8] = {0, uint8_t(attrColors[1]), uint8_t(attrColors[2]), uint8_t(attrColors[3]),
                                  uint8_t(attrColors[0]), uint8_t(attrColors[1]), uint8_t(attrColors[2]),
                                  uint8_t(attrColors[3])};
        SetColorTable(table);
        SetFlag(kFlagBlinkOff, true);
        break;
    }
    case kMulticolor:
        SetColorTable(kMulticolorTable);
        SetFlag(kFlagBlinkOff, true);
        break;
    case kGrayscale3:
    case kGrayscaleA:
        SetColorTable(p == kGrayscale3 ? kGrayscale3Table : kGrayscaleATable);
        // Grayscale profiles blink only while grayscale blinking is on. Of the other profiles,
        // only standard blinks.
        SetFlag(kFlagBlinkOff, !grayscaleBlink);
        break;
    default:
        break;
    }
}

void ScreenPMD85::SetAttrColor(int colour, int attribute)
{
    if (attribute < 0 || attribute > 3)
        return;
    // The colour comes from the settings file; keep it inside the palette.
    colour = std::clamp(colour, 0, kScreenColors - 1);
    attrColors[attribute] = colour;
    // Under other profiles the colour waits in attrColors until kColor is selected.
    if (ColorProfile() == kColor) {
        colorTable[attribute].store(uint8_t(colour), std::memory_order_relaxed);
        colorTable[attribute + 4].store(uint8_t(colour), std::memory_order_relaxed);
    }
}

void ScreenPMD85::SetHalfPass(int level)
{
    // Levels 6 and 7 would darken past black, out of the palette.
    halfPass = std::clamp(level, 0, 5);
    uint8_t old = flags.load(std::memory_order_relaxed);
    // The level goes to bits 4 and up of flags; e.g. level 5 stores 0x50. The loop keeps any other
    // bits changed in the meantime.
    while (!flags.compare_exchange_weak(old, uint8_t((old & ~kFlagHalfPassMask) | (halfPass << 4)),
                                        std::memory_order_relaxed)) {
    }
}

void ScreenPMD85::DisableHalfPass(bool yes)
{
    // halfPass is kept, so enabling again restores the level that was set.
    if (yes)
        flags.fetch_and(uint8_t(~kFlagHalfPassMask), std::memory_order_relaxed);
    else
        SetHalfPass(halfPass);
}

void ScreenPMD85::SetBlinkPhase(bool visible)
{
    SetFlag(kFlagBlinkVisible, visible);
}

void ScreenPMD85::SetGrayscaleBlink(bool on)
{
    grayscaleBlink = on;
    // The setting is stored for later profile changes; the flag changes now only under a grayscale
    // profile.
    if (IsGrayscale(ColorProfile()))
        SetFlag(kFlagBlinkOff, !on);
}

// ---- Rendering ----

ScreenPMD85::FrameSettings ScreenPMD85::CurrentSettings() const
{
    FrameSettings s;
    // Each value is read separately; Render and Paint's change check work from this copy.
    s.flags = Flags();
    s.profile = ColorProfile();
    s.inverse = inverse.load(std::memory_order_relaxed);
    for (int i = 0; i < 8; ++i)
        s.table[i] = colorTable[i].load(std::memory_order_relaxed);
    return s;
}

ScreenPMD85::FrameSettings ScreenPMD85::PictureSettings(const uint8_t* vram)
{
    FrameSettings s = CurrentSettings();
    // With blinking off, or in video mode 1, the phase does not affect the picture. Its bit is
    // cleared, so a phase turn does not count as a settings change.
    if ((s.flags & kFlagBlinkOff) || (s.flags & kFlagVideoMode1)) {
        s.flags &= uint8_t(~kFlagBlinkVisible);
        return s;
    }
    // If nothing has been rendered yet, or the phase has not turned, the snapshot stands.
    if (renderedBytes.empty() || !((s.flags ^ renderedSettings.flags) & kFlagBlinkVisible))
        return s;
    // The phase turned since the last frame rendered. Without a blinking byte the picture stands
    // as it was: the phase is taken as rendered, so only the next turn looks again.
    const bool grayscale = IsGrayscale(s.profile);
    for (int line = 0; line < kVramLines; ++line) {
        const uint8_t* row = vram + line * kVramStride;
        for (int i = 0; i < kVramShownBytes; ++i)
            if (Blinks(row[i], grayscale))
                return s;
    }
    renderedSettings.flags ^= kFlagBlinkVisible;
    return s;
}

bool ScreenPMD85::SameLine(const uint8_t* vram, int line) const
{
    // VRAM lines are kVramStride apart, while the stored copy packs kVramShownBytes per line; only
    // the shown bytes are compared.
    return std::memcmp(vram + line * kVramStride, renderedBytes.data() + line * kVramShownBytes, kVramShownBytes) == 0;
}

void ScreenPMD85::RenderVram(uint8_t* pixels, const uint8_t* vram) const
{
    if (!pixels || !vram)
        return;
    Render(pixels, vram, CurrentSettings(), 0, kVramLines);
}

void ScreenPMD85::Render(uint8_t* pixels, const uint8_t* vram, const FrameSettings& s, int firstLine,
                         int endLine) const
{
    const uint8_t f = s.flags;
    const int prof = s.profile;
    const bool inv = s.inverse;
    const uint8_t* table = s.table;

    const bool mode1 = f & kFlagVideoMode1;
    // The scale, level and every other setting come from the snapshot s, not from the live fields.
    const int k = (f & kFlag300) ? 3 : (f & kFlag200) ? 2 : 1;
    const int level = (f & kFlagHalfPassMask) >> 4;
    const int bitsPerByte = mode1 ? 8 : 6;
    const int width = kVramShownBytes * bitsPerByte * k;
    // Blinking bytes are drawn black only in the hidden phase, and only while blinking is on.
    const bool blinkHidden = !(f & kFlagBlinkOff) && !(f & kFlagBlinkVisible);
    const bool grayscale = IsGrayscale(prof);
    const ScalePattern pattern = PatternFor(k, level);

    for (int line = firstLine; line < endLine; ++line) {
        const uint8_t* row = vram + line * kVramStride;
        const uint8_t* partner = vram + (line ^ 1) * kVramStride;
        // Each VRAM line fills k picture rows of width pixels.
        uint8_t* out = pixels + size_t(line) * k * width;
        uint8_t* dst = out;
        for (int i = 0; i < kVramShownBytes; ++i) {
            uint8_t b = row[i];
            int colour;
            if (mode1) {
                // Video mode 1 draws every set bit in table entry 4 and ignores attributes.
                colour = table[4];
            } else if (blinkHidden && Blinks(b, grayscale)) {
                colour = 0;
            } else if (prof == kMulticolor) {
                uint8_t n = partner[i];
                // If only one attribute of the pair is nonzero, that attribute's upper-half entry
                // is used; if both are nonzero, their OR picks a lower-half entry. For example,
                // attributes 1 and 2 give index 3, and attribute 1 with 0 gives index 5.
                int index = ((b | n) >> 6) | 4;
                if ((b >> 6) && (n >> 6))
                    index &= 3;
                colour = table[index];
            } else {
                colour = table[(b >> 6) + 4];
            }
            // Inversion happens after the colour is chosen, so it flips pixels but not the
            // attribute used.
            if (inv)
                b = uint8_t(~b);
            for (int bit = 0; bit < bitsPerByte; ++bit) {
                // Bits go out lowest first. A clear bit is colour 0, which still gets the
                // pattern's offset.
                int c = ((b >> bit) & 1) ? colour : 0;
                for (int j = 0; j < k; ++j)
                    *dst++ = uint8_t(c + pattern.top[j]);
            }
        }
        // The extra lines of a scaled line: the upper line plus a constant per position.
        for (int extra = 1; extra < k; ++extra) {
            uint8_t* lower = out + size_t(extra) * width;
            const int* add = pattern.extra[extra - 1];
            // Extra lines are derived from the finished upper line, so its top pattern carries
            // into them.
            for (int x = 0; x < width; x += k)
                for (int j = 0; j < k; ++j)
                    lower[x + j] = uint8_t(out[x + j] + add[j]);
        }
    }
}

bool ScreenPMD85::Paint(const uint8_t* vram)
{
    if (!vram)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (picture.empty())
        return false;
    const FrameSettings settings = PictureSettings(vram);
    int first = 0;
    int end = kVramLines;
    // A partial redraw is possible only when settings are unchanged and an earlier render exists;
    // otherwise all lines are drawn.
    if (settings == renderedSettings && !renderedBytes.empty()) {
        // Only the lines whose shown bytes changed.
        while (first < kVramLines && SameLine(vram, first))
            ++first;
        if (first == kVramLines)
            return false;
        // This loop stops because line first is known to differ.
        while (SameLine(vram, end - 1))
            --end;
        // Multicolor draws a line with its partner's attributes: both lines of a pair change.
        if (settings.profile == kMulticolor) {
            first &= ~1;
            end = (end + 1) & ~1;
        }
    }
    // The settings that decided the comparison are the ones rendered: a change made meanwhile
    // differs from them at the next frame.
    Render(picture.data(), vram, settings, first, end);
    renderedSettings = settings;
    // resize keeps the earlier bytes of lines not redrawn. On the first render the copy starts
    // zero-filled, and every line is then copied in.
    renderedBytes.resize(size_t(kVramLines) * kVramShownBytes);
    for (int line = first; line < end; ++line)
        std::memcpy(renderedBytes.data() + line * kVramShownBytes, vram + line * kVramStride, kVramShownBytes);
    // k is recovered from the picture size to turn VRAM lines into picture rows.
    const int k = pictureHeight / kVramLines;
    MarkChanged(first * k, end * k);
    return true;
}

void ScreenPMD85::MarkChanged(int firstRow, int endRow)
{
    // An empty range is replaced; otherwise the two ranges are joined into their span.
    if (changedFirst >= changedEnd) {
        changedFirst = firstRow;
        changedEnd = endRow;
    } else {
        changedFirst = std::min(changedFirst, firstRow);
        changedEnd = std::max(changedEnd, endRow);
    }
}

bool ScreenPMD85::RenderPicture(const uint8_t* vram, ScreenPicture& out) const
{
    if (!vram)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    out.width = pictureWidth;
    out.height = pictureHeight;
    // This renders in full with the live settings into the caller's picture. renderedBytes and the
    // changed range are untouched, so Paint's comparison is not affected.
    out.pixels.assign(size_t(pictureWidth) * pictureHeight, 0);
    RenderVram(out.pixels.data(), vram);
    return true;
}

bool ScreenPMD85::CopyToBitmap(const uint8_t* vram, const std::string& path) const
{
    ScreenPicture shot;
    if (!RenderPicture(vram, shot))
        return false;
    std::vector<uint8_t> bmp = EncodeScreenBmp(shot);
    // Success means the whole encoded file was written.
    return WriteFileBlock(path, 0, int(bmp.size()), bmp.data(), true) == int(bmp.size());
}
