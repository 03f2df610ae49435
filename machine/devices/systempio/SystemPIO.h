#pragma once
// The system 8255 of every model. Port A selects keyboard columns, port B returns the keys
// pressed in them, port C lower half drives the speaker tones and a status light, and port C
// upper half switches the memory map on the models that have such switches. It also turns the
// host key state into the emulated key matrix, types pasted text key by key, and reports the
// speaker level as sound source 0.
//
// Threads: ScanKeyboard, TypePendingText and the keyboard options belong to the GUI thread; the
// ports and the clock listener to the emulation thread. The key matrix and the modifier byte
// are written by the one and read by the other without a lock: the machine may see a scan half
// applied, for at most one scan.

#include <atomic>
#include <cstdint>
#include <string>

#include "BoundCallback.h"
#include "ChipMemory.h"
#include "ChipPIO8255.h"
#include "HostKeyState.h"
#include "PeripheralDevice.h"

class SystemPIO : public PeripheralDevice, public ChipPIO8255 {
public:
    // (source, level, clock-cycle time of the change within the current tick)
    using SoundCallback = BoundCallback<void(int source, bool level, int clock)>;

    // Model indexes that change the wiring.
    static constexpr int kModelPmd852A = 2;
    static constexpr int kModelPmd853 = 3;
    static constexpr int kModelMato = 4;
    static constexpr int kModelConsul = 7;

    // Status-light bits
    static constexpr uint32_t kLightSpeaker = 0x01;
    static constexpr uint32_t kLightPortC3 = 0x02;
    static constexpr uint32_t kLightRomOff = 0x04;

    // Modifier bits: Shift and Stop on the PMD 85 layout; Esc, Shift and Ctrl on the Mato.
    static constexpr uint8_t kModEsc = 0x10;
    static constexpr uint8_t kModShift = 0x20;
    static constexpr uint8_t kModStop = 0x40;
    static constexpr uint8_t kModCtrl = 0x40;

    enum EnterEol { kEolLeft = 0, kEolRight = 1, kEolBoth = 2 };

    // memory: the map whose flags port C upper half switches; not owned, may be none.
    SystemPIO(int model, ChipMemory* memory);
    ~SystemPIO() override;

    // Bus device at base 84h, mask 8Ch: 84h-87h are registers 0-3.
    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override;
    void Reset() override;
    int GetType() const override { return kDeviceSystemPio; }

    void SetSoundCallback(SoundCallback cb) { sound = cb; }
    // Clock listener: the 1 kHz and 4 kHz tone generator. The Mato has no tones and is not
    // given one. Returns the cycles that may pass before the next tone step.
    int Clock(int clock, int cycles);

    // Reads the host key state into the matrix (every 50 ms on the GUI thread).
    void ScanKeyboard(const HostKeyState& keys);
    // Types the next step of the pending text; true while typing holds the keyboard.
    bool TypePendingText();

    // Keyboard options from the settings.
    void SetChangeZy(bool on) { changeZy = on; }
    void SetUseNumpad(bool on) { useNumpad = on; }
    void SetMatoCtrl(bool on) { matoCtrl = on; }
    void SetBsDel(bool on) { bsDel = on; }
    void SetEnterEol(int mode) { enterEol = (mode >= kEolLeft && mode <= kEolBoth) ? mode : kEolRight; }
    // Set while the application is not the active one: every key reads as released.
    void SetInactive(bool on) { inactive = on; }

    // Text to type. A CR LF pair and a lone LF each become one line end.
    void SetPendingText(std::u16string text);
    const std::u16string& PendingText() const { return pendingText; }

    // Bit 0 speaker level, bit 1 port C bit 3, bit 2 ROM off.
    uint32_t StatusLights() const { return statusLights.load(std::memory_order_relaxed); }
    // Consul 2717: bit 0 a pending request, bit 5 the requested video mode. The machine
    // assembly and the refresh tick read and write it.
    uint32_t VideoModeRequest() const { return videoModeRequest.load(std::memory_order_relaxed); }
    void SetVideoModeRequest(uint32_t word) { videoModeRequest.store(word, std::memory_order_relaxed); }

    // The emulated keyboard as the machine reads it; a set bit is a pressed key.
    uint8_t KeyColumn(int column) const;
    uint8_t Modifiers() const { return modifier.load(std::memory_order_relaxed); }

private:
    bool IsMato() const { return model == kModelMato; }
    void OnReadPortB();
    void OnReadPortCMato();
    void OnWritePortCLower();
    void OnWritePortCUpper();
    bool ToneLevel(uint8_t pins) const;
    void SetLight(uint32_t bit, bool on);

    void ScanPmdLayout(const HostKeyState& keys, uint8_t* matrix, uint8_t& mod) const;
    void ScanMatoLayout(const HostKeyState& keys, uint8_t* matrix, uint8_t& mod) const;
    void PressEnter(uint8_t* matrix, bool down) const;
    void StoreMatrix(const uint8_t* matrix, uint8_t mod);
    void ReleaseAllKeys();
    int TypedKey(char16_t c, bool& shift) const;

    const int model;
    ChipMemory* const memory;
    SoundCallback sound;

    static constexpr int kToneStepCycles = 256;   // a 4 kHz half period at 2.048 MHz
    int lastClock = 0;
    int toneSteps = 0;
    int toneCycles = 0;
    bool phase1k = false;
    bool phase4k = false;
    std::atomic<uint32_t> statusLights{0};
    std::atomic<uint32_t> videoModeRequest{0};

    std::atomic<uint8_t> keyMatrix[16] = {};
    std::atomic<uint8_t> modifier{0};

    bool changeZy = false;
    bool useNumpad = false;
    bool matoCtrl = false;
    bool bsDel = false;
    int enterEol = kEolRight;
    bool inactive = false;

    std::u16string pendingText;
    char16_t lastTyped = 0;
    int holdCountdown = 0;
    int gapCountdown = 0;
};
