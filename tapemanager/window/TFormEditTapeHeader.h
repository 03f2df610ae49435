#pragma once
// Tarnwick's tape header dialog: a block's file number, type, name and start address, with
// the length shown but never edited. A thin layer over TapeHeaderForm, which holds the values,
// the radix switch and the checks; the texts are built in. Created once with the window and
// shared by the commands that add a file and edit a header, so each caller sets every field.

#include <cstdint>
#include <functional>

#include <QDialog>

#include "tape_header_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormEditTapeHeader : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditTapeHeader(QWidget* parent = nullptr);

    // Keeps both values and shows them in the current radix.
    void SetValues(int start, int length);
    // Up to date once the dialog closed with OK.
    void GetValues(uint16_t& start, uint16_t& length) const { form_.GetValues(start, length); }

    // Shows the dialog modally through the runner (exec() unless a test installed its own);
    // the dialog's result.
    int Run();
    using Runner = std::function<int(TFormEditTapeHeader& dialog)>;
    static Runner SetRunner(Runner runner);

    // The Qt input mask of the value fields in a radix.
    static QString ValueMask(bool hex);

    // ---- Handlers ----
    // bySender: a click of the box (the texts were still in the other radix), or the show.
    void CheckHexClick(bool bySender);
    void FormCloseQuery();             // OK closes only when the three checks pass

    QLineEdit* MeNumber;
    QLineEdit* EditType;
    QLineEdit* EditName;
    QLineEdit* MeStart;
    QLineEdit* MeLength;
    QCheckBox* CheckHex;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowValues();

    TapeHeaderForm form_;
};
