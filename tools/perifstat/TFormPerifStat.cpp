/*
 * Builds the peripheral-state tool window and refreshes it from three chips. The constructor lays
 * out three group boxes of fixed-pitch labels and keeps each label whose text or visibility
 * changes in a member. SetChips stores the chip pointers; DebuggerStopped records the debugger and
 * refreshes. RefreshPeripheralState copies each present chip's state record into a local buffer,
 * inside the debugger's WithMachine when a debugger is known, and then the Show methods decode the
 * records and set texts and visibility. A null chip is neither read nor shown, so its labels keep
 * their earlier texts.
 */
#include "TFormPerifStat.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ChipPIO8255.h"
#include "ChipPIT8253.h"
#include "ChipUSART8251.h"
#include "common/ui/form_translation.h"
#include "debugger.h"
#include "perif_state.h"

// Cleared by the destructor only when it points at the window being destroyed.
TFormPerifStat* FormPerifStat = nullptr;

namespace {

// Names each label so it can be found by object name; the caption is read as UTF-8.
QLabel* Label(QWidget* parent, const QString& name, const char* caption)
{
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(name);
    // Plain text, so decoded state strings are never taken as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    // The window keeps its size whichever lines a chip's state shows.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    return label;
}

// For names given as Latin-1 C strings.
QLabel* Label(QWidget* parent, const char* name, const char* caption)
{
    return Label(parent, QString::fromLatin1(name), caption);
}

// fromStdString reads the decoded text as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Qt::Tool makes it a small tool window beside its parent rather than a child widget.
TFormPerifStat::TFormPerifStat(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FormPerifStat"));
    setWindowTitle(QString::fromUtf8("Stav periférnych obvodov"));
    // A fixed-pitch font keeps hex values and flag columns aligned as their texts change.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* pit = new QGroupBox(QStringLiteral("PIT 8253"), this);
    pit->setObjectName(QStringLiteral("GbPIT8253"));
    auto* pitGrid = new QGridLayout(pit);
    // One grid row per counter c, with caption and value pairs in columns 0..8; for c = 1 the
    // value labels are LblC1Mv, LblC1Cv, LblC1Pv and LblC1Xv. The starting captions of value
    // labels hold until the first refresh with a timer present.
    for (int c = 0; c < 3; ++c) {
        const QString n = QStringLiteral("LblC%1").arg(c);
        const QByteArray name = QStringLiteral("CTC%1").arg(c).toLatin1();
        pitGrid->addWidget(Label(pit, n, name.constData()), c, 0);
        pitGrid->addWidget(Label(pit, n + QLatin1Char('M'), "Mode:"), c, 1);
        pitGrid->addWidget(LblCMv[c] = Label(pit, n + QStringLiteral("Mv"), "3 / BIN / BOTH"), c, 2);
        pitGrid->addWidget(Label(pit, n + QLatin1Char('C'), "Count:"), c, 3);
        pitGrid->addWidget(LblCCv[c] = Label(pit, n + QStringLiteral("Cv"), "#FFFF"), c, 4);
        pitGrid->addWidget(Label(pit, n + QLatin1Char('P'), "Preset:"), c, 5);
        pitGrid->addWidget(LblCPv[c] = Label(pit, n + QStringLiteral("Pv"), "#FFFF"), c, 6);
        pitGrid->addWidget(Label(pit, n + QLatin1Char('X'), "G/C/O:"), c, 7);
        pitGrid->addWidget(LblCXv[c] = Label(pit, n + QStringLiteral("Xv"), "1 / 0 / 1"), c, 8);
    }

    auto* usart = new QGroupBox(QStringLiteral("USART 8251"), this);
    usart->setObjectName(QStringLiteral("GbUSART8251"));
    auto* usartGrid = new QGridLayout(usart);
    usartGrid->addWidget(Label(usart, "LblUsartMode", "Mode"), 0, 0);
    usartGrid->addWidget(LblUsartModeVal = Label(usart, "LblUsartModeVal", "Asynchronous"), 0, 1);
    usartGrid->addWidget(Label(usart, "LblUsartFmt", "Format:"), 1, 0);
    usartGrid->addWidget(LblUsartFmtVal = Label(usart, "LblUsartFmtVal", "8N1"), 1, 1);
    usartGrid->addWidget(LblUsartFactor = Label(usart, "LblUsartFactor", "Factor:"), 2, 0);
    usartGrid->addWidget(LblUsartFactorVal = Label(usart, "LblUsartFactorVal", "16"), 2, 1);
    usartGrid->addWidget(LblUsartSync = Label(usart, "LblUsartSync", "Sync:"), 3, 0);
    usartGrid->addWidget(LblUsartSyncVal = Label(usart, "LblUsartSyncVal", "Internal"), 3, 1);
    usartGrid->addWidget(LblUsartSyncChars = Label(usart, "LblUsartSyncChars", "Sync Chars:"), 4, 0);
    usartGrid->addWidget(LblUsartSyncCharsVal = Label(usart, "LblUsartSyncCharsVal", "#16 #16"), 4, 1);
    // Spans one row and two columns, so the flag text sits under both the caption and value
    // columns.
    usartGrid->addWidget(LblUsartDtrDsr = Label(usart, "LblUsartDtrDsr", "/DTR=1  /DSR=1"), 5, 0, 1, 2);
    usartGrid->addWidget(LblUsartSynBrk = Label(usart, "LblUsartSynBrk", "BRK=0"), 6, 0, 1, 2);
    usartGrid->addWidget(Label(usart, "LblUsartRx", "Receiver"), 0, 2);
    usartGrid->addWidget(LblUsartRxEnaDis = Label(usart, "LblUsartRxEnaDis", "Enabled"), 0, 3);
    usartGrid->addWidget(LblUsartRxChar = Label(usart, "LblUsartRxChar", "RxChar:"), 1, 2);
    usartGrid->addWidget(LblUsartRxCharVal = Label(usart, "LblUsartRxCharVal", "#00"), 1, 3);
    usartGrid->addWidget(LblUsartRxShift = Label(usart, "LblUsartRxShift", "RxShift:"), 2, 2);
    usartGrid->addWidget(LblUsartRxShiftVal = Label(usart, "LblUsartRxShiftVal", "#00/-"), 2, 3);
    usartGrid->addWidget(LblUsartRxRdy = Label(usart, "LblUsartRxRdy", "RxR=0"), 3, 2, 1, 2);
    usartGrid->addWidget(LblUsartRxErr = Label(usart, "LblUsartRxErr", "PE=0   OE=0   FE=0"), 4, 2, 1, 2);
    usartGrid->addWidget(Label(usart, "LblUsartTx", "Transmitter"), 0, 4);
    usartGrid->addWidget(LblUsartTxEnaDis = Label(usart, "LblUsartTxEnaDis", "Enabled"), 0, 5);
    usartGrid->addWidget(LblUsartTxChar = Label(usart, "LblUsartTxChar", "TxChar:"), 1, 4);
    usartGrid->addWidget(LblUsartTxCharVal = Label(usart, "LblUsartTxCharVal", "#00"), 1, 5);
    usartGrid->addWidget(LblUsartTxShift = Label(usart, "LblUsartTxShift", "TxShift:"), 2, 4);
    usartGrid->addWidget(LblUsartTxShiftVal = Label(usart, "LblUsartTxShiftVal", "#00/-"), 2, 5);
    usartGrid->addWidget(LblUsartTxRdy = Label(usart, "LblUsartTxRdy", "TxR=1   TxE=1"), 3, 4, 1, 2);
    usartGrid->addWidget(LblUsartRtsCts = Label(usart, "LblUsartRtsCts", "/RTS=1  /CTS=0"), 4, 4, 1, 2);

    auto* pio = new QGroupBox(QStringLiteral("PIO 8255 (GPIO)"), this);
    pio->setObjectName(QStringLiteral("GbPIO8255"));
    auto* pioGrid = new QGridLayout(pio);
    pioGrid->addWidget(Label(pio, "LblPA", "Port A"), 0, 1, 1, 2);
    pioGrid->addWidget(Label(pio, "LblPB", "Port B"), 0, 3, 1, 2);
    pioGrid->addWidget(Label(pio, "LblPC", "Port CH | CL"), 0, 5, 1, 2);
    pioGrid->addWidget(Label(pio, "LblPAm", "Mode:"), 1, 1);
    pioGrid->addWidget(LblPAmv = Label(pio, "LblPAmv", "0 - IN"), 1, 2);
    pioGrid->addWidget(Label(pio, "LblPAv", "Value:"), 2, 1);
    pioGrid->addWidget(LblPAvv = Label(pio, "LblPAvv", "#FF"), 2, 2);
    pioGrid->addWidget(LblPAStb = Label(pio, "LblPAStb", "/STB=1  IBF=0  INTR=0"), 3, 1, 1, 2);
    pioGrid->addWidget(LblPAAck = Label(pio, "LblPAAck", "/ACK=1  /OBF=1  INTR=0"), 4, 1, 1, 2);
    pioGrid->addWidget(LblPAInteI = Label(pio, "LblPAInteI", "INTE-AI=0"), 5, 1, 1, 2);
    pioGrid->addWidget(LblPAInteO = Label(pio, "LblPAInteO", "INTE-AO=0"), 6, 1, 1, 2);
    pioGrid->addWidget(Label(pio, "LblPBm", "Mode:"), 1, 3);
    pioGrid->addWidget(LblPBmv = Label(pio, "LblPBmv", "0 - IN"), 1, 4);
    pioGrid->addWidget(Label(pio, "LblPBv", "Value:"), 2, 3);
    pioGrid->addWidget(LblPBvv = Label(pio, "LblPBvv", "#FF"), 2, 4);
    pioGrid->addWidget(LblPBStb = Label(pio, "LblPBStb", "/STB=1  IBF=0  INTR=0"), 3, 3, 1, 2);
    pioGrid->addWidget(LblPBAck = Label(pio, "LblPBAck", "/ACK=1  /OBF=1  INTR=0"), 4, 3, 1, 2);
    pioGrid->addWidget(LblPBInte = Label(pio, "LblPBInte", "INTE-B=0"), 5, 3, 1, 2);
    pioGrid->addWidget(Label(pio, "LblPCm", "Mode:"), 1, 5);
    pioGrid->addWidget(LblPCmv = Label(pio, "LblPCmv", "IN | IN"), 1, 6);
    pioGrid->addWidget(Label(pio, "LblPCv", "Value:"), 2, 5);
    pioGrid->addWidget(LblPCvv = Label(pio, "LblPCvv", "#F | #F"), 2, 6);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pit);
    layout->addWidget(usart);
    layout->addWidget(pio);
    // A fixed size, together with labels that keep their size when hidden, stops the window
    // resizing as lines show and hide.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Called last, so every child label created above already exists.
    TranslateWindow(this);
}

TFormPerifStat::~TFormPerifStat()
{
    if (FormPerifStat == this)
        FormPerifStat = nullptr;
}

void TFormPerifStat::SetChips(ChipPIT8253* timer, ChipUSART8251* tape, ChipPIO8255* gpio)
{
    // Any pointer may be null; a null chip is skipped by RefreshPeripheralState.
    timer_ = timer;
    tape_ = tape;
    gpio_ = gpio;
}

void TFormPerifStat::DebuggerStopped(Debugger& debugger)
{
    // Kept so later refreshes read the chips under this debugger's machine lock.
    debugger_ = &debugger;
    RefreshPeripheralState();
}

void TFormPerifStat::RefreshPeripheralState()
{
    // Zeroed buffers sized by each chip's kExtendedStateSize. The Show methods take arrays of
    // exactly 18, 12 and 10 bytes, so these calls compile only while the constants keep those
    // values.
    uint8_t pit[ChipPIT8253::kExtendedStateSize] = {};
    uint8_t usart[ChipUSART8251::kExtendedStateSize] = {};
    uint8_t pio[ChipPIO8255::kExtendedStateSize] = {};
    // Each view works on a copy of its chip's record, taken under the machine lock.
    auto take = [&] {
        if (timer_)
            timer_->SaveState(pit, ChipPIT8253::kExtendedStateSize);
        if (tape_)
            tape_->SaveState(usart, true);
        if (gpio_)
            gpio_->SaveState(pio, true);
    };
    // Without a debugger the chips are read directly, with no lock.
    if (debugger_)
        debugger_->WithMachine(take);
    else
        take();
    // Decoding and label updates happen after the lock is released, so no widget work runs under
    // it.
    if (timer_)
        ShowPit(pit);
    if (tape_)
        ShowUsart(usart);
    if (gpio_)
        ShowPio(pio);
}

void TFormPerifStat::ShowPit(const uint8_t (&record)[18])
{
    const PitView view = DecodePit(record);
    // DecodePit yields one view per counter, indexed 0..2 like the label arrays.
    for (int c = 0; c < 3; ++c) {
        LblCMv[c]->setText(Q(view[c].mode));
        LblCCv[c]->setText(Q(view[c].count));
        LblCPv[c]->setText(Q(view[c].preset));
        LblCXv[c]->setText(Q(view[c].levels));
    }
}

void TFormPerifStat::ShowUsart(const uint8_t (&record)[12])
{
    const UsartView v = DecodeUsart(record);
    // The factor lines show only in asynchronous mode and the sync lines only in synchronous mode;
    // receiver and transmitter details show only while that side is enabled.
    for (QLabel* l : {LblUsartFactor, LblUsartFactorVal})
        l->setVisible(!v.synchronous);
    for (QLabel* l : {LblUsartSync, LblUsartSyncVal, LblUsartSyncChars, LblUsartSyncCharsVal})
        l->setVisible(v.synchronous);
    for (QLabel* l : {LblUsartRxChar, LblUsartRxCharVal, LblUsartRxShift, LblUsartRxShiftVal, LblUsartRxRdy,
                      LblUsartRxErr})
        l->setVisible(v.receiverOn);
    for (QLabel* l : {LblUsartTxChar, LblUsartTxCharVal, LblUsartTxShift, LblUsartTxShiftVal, LblUsartTxRdy,
                      LblUsartRtsCts})
        l->setVisible(v.transmitterOn);
    // Texts are set even for hidden labels, so they are current when they become visible.
    LblUsartModeVal->setText(Q(v.mode));
    LblUsartFmtVal->setText(Q(v.format));
    LblUsartFactorVal->setText(Q(v.factor));
    LblUsartSyncVal->setText(Q(v.sync));
    LblUsartSyncCharsVal->setText(Q(v.syncChars));
    LblUsartRxEnaDis->setText(Q(v.receiver));
    LblUsartTxEnaDis->setText(Q(v.transmitter));
    LblUsartRtsCts->setText(Q(v.rtsCts));
    LblUsartDtrDsr->setText(Q(v.dtrDsr));
    LblUsartRxErr->setText(Q(v.rxErrors));
    LblUsartRxRdy->setText(Q(v.rxReady));
    LblUsartTxRdy->setText(Q(v.txReady));
    LblUsartTxCharVal->setText(Q(v.txChar));
    LblUsartTxShiftVal->setText(Q(v.txShift));
    LblUsartRxCharVal->setText(Q(v.rxChar));
    LblUsartRxShiftVal->setText(Q(v.rxShift));
    LblUsartSynBrk->setText(Q(v.synBrk));
}

void TFormPerifStat::ShowPio(const uint8_t (&record)[10])
{
    const PioView v = DecodePio(record);
    LblPAmv->setText(Q(v.portAMode));
    LblPAvv->setText(Q(v.portAValue));
    LblPAStb->setText(Q(v.portAStb));
    LblPAAck->setText(Q(v.portAAck));
    LblPAInteI->setText(Q(v.portAInteIn));
    LblPAInteO->setText(Q(v.portAInteOut));
    // Port A's strobe line and its input INTE line share one visibility flag, as do its ack line
    // and its output INTE line.
    LblPAStb->setVisible(v.portAStbShown);
    LblPAInteI->setVisible(v.portAStbShown);
    LblPAAck->setVisible(v.portAAckShown);
    LblPAInteO->setVisible(v.portAAckShown);
    LblPBmv->setText(Q(v.portBMode));
    LblPBvv->setText(Q(v.portBValue));
    LblPBStb->setText(Q(v.portBStb));
    LblPBAck->setText(Q(v.portBAck));
    LblPBInte->setText(Q(v.portBInte));
    // Port B's three lines each have their own flag.
    LblPBStb->setVisible(v.portBStbShown);
    LblPBAck->setVisible(v.portBAckShown);
    LblPBInte->setVisible(v.portBInteShown);
    // Port C has only mode and value lines, which are always shown.
    LblPCmv->setText(Q(v.portCMode));
    LblPCvv->setText(Q(v.portCValue));
}
