#pragma once
// The find window ("Vyhľadávanie") over FindPattern (find_pattern.h): the pattern's eight bytes
// typed as numbers or as text, a check box per byte and an optional mask. Its button hides it
// and has the debugger search from the lower list's base; F3 in the debugger goes on from the
// last find. Created once with the debugger and kept with its pattern while hidden; each
// showing of the debugger writes the fields again in its radix.

#include <QWidget>

#include <array>
#include <functional>

#include "debugger_companion.h"
#include "find_pattern.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFormDbgFind : public QWidget, public DebuggerCompanion {
    Q_OBJECT
public:
    // find: the debugger's search from the start; beep: its refusal sound.
    TFormDbgFind(std::function<void()> find, std::function<void()> beep, QWidget* parent = nullptr);

    const FindPattern& Pattern() const { return pattern_; }
    // Clears the value and mask fields, gives them the radix's mask and shows the pattern again.
    void SetRadix(bool decimal);

    // DebuggerCompanion
    QWidget* CompanionWindow() override { return this; }
    void DebuggerShown(Debugger& debugger) override;

    // ---- Handlers ----
    void CheckValClick(int i);
    void RadioValuesClick();
    void CheckMaskClick();
    void MeEditValuesChange();
    void MeEditMaskChange();
    void MeEditAsciiChange();
    void BtnFindClick();

    std::array<QCheckBox*, FindPattern::kSize> CheckVal{};
    QRadioButton* RadioValues;
    QLineEdit* MeEditValues;
    QRadioButton* RadioAscii;
    QLineEdit* MeEditAscii;
    QCheckBox* CheckMask;
    QLineEdit* MeEditMask;
    QPushButton* BtnFind;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The edit's eight bytes; false, with the refusal sound, when they are not eight or one is
    // above 255 (the caret then marks the digit to mend).
    bool ParseBytes(QLineEdit* edit, std::array<uint8_t, FindPattern::kSize>& bytes);
    void ShowPattern();
    void ShowChecks();
    // The edit takes the focus with the character at column selected.
    void FocusAt(QLineEdit* edit, int column);

    FindPattern pattern_;
    std::function<void()> find_, beep_;
    bool decimal_ = false;
    bool updating_ = false;
};
