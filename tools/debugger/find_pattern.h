#pragma once
// The find window's pattern without a window: up to eight bytes, each with a mask of the bits
// that must match (0: the position is not compared), typed as numbers or as text. The window
// shows three fields over it:
//   values  "#3E #FF ..." or "062 255 ..." (a group of four characters per byte)
//   mask    the same for the mask bytes
//   text    " A   B   ." (the characters at 1, 5, ..., 29; "." for a byte outside 20h-7Eh)
// A byte comes into use (its check box ticked, its mask FFh) when its value or character is
// typed; unticking its box drops it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class FindPattern {
public:
    static constexpr int kSize = 8;

    const std::array<uint8_t, kSize>& Bytes() const { return pattern_; }
    const std::array<uint8_t, kSize>& Mask() const { return mask_; }
    bool Used(int i) const { return used_[i]; }
    // The find button is enabled while some mask byte is not 0.
    bool CanFind() const;

    std::string ValuesText(bool decimal) const { return BytesText(pattern_, decimal); }
    std::string MaskText(bool decimal) const { return BytesText(mask_, decimal); }
    std::string Text() const;
    static std::string BytesText(const std::array<uint8_t, kSize>& bytes, bool decimal);

    // A check box clicked: ticked compares the whole byte, unticked drops it.
    void SetUsed(int i, bool used);
    // The mask box unticked: every position in use compares its whole byte again.
    void DropPartialMask();
    // A field's eight bytes after an edit: the first position that differs takes the new byte.
    // False when nothing differs.
    bool ValuesEdited(const std::array<uint8_t, kSize>& bytes);
    bool MaskEdited(const std::array<uint8_t, kSize>& bytes);
    // The text field's contents: the first character that differs takes its position.
    bool TextEdited(std::string_view text);

private:
    void MarkUsed(int i, bool fromValue);
    void SetByte(int i, uint8_t byte);

    std::array<uint8_t, kSize> pattern_{};
    std::array<uint8_t, kSize> mask_{};
    std::array<char, kSize> text_{'.', '.', '.', '.', '.', '.', '.', '.'};
    std::array<bool, kSize> used_{};
};

// Where the caret goes in a decimal pattern field for a group value above 255: the hundreds
// digit above 299, the tens digit from 260, the units digit from 256.
int TooLargeDigitColumn(int group, int value);
