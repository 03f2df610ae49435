/*
 * Emulates the system 8255 for each model by hooking callbacks onto the chip's port reads and
 * writes. A port B read builds the row bits from the shared key matrix, and port C writes drive
 * the speaker, the status lights and the memory-map flags. Clock steps the 4 kHz and 1 kHz square
 * waves that port C bits 1 and 0 gate onto the speaker. On the GUI side, ScanKeyboard first lets
 * TypePendingText press keys for pasted text, and otherwise rebuilds the matrix from the host key
 * state through the layout's tables. Both paths end in StoreMatrix, the only writer of the shared
 * matrix and modifier byte.
 */
#include "SystemPIO.h"

#include <algorithm>

#include "KeyMaps.h"

namespace {
// One entry per value of port A's low four bits, the PMD 85 column select.
constexpr int kColumns = 16;
// End-of-line keys of the PMD 85 layout: bit 4 of columns 13 (left) and 14 (right).
constexpr int kEolLeftColumn = 13;
constexpr int kEolRightColumn = 14;
constexpr uint8_t kEolBit = 0x10;
// The Mato's Enter key: bit 7 of column 7, which every column selection reads.
constexpr int kMatoEnterColumn = 7;
constexpr uint8_t kMatoEnterBit = 0x80;

// Typing: a key is held for three scans, a repeated character waits two scans with no key,
// and a line end is followed by 50 scans so the machine can finish the line.
constexpr int kHoldScans = 3;
constexpr int kRepeatGapScans = 2;
constexpr int kLineEndGapScans = 50;

// Linear search up to the terminating row with key 0. It returns null when the key has no row, so
// key code 0 is never found.
const KeyMatrixRow* FindRow(const KeyMatrixRow* table, int key)
{
    for (; table->key != 0; ++table)
        if (table->key == key)
            return table;
    return nullptr;
}
}  // namespace

// Port B reads on every model, and port C reads only on the Mato, are served by callbacks that set
// the input latch. On other models port C reads come from the chip itself.
SystemPIO::SystemPIO(int modelIndex, ChipMemory* memoryMap)
    : ChipPIO8255(true), model(modelIndex), memory(memoryMap)
{
    SetReadClosure(kPortB, MakeCallback<&SystemPIO::OnReadPortB>(this));
    if (IsMato())
        SetReadClosure(kPortC, MakeCallback<&SystemPIO::OnReadPortCMato>(this));
    SetWriteClosure(kPortCLower, MakeCallback<&SystemPIO::OnWritePortCLower>(this));
    SetWriteClosure(kPortCUpper, MakeCallback<&SystemPIO::OnWritePortCUpper>(this));
}

SystemPIO::~SystemPIO() = default;

void SystemPIO::WritePort(uint8_t port, uint8_t value, int clock)
{
    // Remembered because the port C write callbacks get no clock; they time the speaker change at
    // this write.
    lastClock = clock;
    // The first write to the system port ends the reset map; the Consul 2717 ends it on a read.
    if (model != kModelConsul && memory)
        memory->EndReset();
    // Masking with 8Fh ignores bits 4 to 6, so F6h decodes as 86h, register 2 (port C). 88h masks
    // to itself and falls outside the range.
    int reg = port & 0x8F;
    if (reg >= 0x84 && reg <= 0x87)
        Write(reg - 0x84, value);
}

uint8_t SystemPIO::ReadPort(uint8_t port, int clock)
{
    if (model == kModelConsul && memory)
        memory->EndReset();
    int reg = port & 0x8F;
    if (reg >= 0x84 && reg <= 0x87)
        return Read(reg - 0x84);
    // Undecoded addresses read as FFh.
    return 0xFF;
}

void SystemPIO::Reset()
{
    lastClock = 0;
    ChipPIO8255::Reset(false);
}

uint8_t SystemPIO::KeyColumn(int column) const
{
    // An out-of-range column reads as no key pressed instead of indexing past the array.
    if (column < 0 || column >= kColumns)
        return 0;
    return keyMatrix[column].load(std::memory_order_relaxed);
}

void SystemPIO::SetLight(uint32_t bit, bool on)
{
    // Atomic read-modify-write so the GUI can read StatusLights while the emulation thread changes
    // single bits.
    if (on)
        statusLights.fetch_or(bit, std::memory_order_relaxed);
    else
        statusLights.fetch_and(~bit, std::memory_order_relaxed);
}

// ---- Ports ----

void SystemPIO::OnReadPortB()
{
    if (!IsMato()) {
        // Only the low four bits of port A pick the column, so F5h selects column 5.
        int column = GetOutput(kPortA) & 0x0F;
        uint8_t rows = KeyColumn(column);
        uint8_t mod = Modifiers();
        // Rows, Shift and Stop are active low; bit 7 reads low.
        SetInput(kPortB, uint8_t((~rows & 0x1F) | (~mod & 0x60)));
        return;
    }
    // Port A selects every column whose bit is 0; Enter shows in every selection.
    uint8_t select = GetOutput(kPortA);
    // Starting from the Enter column means bit 7 shows Enter even when port A selects no column
    // (7Fh).
    uint8_t pressed = KeyColumn(kMatoEnterColumn);
    // Port A bit 7 is ignored, and several selected columns OR their keys: '1' and 'W' with select
    // 7Ch give FCh.
    for (int column = 0; column < 7; ++column)
        if ((select & (1 << column)) == 0)
            pressed |= KeyColumn(column);
    // All eight bits are active low, so bit 7 low means Enter.
    SetInput(kPortB, uint8_t(~pressed));
}

void SystemPIO::OnReadPortCMato()
{
    // Esc, Shift and Ctrl on bits 4 to 6, active low; bit 0 high.
    SetInput(kPortC, uint8_t((~Modifiers() & 0x70) | 0x01));
}

bool SystemPIO::ToneLevel(uint8_t pins) const
{
    // Bit 2 holds the speaker high, and bits 1 and 0 gate the 4 kHz and 1 kHz waves. The results
    // are ORed, so pins 03h give high whenever either wave is high.
    return (pins & 0x04) || ((pins & 0x02) && phase4k) || ((pins & 0x01) && phase1k);
}

void SystemPIO::OnWritePortCLower()
{
    uint8_t pins = GetOutput(kPortC);
    bool level;
    if (!IsMato()) {
        level = ToneLevel(pins);
        // Timed at lastClock, the clock of the WritePort that led to this callback.
        sound(0, level, lastClock);
        SetLight(kLightSpeaker, level);
        SetLight(kLightPortC3, pins & 0x08);
        return;
    }
    // The Mato has no tone generator: bit 1 or bit 2 drives the level directly, and bit 0 has no
    // effect.
    level = (pins & 0x06) != 0;
    sound(0, level, lastClock);
    SetLight(kLightSpeaker, level);
    // Bit 3 switches the map only when the map reports it can; the ROM-off light follows only
    // then.
    if (memory && memory->AllRamSwitchable()) {
        memory->SetAllRam(pins & 0x08);
        SetLight(kLightRomOff, pins & 0x08);
    }
}

void SystemPIO::OnWritePortCUpper()
{
    uint8_t pins = GetOutput(kPortC);
    // Without a map, nothing is switched and the ROM-off light stays unchanged.
    if (!memory)
        return;
    switch (model) {
    case kModelConsul:
        // Adding 1 sets the pending-request bit 0 beside the mode in bit 5: pins 60h give 21h, and
        // pins 80h give 01h.
        videoModeRequest.store((pins & 0x20) + 1u, std::memory_order_relaxed);
        memory->SetAllRam(pins & 0x40);
        memory->SetRemap(pins & 0x80);
        break;
    case kModelPmd853:
        // Bit 5 resets the map and skips the bit 4 update for this write.
        if (pins & 0x20) {
            memory->Reset();
            break;
        }
        // Bit 4 is active low: clear means all RAM.
        memory->SetAllRam(!(pins & 0x10));
        break;
    case kModelPmd852A:
        memory->SetAllRam(!(pins & 0x10));
        break;
    default:
        break;
    }
    // The light reads back the map's own state, so models in the default branch also report it.
    SetLight(kLightRomOff, memory->AllRam());
}

int SystemPIO::Clock(int clock, int cycles)
{
    // Cycles accumulate across calls, and anything over one step carries to the next call.
    toneCycles += cycles;
    if (toneCycles < kToneStepCycles)
        return kToneStepCycles - 1 - toneCycles;
    // One step per call: the 4 kHz phase turns every step, the 1 kHz every fourth.
    toneCycles -= kToneStepCycles;
    phase4k = !phase4k;
    ++toneSteps;
    if (toneSteps % 4 == 0)
        phase1k = !phase1k;
    bool level = ToneLevel(GetOutput(kPortC));
    // The change is dated where the step fell due. Clock(300, 100) after 200 cycles leaves 44
    // over, so the event lands at 300 - 44 = 256.
    sound(0, level, clock - toneCycles);
    SetLight(kLightSpeaker, level);
    // Returns 0 while more than a step remains (644 - 256 = 388), so the caller comes back at once
    // for the next step.
    return std::max(kToneStepCycles - 1 - toneCycles, 0);
}

// ---- Host keyboard ----

void SystemPIO::StoreMatrix(const uint8_t* matrix, uint8_t mod)
{
    for (int i = 0; i < kColumns; ++i)
        keyMatrix[i].store(matrix[i], std::memory_order_relaxed);
    modifier.store(mod, std::memory_order_relaxed);
}

void SystemPIO::ReleaseAllKeys()
{
    // Storing all-zero columns and modifiers is also how a held typed key is released.
    uint8_t none[kColumns] = {};
    StoreMatrix(none, 0);
}

void SystemPIO::PressEnter(uint8_t* matrix, bool down) const
{
    // With down false, both end-of-line bits are cleared whatever enterEol is.
    bool left = down && (enterEol == kEolLeft || enterEol == kEolBoth);
    bool right = down && (enterEol == kEolRight || enterEol == kEolBoth);
    matrix[kEolLeftColumn] = left ? (matrix[kEolLeftColumn] | kEolBit) : (matrix[kEolLeftColumn] & ~kEolBit);
    matrix[kEolRightColumn] = right ? (matrix[kEolRightColumn] | kEolBit) : (matrix[kEolRightColumn] & ~kEolBit);
}

void SystemPIO::ScanKeyboard(const HostKeyState& hostKeys)
{
    // While typing returns true, the host keys are not read at all.
    if (TypePendingText())
        return;
    // Alt held or the application inactive releases everything, modifiers included.
    if (inactive || hostKeys.IsDown(kVkMenu)) {
        ReleaseAllKeys();
        return;
    }
    // A copy, so the Y/Z swap leaves the caller's state untouched.
    HostKeyState keys = hostKeys;
    if (changeZy) {
        bool y = keys.IsDown('Y');
        keys.Set('Y', keys.IsDown('Z'));
        keys.Set('Z', y);
    }
    uint8_t matrix[kColumns];
    // Starts from the stored columns, so bits that no table row names keep their stored value
    // instead of being cleared.
    for (int i = 0; i < kColumns; ++i)
        matrix[i] = KeyColumn(i);
    uint8_t mod = Modifiers();
    if (IsMato())
        ScanMatoLayout(keys, matrix, mod);
    else
        ScanPmdLayout(keys, matrix, mod);
    StoreMatrix(matrix, mod);
}

void SystemPIO::ScanPmdLayout(const HostKeyState& keys, uint8_t* matrix, uint8_t& mod) const
{
    // Every mapped bit is set or cleared from its own key, so a released key clears only its own
    // bit.
    for (const KeyMatrixRow* row = KeyMatrixMap; row->key != 0; ++row) {
        if (keys.IsDown(row->key))
            matrix[row->column] |= row->mask;
        else
            matrix[row->column] &= ~row->mask;
    }
    // The Backspace, Enter and numpad bits are ORed after the map loop. Done before it, the loop
    // would clear them again while the mapped key is up.
    if (keys.IsDown(kVkBack)) {
        // With bsDel, Backspace presses column 13 bit 1; otherwise it presses column 12 bit 2.
        // Neither happens while Delete or Left, respectively, is held.
        if (bsDel && !keys.IsDown(kVkDelete))
            matrix[13] |= 0x02;
        else if (!bsDel && !keys.IsDown(kVkLeft))
            matrix[12] |= 0x04;
    }
    PressEnter(matrix, keys.IsDown(kVkReturn));
    mod = 0;
    if (keys.IsDown(kVkShift))
        mod |= kModShift;
    if (keys.IsDown(kVkEscape) || keys.IsDown(kVkControl))
        mod |= kModStop;
    if (useNumpad) {
        for (const KeyMatrixRow* row = NumpadKeyMap; row->key != 0; ++row) {
            if (!keys.IsDown(row->key))
                continue;
            // Only the five row bits reach the column, and mask bit 5 adds Shift. Num + presses
            // column 9 bit 3 with Shift, reading 57h.
            matrix[row->column] |= row->mask & 0x1F;
            if (row->mask & 0x20)
                mod |= kModShift;
        }
    }
}

void SystemPIO::ScanMatoLayout(const HostKeyState& keys, uint8_t* matrix, uint8_t& mod) const
{
    for (const KeyMatrixRow* row = MatoKeyMap; row->key != 0; ++row) {
        if (keys.IsDown(row->key))
            matrix[row->column] |= row->mask;
        else
            matrix[row->column] &= ~row->mask;
    }
    // Backspace as Delete presses what the Delete key of the extra map presses: column 3
    // bit 5 with Ctrl (that bit alone is the N key).
    bool backspaceAsDelete = false;
    if (keys.IsDown(kVkBack)) {
        if (bsDel && !keys.IsDown(kVkDelete)) {
            matrix[3] |= 0x20;
            backspaceAsDelete = true;
        } else if (!bsDel && !keys.IsDown(kVkLeft)) {
            matrix[6] |= 0x10;
        }
    }
    if (keys.IsDown(kVkReturn))
        matrix[kMatoEnterColumn] |= kMatoEnterBit;
    else
        matrix[kMatoEnterColumn] &= ~kMatoEnterBit;
    mod = 0;
    if (keys.IsDown(kVkEscape))
        mod |= kModEsc;
    if (keys.IsDown(kVkShift))
        mod |= kModShift;
    if (keys.IsDown(kVkControl) || backspaceAsDelete)
        mod |= kModCtrl;
    if (!matoCtrl)
        return;
    // Shift decides which list is scanned, from row 0 or row 36; each list stops at its key-0 row.
    bool shifted = keys.IsDown(kVkShift);
    int position = shifted ? kMatoExtraShiftedStart : 0;
    for (; MatoExtraKeyMap[position].key != 0; ++position) {
        const KeyMatrixRow& row = MatoExtraKeyMap[position];
        if (!keys.IsDown(row.key))
            continue;
        // Mask bit 7 is a flag, so only bits 0 to 6 reach the column.
        matrix[row.column] |= row.mask & 0x7F;
        if (position >= kMatoExtraCtrlStart)
            mod |= kModCtrl;
        if (row.mask & 0x80)
            mod |= kModShift;
        // Clearing comes after setting, so a shifted-list row drops Shift even while the host
        // Shift key is held: Shift+Insert reads Ctrl without Shift.
        if (position >= kMatoExtraShiftedStart)
            mod &= ~kModShift;
    }
}

// ---- Typing ----

void SystemPIO::SetPendingText(std::u16string text)
{
    // The machine knows one line end, the Enter key: CR LF and a lone LF type it once.
    std::u16string typed;
    typed.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // Example: u"A\r\nB" becomes u"A\rB", while a lone CR is kept as it is.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        else if (c == u'\n')
            c = u'\r';
        typed.push_back(c);
    }
    pendingText = std::move(typed);
}

int SystemPIO::TypedKey(char16_t c, bool& shift) const
{
    // Returns the virtual-key code whose KeyMatrixMap row is pressed, or 0 when the character has
    // no key; shift says whether Shift goes with it.
    shift = false;
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
        int key = c;
        // Lower-case letters take Shift and upper-case ones do not, so 'z' types Z with Shift.
        if (c >= u'a' && c <= u'z') {
            key = c - u'a' + u'A';
            shift = true;
        }
        // The same swap ScanKeyboard applies to host keys.
        if (changeZy && key == 'Y')
            key = 'Z';
        else if (changeZy && key == 'Z')
            key = 'Y';
        return key;
    }
    // These characters equal their virtual-key codes (0Dh, 09h, 20h).
    if (c == u'\r' || c == u'\t' || c == u' ')
        return c;
    if (c >= u'!' && c <= u')') {
        shift = true;
        // '!' to ')' are Shift plus the digit 10h above: '!' (21h) gives '1' (31h), and ')' (29h)
        // gives '9'.
        return c + 0x10;
    }
    struct Symbol {
        char16_t c;
        uint8_t key;
        bool shift;
    };
    // The key codes are the kVkOem values of HostKeyState.h; BDh, for example, is kVkOemMinus. '-'
    // is Shift+0, not the minus key.
    static constexpr Symbol kSymbols[] = {
        {u'-', '0', true}, {u'_', 0xBD, false}, {u'=', 0xBD, true},
        {u',', 0xBC, false}, {u'<', 0xBC, true}, {u'.', 0xBE, false}, {u'>', 0xBE, true},
        {u';', 0xBA, false}, {u'+', 0xBA, true}, {u'/', 0xBF, false}, {u'?', 0xBF, true},
        {u'@', 0xDB, false}, {u'`', 0xDB, true}, {u'\\', 0xDD, false}, {u'^', 0xDD, true},
        {u':', 0xDE, false}, {u'*', 0xDE, true},
    };
    for (const Symbol& s : kSymbols) {
        if (s.c == c) {
            shift = s.shift;
            return s.key;
        }
    }
    // On the Consul the square brackets take Shift and the braces do not. [ and { share DCh, and ]
    // and } share BBh.
    if (model == kModelConsul) {
        switch (c) {
        case u'[': shift = true; return 0xDC;
        case u'{': return 0xDC;
        case u']': shift = true; return 0xBB;
        case u'}': return 0xBB;
        default: return 0;
        }
    }
    // Which bracket of a pair takes Shift differs between the models' keyboards.
    bool shiftOpening = model == 1 || model == kModelPmd852A || model == 6;
    switch (c) {
    case u'[': shift = shiftOpening; return 0xBB;
    case u']': shift = !shiftOpening; return 0xBB;
    case u'{': shift = shiftOpening; return 0xDC;
    case u'}': shift = !shiftOpening; return 0xDC;
    default: return 0;
    }
}

bool SystemPIO::TypePendingText()
{
    // The Mato never types: the text stays pending and host keys are scanned instead.
    if (IsMato())
        return false;
    // Example "aA": the first scan presses A with Shift, and the next two count the hold down. The
    // fourth releases it and presses A without Shift in the same scan.
    if (holdCountdown > 0) {
        if (--holdCountdown > 0)
            return true;
        ReleaseAllKeys();
    }
    // The gap counts down only after the hold has ended. Clearing lastTyped at its end lets the
    // next character equal the previous one without a further gap.
    if (gapCountdown > 0) {
        if (--gapCountdown > 0)
            return true;
        lastTyped = 0;
    }
    if (pendingText.empty())
        return false;
    char16_t c = pendingText.front();
    // Example "AA": A is held for three scans, and the fourth releases it and meets A again. Two
    // scans then show nothing, and the second A is pressed on the sixth.
    if (c == lastTyped) {
        // The same key twice in a row must be seen released in between.
        gapCountdown = kRepeatGapScans;
        lastTyped = 0;
        return true;
    }
    lastTyped = c;
    pendingText.erase(0, 1);
    // Control and non-ASCII characters are consumed one per scan and press nothing.
    if ((c < 0x20 || c > 0x7E) && c != u'\r' && c != u'\t')
        return true;

    bool shift = false;
    int key = TypedKey(c, shift);
    uint8_t matrix[kColumns];
    for (int i = 0; i < kColumns; ++i)
        matrix[i] = KeyColumn(i);
    uint8_t mod = Modifiers();
    if (shift)
        mod |= kModShift;
    // A line end holds Enter for three scans, then keeps the keyboard for 49 more, so consecutive
    // Enters come 52 scans apart.
    if (key == kVkReturn) {
        PressEnter(matrix, true);
        holdCountdown = kHoldScans;
        gapCountdown = kLineEndGapScans;
    } else if (const KeyMatrixRow* row = key ? FindRow(KeyMatrixMap, key) : nullptr) {
        matrix[row->column] |= row->mask;
        holdCountdown = kHoldScans;
        gapCountdown = 0;
    } else {
        return true;
    }
    // Built on the stored columns and modifiers, which are all released when a hold has just
    // ended.
    StoreMatrix(matrix, mod);
    return true;
}
