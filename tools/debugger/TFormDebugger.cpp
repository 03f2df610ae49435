/*
 * The debugger window. It builds every control in BuildWindow, keeps the logic in three parts (the
 * Debugger core, the DebuggerList that moves and reads the lower list, and DebuggerEditing that
 * checks and stores typed values) and only shows the texts they produce. Keys and mouse clicks on
 * its own controls pass through eventFilter, which tries the window's shortcuts first and then the
 * open editor's Enter or Esc. A single value editor in the command row and three line editors laid
 * over the list lines change values. Companion windows such as the find window are listed in
 * companions_; reopen_ records which of them come back when the debugger shows again. Settings are
 * read once before the first showing and written when a run starts and when the window is
 * destroyed.
 */
#include "TFormDebugger.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ChipCpu8080.h"
#include "TFormDbgBreakpoint.h"
#include "TFormDbgFind.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/ui/window_position.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/ui/number_edit.h"
#include "common/ui/window_frame.h"
#include "memory_tools.h"

// The window's global handle; the destructor sets it back to null only while it still points at
// that window.
TFormDebugger* FormDebugger = nullptr;

namespace {

// kSection names this window's texts in the language files and kElement its node among the
// settings.
constexpr const char* kSection = "FormDebugger";
constexpr const char* kElement = "Debugger";
constexpr int kStackTag = 7, kListAddrTag = 6, kMMTag = 12, kDumpTag = 10;
// Labels below this Tag show the highlight behind them while an editor changes their value.
constexpr int kMarkedBelowTag = 20;
// Where the editors stand on a list line (character columns, debugger_text.h).
constexpr int kDumpBytesColumn = 8, kDumpCharsColumn = 41, kTextCharsColumn = 9;
// Qt reports one ordinary notch of a mouse wheel as 120 in angleDelta (eighths of a degree, 15
// degrees per notch).
constexpr int kWheelNotch = 120;

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The hint with each backslash as a line break, as the language files write them.
void SetHint(QWidget* widget, const char* hint)
{
    // The copy is needed because ExpandNewlines edits the text in place.
    std::string text = hint;
    ExpandNewlines(text);
    widget->setToolTip(QString::fromStdString(text));
}

// The low byte is red, the next green, the third blue, and the top byte is ignored: 0x0000FF gives
// (255, 0, 0), 0xFF0000 gives (0, 0, 255).
QColor WindowsColor(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

void SetBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Without auto-fill the widget does not paint its Window colour, so the palette change would
    // have no effect.
    widget->setAutoFillBackground(true);
}

// A shape: the highlight behind labels, seen through the label whose value is being edited.
QFrame* Shape(QWidget* parent, const char* name)
{
    // Its colour comes later from ShowHighlight; auto-fill is what makes that colour appear.
    auto* shape = new QFrame(parent);
    shape->setObjectName(QString::fromLatin1(name));
    shape->setAutoFillBackground(true);
    return shape;
}

// A sunken, styled frame around one group of machine values.
QFrame* Panel(QWidget* parent, const char* name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    return panel;
}

// No margins and no spacing, so the labels stack line directly under line. The mouse and editor
// code converts pixels to character columns with CharWidth and depends on this.
QVBoxLayout* Column(QWidget* parent)
{
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

}  // namespace

// The order of steps matters. core_ must exist before list_ and editing_, which keep references to
// it. BuildWindow must create the controls before the companions, the translation and the width
// measurement use them. The event filter is installed only on children present at the end of the
// constructor.
TFormDebugger::TFormDebugger(std::atomic<int>& mode, QWidget* parent) : QWidget(parent, kToolWindowCloseOnly)
{
    setObjectName(QStringLiteral("FormDebugger"));
    setWindowTitle(QStringLiteral("Debugger"));
    // The core receives this window as its DebuggerUi and calls back through it, for example to
    // Redraw, ShowStopped or RunStarted.
    core_ = std::make_unique<Debugger>(mode, static_cast<DebuggerUi&>(*this));
    list_ = std::make_unique<DebuggerList>(*core_);
    editing_ = std::make_unique<DebuggerEditing>(*core_, *list_);
    BuildWindow();
    breakpointWindow_ = new TFormDbgBreakpoint(this);
    SetCompanion(DebuggerCompanion::kSpecialBreakpoints, breakpointWindow_);
    // The find window's button searches from the start, and its refusals use the debugger's own
    // Beep, so a beeper_ set here applies there too.
    findWindow_ = new TFormDbgFind([this] { FindNext(true); }, [this] { Beep(); }, this);
    SetCompanion(DebuggerCompanion::kFind, findWindow_);
    TranslateWindow(this);
    // Measured after TranslateWindow, with the fixed font that BuildWindow set.
    FitValueEditorRoom();
    // Every key passes the window's shortcuts before the control that has the focus.
    installEventFilter(this);
    // Companion windows are children of this window but return themselves from window(), so their
    // keys are not routed through the debugger's shortcuts.
    for (QWidget* child : findChildren<QWidget*>())
        if (child->window() == this)
            child->installEventFilter(this);
}

TFormDebugger::~TFormDebugger()
{
    // SaveSettings writes nothing until the settings have been read, so a window that was never
    // shown leaves the stored values as they are.
    SaveSettings();
    if (FormDebugger == this)
        FormDebugger = nullptr;
}

// ---------------------------------------------------------------- the window

void TFormDebugger::BuildWindow()
{
    // A fixed-pitch font for the whole window, so one character has one width. CharWidth,
    // PlaceOver and the click column all rely on this.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(fixed);
    // Plain text keeps machine text from being read as rich text. The Tag property identifies the
    // label to MouseOnLabel, editing_ and list_.
    auto label = [](QWidget* parent, const char* name, const QString& text, int tag) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setProperty("Tag", tag);
        return l;
    };
    // Buttons never take the focus, so clicking one leaves the focus in an open editor or in the
    // list.
    auto button = [this](const char* name, const QString& text, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        SetHint(b, hint);
        return b;
    };

    // Commands
    SbRun = button("SbRun", QString::fromUtf8("▶"), "Spustiť (F5)");
    // The captions are Slovak hint texts; a backslash in them becomes a line break in SetHint.
    SbStep = button("SbStep", QStringLiteral("F7"), "Krok (F7)");
    SbStepOver = button("SbStepOver", QStringLiteral("F8"), "Krok cez (F8)");
    SbStepOut = button("SbStepOut", QString::fromUtf8("⇧F8"), "Opustiť rutinu (Shift+F8)");
    SbToNext = button("SbToNext", QString::fromUtf8("⇧F7"), "Po nasledujúcu\\inštrukciu (Shift+F7)");
    SbCopy = button("SbCopy", QStringLiteral("Cpy"),
                    "Skopírovať od/počet/na (CTRL+C)\\Skopírovať od/do/na (Shift+Ctrl+C)");
    SbFill = button("SbFill", QStringLiteral("Fil"), "Vyplniť od/počet/s (CTRL+V)\\Vyplniť od/do/s (Shift+Ctrl+V)");
    SbFind = button("SbFind", QStringLiteral("Fnd"), "Hľadať... (CTRL+F)\\Hľadať ďalej (F3)");
    SbDisass = button("SbDisass", QStringLiteral("Dis"), "Disassembling\\do súboru...");
    SbHexDec = button("SbHexDec", QStringLiteral("Hex"), "Šestnástkovo / desiatkovo (CTRL+H)");
    SbZ80 = button("SbZ80", QStringLiteral("8080"), "Zápis inštrukcií: Intel 8080 / Zilog Z80");
    // Tag 0 means Intel 8080 mnemonics and 1 means Zilog; FormShow and SbZ80Click keep it in step
    // with the core.
    SbZ80->setProperty("Tag", 0);
    SbCase = button("SbCase", QStringLiteral("abc"), "Malé / veľké písmená inštrukcií");
    SbPerifStat = button("SbPerifStat", QStringLiteral("I/O"), "Stav periférnych obvodov");
    SbSpecBp = button("SbSpecBp", QStringLiteral("BP"), "Špeciálne breakpointy");
    LblEditLabel = label(this, "LblEditLabel", QString(), 0);
    // The caption is right-aligned so that it ends next to the value field.
    LblEditLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    MeEditValue = new QLineEdit(this);
    MeEditValue->setObjectName(QStringLiteral("MeEditValue"));
    // Five characters cover the longest 16-bit value: 65535 in decimal, or a hex value written
    // like the labels' "#0000".
    MeEditValue->setMaxLength(5);
    // Room for seven digit widths plus 8 pixels for the frame, measured in the fixed font.
    MeEditValue->setFixedWidth(QFontMetrics(fixed).horizontalAdvance(QLatin1Char('0')) * 7 + 8);
    // The command row keeps the editor's room while it is closed, so the window neither grows
    // nor pushes the editor off the screen when it opens (FitValueEditorRoom).
    for (QWidget* editor : {static_cast<QWidget*>(LblEditLabel), static_cast<QWidget*>(MeEditValue)}) {
        QSizePolicy policy = editor->sizePolicy();
        // A hidden control that keeps its size still takes its room in the layout, so showing it
        // changes nothing around it.
        policy.setRetainSizeWhenHidden(true);
        editor->setSizePolicy(policy);
        editor->hide();
    }
    // The command row holds groups separated by 6-pixel gaps: run and step, memory tools, display
    // switches, and windows. A stretch pushes the value editor to the right edge.
    auto* commands = new QHBoxLayout;
    commands->setSpacing(1);
    for (QToolButton* b : {SbRun, SbStep, SbStepOver, SbStepOut, SbToNext})
        commands->addWidget(b);
    commands->addSpacing(6);
    for (QToolButton* b : {SbCopy, SbFill, SbFind, SbDisass})
        commands->addWidget(b);
    commands->addSpacing(6);
    for (QToolButton* b : {SbHexDec, SbZ80, SbCase})
        commands->addWidget(b);
    commands->addSpacing(6);
    for (QToolButton* b : {SbPerifStat, SbSpecBp})
        commands->addWidget(b);
    commands->addStretch();
    commands->addWidget(LblEditLabel);
    commands->addWidget(MeEditValue);

    // Instruction lines around PC; i3 always over the highlight.
    PanelInstructions = Panel(this, "PanelInstructions");
    // The hint describes double-clicks and right-clicks that LinesMup passes to list_, which
    // decides what they do.
    SetHint(PanelInstructions,
            "Dvojklik vľavo: breakpoint na inštrukcii\\Dvojklik na operande: zobraziť ho v zozname\\"
            "Pravý klik na operande: vnoriť sa doň");
    // The six instruction lines stack in one column. Only i3 sits inside ShapeInstr, so the
    // highlight shows behind that line alone.
    auto* instructions = Column(PanelInstructions);
    ShapeInstr = Shape(PanelInstructions, "ShapeInstr");
    // The layout belongs to ShapeInstr and is reached afterwards through ShapeInstr->layout().
    Column(ShapeInstr);
    const char* const lineNames[6] = {"i1", "i2", "i3", "i4", "i5", "i6"};
    for (int n = 0; n < 6; ++n) {
        // Each instruction line's Tag is its index 0 to 5, the same range the register labels use.
        i[n] = label(n == 2 ? ShapeInstr : PanelInstructions, lineNames[n], QString(), n);
        // A minimum width of 34 characters, so an instruction line is not cut short by a narrow
        // window.
        i[n]->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QLatin1Char('0')) * 34);
        if (n == 2) {
            ShapeInstr->layout()->addWidget(i[n]);
            instructions->addWidget(ShapeInstr);
        } else {
            instructions->addWidget(i[n]);
        }
    }
    // The two lines above the highlighted one are drawn in the disabled text colour, so they
    // appear dimmed.
    for (QLabel* executed : {i[0], i[1]}) {
        QPalette palette = executed->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
        executed->setPalette(palette);
    }

    // Registers, flags, stack
    PanelRegs = Panel(this, "PanelRegs");
    SetHint(PanelRegs, "Dvojklik: zmeniť hodnotu\\Pravý klik: hodnotu do MEM1 .. MEM3");
    ShapeRegs = Shape(PanelRegs, "ShapeRegs");
    Column(PanelRegs)->addWidget(ShapeRegs);
    auto* regs = Column(ShapeRegs);
    // The names, the pointers to the members and the core's registers list (in Redraw) share one
    // order: AF, BC, DE, HL, PC, SP.
    const char* const regNames[6] = {"RegAF", "RegBC", "RegDE", "RegHL", "RegPC", "RegSP"};
    QLabel** regLabels[6] = {&RegAF, &RegBC, &RegDE, &RegHL, &RegPC, &RegSP};
    for (int n = 0; n < 6; ++n) {
        *regLabels[n] = label(ShapeRegs, regNames[n], QString::fromLatin1(regNames[n] + 3) + ":#0000", n);
        regs->addWidget(*regLabels[n]);
    }

    PanelFlags = Panel(this, "PanelFlags");
    SetHint(PanelFlags, "Dvojklik: prepnúť príznak");
    auto* flags = new QGridLayout(PanelFlags);
    flags->setContentsMargins(2, 0, 2, 0);
    flags->setVerticalSpacing(0);
    const char* const flagNames[6] = {"FlagSF", "FlagZF", "FlagAF", "FlagPF", "FlagCF", "FlagIF"};
    // Texts shown until the first Redraw writes the core's flag texts.
    const char* const flagTexts[6] = {" P", "NZ", "NA", "PO", "NC", "DI"};
    for (int n = 0; n < 6; ++n) {
        Flags[n] = label(PanelFlags, flagNames[n], QString::fromLatin1(flagTexts[n]), n);
        flags->addWidget(Flags[n], n, 0);
    }

    PanelSP = Panel(this, "PanelSP");
    SetHint(PanelSP, "Dvojklik: zmeniť slovo na zásobníku\\Pravý klik: hodnotu do MEM1 .. MEM3");
    auto* stack = new QHBoxLayout(PanelSP);
    stack->setContentsMargins(2, 0, 0, 0);
    auto* addresses = new QVBoxLayout;
    addresses->setSpacing(0);
    ShapeSP = Shape(PanelSP, "ShapeSP");
    auto* words = Column(ShapeSP);
    // Five stack rows. The address labels carry Tag 0 and stay outside ShapeSP, while the words
    // sit inside it with Tags 7 to 11 and can be edited.
    for (int n = 0; n < 5; ++n) {
        const QByteArray adrName = "SPadr" + QByteArray::number(n + 1);
        const QByteArray valName = "SP" + QByteArray::number(n + 1);
        SPadr[n] = label(PanelSP, adrName.constData(), QStringLiteral("#0000"), 0);
        SPval[n] = label(ShapeSP, valName.constData(), QStringLiteral("#0000"), kStackTag + n);
        addresses->addWidget(SPadr[n]);
        words->addWidget(SPval[n]);
    }
    stack->addLayout(addresses);
    stack->addWidget(ShapeSP);

    auto* machineRow = new QHBoxLayout;
    // Stretch 1 gives extra width to the instruction lines only; the register, flag and stack
    // panels keep their natural width.
    machineRow->addWidget(PanelInstructions, 1);
    machineRow->addWidget(PanelRegs);
    machineRow->addWidget(PanelFlags);
    machineRow->addWidget(PanelSP);

    // Cycle counter, memory-map switches, PC breakpoints
    LblTicks = label(this, "LblTicks", QStringLiteral("T:0000000000"), 0);
    LblAllRam = label(this, "LblAllRam", QStringLiteral("All RAM"), 0);
    SetHint(LblAllRam, "Celá pamäť RAM\\Dvojklik: zapnúť alebo vypnúť");
    LblRemap = label(this, "LblRemap", QStringLiteral("Remap"), 0);
    SetHint(LblRemap, "Preadresovanie oblasti od C000h\\Dvojklik: zapnúť alebo vypnúť");
    ShapeMM = Shape(this, "ShapeMM");
    // Inside ShapeMM, so the highlight shows behind it while its value is edited. MachineAttached
    // hides both when the machine has no paging port.
    LblMM = label(ShapeMM, "LblMM", QStringLiteral("MM:#00"), kMMTag);
    Column(ShapeMM)->addWidget(LblMM);
    ClbBreakPoints = new QListWidget(this);
    ClbBreakPoints->setObjectName(QStringLiteral("ClbBreakPoints"));
    ClbBreakPoints->setFlow(QListView::LeftToRight);
    ClbBreakPoints->setWrapping(false);
    ClbBreakPoints->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ClbBreakPoints->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One text line high plus 10 pixels. With wrapping off and no scroll bars, the six entries sit
    // side by side in a single row.
    ClbBreakPoints->setFixedHeight(QFontMetrics(fixed).height() + 10);
    // Six checkable entries. Row n stands for PC breakpoint n + 1 (ClbBreakPointsClickCheck,
    // RefreshBreakpointList).
    for (int n = 0; n < 6; ++n) {
        auto* item = new QListWidgetItem(QStringLiteral("#0000"), ClbBreakPoints);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(LblTicks);
    statusRow->addWidget(LblAllRam);
    statusRow->addWidget(LblRemap);
    statusRow->addWidget(ShapeMM);
    statusRow->addWidget(ClbBreakPoints, 1);

    // The lower list and what it shows
    SbTo0 = button("SbTo0", QStringLiteral("0"), "Zoznam od začiatku zdroja (Home)");
    ShapeListAdr = Shape(this, "ShapeListAdr");
    LblListAddr = label(ShapeListAdr, "LblListAddr", QStringLiteral("(MEM1+#0000)"), kListAddrTag);
    Column(ShapeListAdr)->addWidget(LblListAddr);
    CbListSrc = new QComboBox(this);
    CbListSrc->setObjectName(QStringLiteral("CbListSrc"));
    // One item per entry of kListSourceNames, in that order. The combo's index goes to
    // SelectSource unchanged, so this order must match the core's numbering of sources.
    for (const char* name : kListSourceNames)
        CbListSrc->addItem(QStringLiteral("(%1)").arg(QString::fromLatin1(name)));
    CbListType = new QComboBox(this);
    CbListType->setObjectName(QStringLiteral("CbListType"));
    // Index 0 Dump, 1 Ascii, 2 Disassembling. The index goes to SetListType, and ShowListHint
    // builds the hint key from it.
    CbListType->addItems({QStringLiteral("Dump"), QStringLiteral("Ascii"), QStringLiteral("Disassembling")});
    for (QComboBox* combo : {CbListSrc, CbListType})
        combo->setFocusPolicy(Qt::NoFocus);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(SbTo0);
    sourceRow->addWidget(ShapeListAdr);
    sourceRow->addStretch();
    sourceRow->addWidget(CbListSrc);
    sourceRow->addWidget(CbListType);

    PanelDump = Panel(this, "PanelDump");
    // -1 means no mouse press is waiting on a list line. LinesMdown arms it and LinesMup checks
    // and clears it.
    PanelDump->setProperty("Tag", -1);
    ShapeDump = Shape(PanelDump, "ShapeDump");
    Column(PanelDump)->addWidget(ShapeDump);
    auto* lines = Column(ShapeDump);
    // Ten list lines with Tags 10 to 19, each at least 50 characters wide.
    for (int n = 0; n < 10; ++n) {
        const QByteArray name = "dump" + QByteArray::number(n + 1);
        dump[n] = label(ShapeDump, name.constData(), QString(), kDumpTag + n);
        dump[n]->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QLatin1Char('0')) * 50);
        lines->addWidget(dump[n]);
    }
    // The editors over the lines: placed where they open.
    MeEditDump = new QLineEdit(PanelDump);
    MeEditDump->setObjectName(QStringLiteral("MeEditDump"));
    MeEditAscii = new QLineEdit(PanelDump);
    MeEditAscii->setObjectName(QStringLiteral("MeEditAscii"));
    MeInlineAsm = new QLineEdit(PanelDump);
    MeInlineAsm->setObjectName(QStringLiteral("MeInlineAsm"));
    for (QLineEdit* editor : {MeEditDump, MeEditAscii, MeInlineAsm}) {
        // The text stands where the line's characters stand.
        editor->setFrame(false);
        editor->setTextMargins(0, 0, 0, 0);
        editor->hide();
    }
    LbNestings = new QListWidget(this);
    LbNestings->setObjectName(QStringLiteral("LbNestings"));
    // Eight characters plus 8 pixels; focus is refused like the combos'.
    LbNestings->setFixedWidth(QFontMetrics(fixed).horizontalAdvance(QLatin1Char('0')) * 8 + 8);
    LbNestings->setFocusPolicy(Qt::NoFocus);
    SetHint(LbNestings, "Vnorenia\\Dvojklik: späť na miesto pred posledným vnorením");
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(PanelDump, 1);
    listRow->addWidget(LbNestings);

    // The value menus
    PopupValToMem = new QMenu(this);
    PopupValToMem->setObjectName(QStringLiteral("PopupValToMem"));
    PopupValToMem2 = new QMenu(this);
    PopupValToMem2->setObjectName(QStringLiteral("PopupValToMem2"));
    const char* const operations[3] = {"X", "X + Offset", "X | Offset"};
    for (int tag = 0; tag < 9; ++tag) {
        // tag % 3 picks MEM1 to MEM3 and tag / 3 picks the operation. For example, tag 5 gives
        // "MEM3 <- X + Offset" and tag 6 gives "MEM1 <- X | Offset".
        const QString caption = QStringLiteral("MEM%1 <- %2").arg(tag % 3 + 1).arg(QString::fromLatin1(operations[tag / 3]));
        QAction* item = PopupValToMem->addAction(caption);
        item->setObjectName(QStringLiteral("MiDbgToM%1").arg(tag));
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { MiDbgToMClick(tag); });
        if (tag < 3) {
            QAction* short2 = PopupValToMem2->addAction(caption);
            short2->setObjectName(QStringLiteral("MiDbgToMB%1").arg(tag));
            short2->setData(tag);
            connect(short2, &QAction::triggered, this, [this, tag] { MiDbgToMClick(tag); });
        }
    }
    // Right-clicking the registers, the stack words and the list address opens a value menu
    // through ShowPopup.
    for (QLabel* l : {RegAF, RegBC, RegDE, RegHL, RegPC, RegSP, SPval[0], SPval[1], SPval[2], SPval[3], SPval[4],
                      LblListAddr}) {
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(l, &QWidget::customContextMenuRequested, this, [this, l](const QPoint& at) { ShowPopup(l, at); });
    }

    // Top to bottom: commands, machine state, status and breakpoints, list source, list.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addLayout(commands);
    layout->addLayout(machineRow);
    layout->addLayout(statusRow);
    layout->addLayout(sourceRow);
    layout->addLayout(listRow);

    // true means the run was started from the window; FormClose passes false.
    connect(SbRun, &QToolButton::clicked, this, [this] { SbRunClick(true); });
    connect(SbStep, &QToolButton::clicked, this, &TFormDebugger::SbStepClick);
    connect(SbStepOver, &QToolButton::clicked, this, &TFormDebugger::SbStepOverClick);
    connect(SbStepOut, &QToolButton::clicked, this, &TFormDebugger::SbStepOutClick);
    connect(SbToNext, &QToolButton::clicked, this, &TFormDebugger::SbToNextClick);
    connect(SbHexDec, &QToolButton::clicked, this, &TFormDebugger::SbHexDecClick);
    connect(SbCase, &QToolButton::clicked, this, &TFormDebugger::SbCaseClick);
    connect(SbZ80, &QToolButton::clicked, this, &TFormDebugger::SbZ80Click);
    connect(SbTo0, &QToolButton::clicked, this, &TFormDebugger::SbTo0Click);
    connect(SbFind, &QToolButton::clicked, this, &TFormDebugger::SbFindClick);
    connect(SbCopy, &QToolButton::clicked, this, &TFormDebugger::SbCopyClick);
    connect(SbFill, &QToolButton::clicked, this, &TFormDebugger::SbFillClick);
    connect(SbDisass, &QToolButton::clicked, this, &TFormDebugger::SbDisassClick);
    connect(SbPerifStat, &QToolButton::clicked, this, &TFormDebugger::SbPerifStatClick);
    connect(SbSpecBp, &QToolButton::clicked, this, &TFormDebugger::SbSpecBpClick);
    // activated fires only for a user's choice, not for setCurrentIndex, so ShowListChoice and
    // ReadSettingsOnce can set the combos without calling CbListChange again.
    connect(CbListSrc, &QComboBox::activated, this, [this] { CbListChange(true); });
    connect(CbListType, &QComboBox::activated, this, [this] { CbListChange(false); });
    // itemChanged also fires for text, background and check changes made in code. The
    // refreshingBreakpoints_ guard keeps those from reaching ClbBreakPointsClickCheck as clicks.
    connect(ClbBreakPoints, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!refreshingBreakpoints_)
            ClbBreakPointsClickCheck(ClbBreakPoints->row(item), item->checkState() == Qt::Checked);
    });
    connect(ClbBreakPoints, &QListWidget::itemDoubleClicked, this, &TFormDebugger::ClbBreakPointsDblClick);
    connect(LbNestings, &QListWidget::itemDoubleClicked, this, &TFormDebugger::LbNestingsDblClick);
    // With ShowHint false, eventFilter swallows these controls' tool tips until SetPanelHints
    // turns them on.
    for (QWidget* panel : {static_cast<QWidget*>(PanelDump), static_cast<QWidget*>(PanelFlags),
                           static_cast<QWidget*>(PanelInstructions), static_cast<QWidget*>(PanelRegs),
                           static_cast<QWidget*>(PanelSP), static_cast<QWidget*>(LbNestings)})
        panel->setProperty("ShowHint", false);
}

void TFormDebugger::SetCompanion(DebuggerCompanion::Kind kind, DebuggerCompanion* companion)
{
    // A null companion empties the slot; every loop over companions_ skips null entries.
    companions_[kind] = companion;
    // A newly set companion does not come back at the debugger's next showing until it has been
    // shown with toggling.
    reopen_[kind] = false;
    // Closed by hand, it stays closed at the debugger's next showing.
    if (companion)
        companion->CompanionWindow()->installEventFilter(this);
}

// The same six controls as at the end of BuildWindow. ShowListHint later sets PanelDump's flag
// again from the settings.
void TFormDebugger::SetPanelHints(bool on)
{
    panelHints_ = on;
    for (QWidget* panel : {static_cast<QWidget*>(PanelDump), static_cast<QWidget*>(PanelFlags),
                           static_cast<QWidget*>(PanelInstructions), static_cast<QWidget*>(PanelRegs),
                           static_cast<QWidget*>(PanelSP), static_cast<QWidget*>(LbNestings)})
        panel->setProperty("ShowHint", on);
}

// ---------------------------------------------------------------- show and close

void TFormDebugger::setVisible(bool visible)
{
    // The settings, the window's place among them, are read before the window system has the
    // window, at the size it shows with, so that the window manager puts its frame there.
    if (visible) {
        // Both steps run before QWidget::setVisible, so the settings and the window's size are in
        // place by the time it first appears.
        FitValueEditorRoom();
        ReadSettingsOnce();
    }
    QWidget::setVisible(visible);
}

void TFormDebugger::showEvent(QShowEvent* event)
{
    // The base handler runs first, so the window is already shown when FormShow fills it.
    QWidget::showEvent(event);
    // A window coming back from the task bar is no new showing.
    if (!event->spontaneous())
        FormShow();
}

void TFormDebugger::ReadSettingsOnce()
{
    // Nothing happens unless the core still reports its settings as not yet read.
    if (!core_->SettingsPending())
        return;
    const pugi::xml_node element = XmlFindNode(SettingsNodes, kElement);
    // The whole debugger element goes to the core, which takes from it its switches, the list
    // source and type, and the highlight colour used next.
    core_->ReadSettings(element);
    ShowHighlight();
    // Opaque labels hide the shapes behind them until an editor makes one transparent.
    for (QLabel* l : {RegAF, RegBC, RegDE, RegHL, RegPC, RegSP, LblListAddr, LblMM})
        SetBackground(l, palette().color(QPalette::Window));
    for (QLabel* l : SPval)
        SetBackground(l, palette().color(QPalette::Window));
    for (QLabel* l : dump)
        SetBackground(l, palette().color(QPalette::Window));
    // The combos show the source and type that were just read.
    CbListSrc->setCurrentIndex(core_->SelectedSource());
    CbListType->setCurrentIndex(core_->ListType());
    ShowListHint();
    RestoreWindowPosition(this, element);
}

void TFormDebugger::ShowHighlight()
{
    // All six shapes use the core's highlight colour, decoded by WindowsColor.
    const QColor highlight = WindowsColor(core_->HighlightColor());
    for (QFrame* shape : {ShapeInstr, ShapeRegs, ShapeListAdr, ShapeSP, ShapeDump, ShapeMM})
        SetBackground(shape, highlight);
}

void TFormDebugger::ShowListHint()
{
    const int type = core_->ListType();
    // The hint key follows the list type: type 2 reads "panel.PanelDump.Hint2". Whether the hint
    // shows is the General setting "show-hint-in-debugger", off when it is missing.
    PanelDump->setToolTip(Q(LangText(kSection, "panel.PanelDump.Hint" + std::to_string(type))));
    PanelDump->setProperty("ShowHint", XmlReadBool(XmlFindNode(SettingsNodes, "General"), "show-hint-in-debugger", false));
}

// Puts each caption DebuggerEditing can show into the label, keeps the widest size hint as the
// label's minimum width, and then puts the shown text back. The value editor then never moves when
// its caption changes.
void TFormDebugger::FitValueEditorRoom()
{
    const QString shown = LblEditLabel->text();
    int widest = 0;
    for (const std::string& caption : DebuggerEditing::Captions()) {
        LblEditLabel->setText(Q(caption));
        widest = std::max(widest, LblEditLabel->sizeHint().width());
    }
    LblEditLabel->setText(shown);
    LblEditLabel->setMinimumWidth(widest);
}

// FormShow also serves as the full refresh after any stored change or switched display. It reads
// settings if still pending, measures the caption room, tells each companion the debugger is
// shown, sets the value field's radix, reopens the companions marked in reopen_, writes the switch
// buttons and then lets the core enter its stopped state.
void TFormDebugger::FormShow()
{
    ReadSettingsOnce();
    FitValueEditorRoom();
    for (DebuggerCompanion* companion : companions_)
        if (companion)
            companion->DebuggerShown(*core_);
    // The number field is attached again with the core's current radix; it is hex when the core is
    // not set to decimal.
    NumberEdit::Attach(MeEditValue, NumberWidth::Word, !core_->Decimal(), true);
    // Only companions whose reopen_ flag is set come back. RunStarted sets it from visibility, a
    // toggled showing sets it, and a close by hand clears it.
    for (int kind = 0; kind < DebuggerCompanion::kKinds; ++kind)
        if (reopen_[kind] && companions_[kind])
            companions_[kind]->CompanionWindow()->show();
    SbHexDec->setText(core_->Decimal() ? QStringLiteral("Dec") : QStringLiteral("Hex"));
    SbCase->setText(core_->UpperCase() ? QStringLiteral("ABC") : QStringLiteral("abc"));
    SbZ80->setProperty("Tag", core_->Zilog() ? 1 : 0);
    SbZ80->setText(core_->Zilog() ? QStringLiteral("Z80") : QStringLiteral("8080"));
    core_->EnterStopped();
    RefreshBreakpointList();
    RefreshNestings();
}

bool TFormDebugger::FormClose()
{
    // While stopped, the close is refused when the core does not allow control; the window then
    // stays open.
    if (core_->Mode() == kDebuggerStopped && !core_->CanControl(true, true))
        return false;
    // The run command saves the settings once they were read; the window hides itself.
    SbRunClick(false);
    return true;
}

void TFormDebugger::closeEvent(QCloseEvent* event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TFormDebugger::SaveSettings()
{
    // Nothing is written while the settings are still pending, so values that were never read do
    // not replace the stored ones.
    if (core_->SettingsPending())
        return;
    // The position stored is the outer frame's place, which is what RestoreWindowPosition uses.
    const QPoint place = WindowFramePlace(this);
    core_->WriteSettings(SettingsNodes, place.x(), place.y());
    ::SaveSettings();
}

// ---------------------------------------------------------------- DebuggerUi

bool TFormDebugger::EditorOpen(bool includeAssembler) const
{
    // The inline assembler counts only when includeAssembler is true. The value, dump and text
    // editors always count.
    return !MeEditValue->isHidden() || !MeEditDump->isHidden() || !MeEditAscii->isHidden() ||
           (includeAssembler && !MeInlineAsm->isHidden());
}

void TFormDebugger::Beep()
{
    // A set beeper_ replaces the system beep for every refusal, including those from the find
    // window.
    if (beeper_)
        beeper_();
    else
        QApplication::beep();
}

void TFormDebugger::MachineAttached()
{
    // Only the switches the attached machine has stay visible: all-RAM mode, the C000h remap and
    // the paging port.
    LblAllRam->setVisible(core_->HasAllRamMode());
    LblRemap->setVisible(core_->HasRemap());
    ShapeMM->setVisible(core_->HasPagingPort());
    LblMM->setVisible(core_->HasPagingPort());
}

void TFormDebugger::ShowStopped()
{
    // Companions that are hidden are not updated; ShowCompanion updates a toggled one when it
    // opens it.
    Redraw();
    for (DebuggerCompanion* companion : companions_)
        if (companion && companion->CompanionWindow()->isVisible())
            companion->DebuggerStopped(*core_);
}

void TFormDebugger::Redraw()
{
    // Every text comes from the core in one DebuggerTexts. When it has no machine, the labels keep
    // their last texts.
    const DebuggerTexts t = core_->Texts();
    if (!t.machine)
        return;
    // The core's array order matches the labels' order: instructions 0 to 5, registers AF to SP,
    // stack rows top down and the ten list lines.
    for (int n = 0; n < 6; ++n)
        i[n]->setText(Q(t.instructions[n]));
    QLabel* const regLabels[6] = {RegAF, RegBC, RegDE, RegHL, RegPC, RegSP};
    for (int n = 0; n < 6; ++n)
        regLabels[n]->setText(Q(t.registers[n]));
    for (int n = 0; n < 5; ++n) {
        SPadr[n]->setText(Q(t.stackAddresses[n]));
        SPval[n]->setText(Q(t.stackWords[n]));
    }
    for (int n = 0; n < 6; ++n)
        Flags[n]->setText(Q(t.flags[n]));
    LblTicks->setText(Q(t.ticks));
    ShowMapLabels(t);
    LblListAddr->setText(Q(t.listLabel));
    LblListAddr->setToolTip(Q(t.listHint));
    for (int n = 0; n < 10; ++n)
        dump[n]->setText(Q(t.list[n]));
}

void TFormDebugger::ShowMapLabels(const DebuggerTexts& t)
{
    // An active switch is drawn in the normal text colour and an inactive one in the disabled,
    // dimmed colour.
    auto colour = [this](QLabel* l, bool on) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, palette().color(on ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        l->setPalette(p);
    };
    colour(LblAllRam, t.allRamOn);
    colour(LblRemap, t.remapOn);
    LblMM->setText(Q(t.paging));
}

void TFormDebugger::RunStarted(bool hideDebugger)
{
    // Saving comes first, while the window still has its place on screen.
    SaveSettings();
    if (hideDebugger)
        hide();
    // Every companion hides during a run. Only the peripheral state and special breakpoint windows
    // record whether they were open; the others keep their flag, which only a toggled showing
    // sets.
    for (int kind = 0; kind < DebuggerCompanion::kKinds; ++kind) {
        DebuggerCompanion* companion = companions_[kind];
        if (!companion)
            continue;
        QWidget* window = companion->CompanionWindow();
        // These two come back with the debugger when they were open.
        if (kind == DebuggerCompanion::kPeripheralState || kind == DebuggerCompanion::kSpecialBreakpoints)
            reopen_[kind] = window->isVisible();
        window->hide();
    }
}

// ---------------------------------------------------------------- commands

void TFormDebugger::SbRunClick(bool fromWindow) { core_->Run(fromWindow); }

void TFormDebugger::SbHexDecClick()
{
    // The toggle returns false when the core refuses. On success FormShow rewrites every text and
    // the number field in the new radix.
    if (core_->ToggleRadix())
        FormShow();
}

void TFormDebugger::SbCaseClick()
{
    if (core_->ToggleCase())
        FormShow();
}

void TFormDebugger::SbZ80Click()
{
    // Only the button is updated here; the core is expected to redraw the listing.
    if (!core_->ToggleNotation())
        return;
    SbZ80->setProperty("Tag", core_->Zilog() ? 1 : 0);
    SbZ80->setText(core_->Zilog() ? QStringLiteral("Z80") : QStringLiteral("8080"));
}

// Find and disassembly open without toggling: a second press brings the open window to the front.
void TFormDebugger::SbFindClick()
{
    if (core_->CanControl(true, true))
        ShowCompanion(DebuggerCompanion::kFind, false);
}

// Without Shift the copy asks for from, count and to; with Shift it asks for from, to and to, as
// the hint says. Fill behaves the same way.
void TFormDebugger::SbCopyClick() { StartCopyFill(false, !(QApplication::keyboardModifiers() & Qt::ShiftModifier)); }

void TFormDebugger::SbFillClick() { StartCopyFill(true, !(QApplication::keyboardModifiers() & Qt::ShiftModifier)); }

void TFormDebugger::StartCopyFill(bool fill, bool countMode)
{
    if (!core_->CanControl(true, true))
        return;
    // The first prompt's tag goes both into valueTag_, for MeEditValueKeyPress, and into the
    // caption label's Tag, which MarkEdited checks.
    const DebuggerEditing::Prompt prompt = editing_->StartCopyFill(fill, countMode);
    valueTag_ = prompt.tag;
    LblEditLabel->setProperty("Tag", prompt.tag);
    OpenValueEditor(prompt.value, LblEditLabel, Q(prompt.caption));
}

void TFormDebugger::SbDisassClick()
{
    if (core_->CanControl(true, true))
        ShowCompanion(DebuggerCompanion::kDisassembler, false);
}

void TFormDebugger::SbPerifStatClick()
{
    if (core_->CanControl(true, true))
        ShowCompanion(DebuggerCompanion::kPeripheralState, true);
}

void TFormDebugger::SbSpecBpClick()
{
    if (core_->CanControl(true, true))
        ShowCompanion(DebuggerCompanion::kSpecialBreakpoints, true);
}

// Opens a companion beside the debugger. With toggle, a visible companion is hidden instead and
// will not come back with the debugger.
void TFormDebugger::ShowCompanion(DebuggerCompanion::Kind kind, bool toggle)
{
    DebuggerCompanion* companion = companions_[kind];
    if (!companion)
        return;
    QWidget* window = companion->CompanionWindow();
    if (toggle && window->isVisible()) {
        window->hide();
        reopen_[kind] = false;
        return;
    }
    PlaceBeside(window);
    window->show();
    window->raise();
    // Its frame's height was only guessed before its first showing.
    WhenFramed(window, [debugger = QPointer<TFormDebugger>(this), window] {
        if (debugger && window->isVisible())
            debugger->PlaceBeside(window);
    });
    // A toggled companion is marked to return after runs and is filled now, since it was hidden at
    // the last stop and received no DebuggerStopped.
    if (toggle) {
        reopen_[kind] = true;
        companion->DebuggerStopped(*core_);
    }
}

void TFormDebugger::PlaceBeside(QWidget* window)
{
    const QPoint debugger = WindowFramePlace(this);
    const QPoint companion = WindowFramePlace(window);
    const QScreen* primary = QApplication::primaryScreen();
    // 768 is the screen height assumed when there is no primary screen.
    const int screenHeight = primary ? primary->geometry().height() : 768;
    // A window not framed yet is framed as the debugger is.
    const WindowPlace place =
        PlaceCompanion({debugger.x(), debugger.y()}, WindowFrameSize(this).height(), {companion.x(), companion.y()},
                       WindowFrameSize(window, this).height(), screenHeight);
    // PlaceCompanion chooses the position from both frames' places, their heights and the screen
    // height.
    PlaceWindow(window, {place.left, place.top});
}

void TFormDebugger::CbListChange(bool sourceChanged)
{
    // The combo boxes show the choice at once; while the debugger refuses commands nothing
    // follows it until the next redraw.
    if (sourceChanged)
        core_->SelectSource(CbListSrc->currentIndex());
    else
        core_->SetListType(CbListType->currentIndex());
    if (!core_->CanControl(true, true))
        return;
    if (sourceChanged)
        CbListType->setCurrentIndex(core_->ListType());
    ShowListHint();
    FormShow();
}

void TFormDebugger::ShowPopup(QLabel* label, const QPoint& at)
{
    // The list label has its menu only while a register is the list's source.
    QMenu* menu = label == LblListAddr ? (core_->SelectedSource() > Debugger::kSourceMem3 ? PopupValToMem : nullptr)
                                       : PopupValToMem2;
    if (!menu)
        return;
    // Both menus keep the Tag of the control they were opened on in PopupValToMem's Tag.
    PopupValToMem->setProperty("Tag", label->property("Tag"));
    menu->popup(label->mapToGlobal(at));
}

void TFormDebugger::ClbBreakPointsClickCheck(int item, bool checked)
{
    // Only rows 0 to 5 exist; any other row is ignored.
    if (item < 0 || item >= 6)
        return;
    // Row 0 is breakpoint 1, so the core's breakpoints are numbered 1 to 6.
    core_->PcBreakpoints().SetActive(item + 1, checked);
    // The list is written again from the core, so it shows whatever state the core kept.
    RefreshBreakpointList();
}

void TFormDebugger::RefreshBreakpointList()
{
    // Every setText, setBackground and setCheckState below fires itemChanged; the flag keeps the
    // handler from treating them as clicks.
    refreshingBreakpoints_ = true;
    const std::array<std::string, 6> texts = core_->BreakpointTexts();
    for (int n = 0; n < 6; ++n) {
        QListWidgetItem* item = ClbBreakPoints->item(n);
        item->setText(Q(texts[n]));
        // The default brush removes the highlight ClbBreakPointsDblClick put behind an entry being
        // edited.
        item->setBackground(QBrush());
        item->setCheckState(core_->PcBreakpoints().Active(n + 1) ? Qt::Checked : Qt::Unchecked);
    }
    ClbBreakPoints->clearSelection();
    // No selection remains, so a later list-line click passes -1 (no breakpoint chosen) to
    // LineReleased.
    ClbBreakPoints->setCurrentRow(-1);
    refreshingBreakpoints_ = false;
}

void TFormDebugger::RefreshNestings()
{
    // Rebuilt from the core each time; the list holds no state of its own.
    LbNestings->clear();
    for (const std::string& text : core_->NestingTexts())
        LbNestings->addItem(Q(text));
}

// ---------------------------------------------------------------- keys, mouse and hints

bool TFormDebugger::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Key and mouse handling apply only to controls in this window. Close and tool tip events also
    // come from companion windows and other filtered objects.
    const bool own = widget && widget->window() == this;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (own) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The shortcuts come first. A key that is no shortcut but is Enter or Esc goes to the
            // editor it was typed in. A handled key is consumed, so the control itself never sees
            // it.
            if (FormShortCut(key->key(), key->modifiers()) || EditorKey(watched, key->key()))
                return true;
        }
        break;
    case QEvent::Close:
        // A companion closed by hand stays closed at the debugger's next showing.
        for (int kind = 0; kind < DebuggerCompanion::kKinds; ++kind)
            if (companions_[kind] && watched == companions_[kind]->CompanionWindow())
                reopen_[kind] = false;
        break;
    case QEvent::ToolTip:
        // The cycle label's hint is built from the current counter just before Qt shows it.
        if (watched == LblTicks)
            LblTicksMouseMove();
        else if (watched->property("ShowHint").isValid() && !watched->property("ShowHint").toBool())
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // The label keeps the event unless MouseOnLabel reports it as fully handled.
        if (auto* label = qobject_cast<QLabel*>(watched); label && own && MouseOnLabel(label, event))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Enter and Esc of the open editors; false for other keys and controls.
bool TFormDebugger::EditorKey(QObject* watched, int key)
{
    // Return and the keypad's Enter both count as Enter and are passed on as 13; Esc is passed as
    // 27.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!enter && key != Qt::Key_Escape)
        return false;
    return EditorPress(watched, enter ? 13 : 27);
}

// The editor's own handler of Enter (13) or Esc (27); false when watched is no open editor.
bool TFormDebugger::EditorPress(QObject* watched, int code)
{
    // A hidden editor is skipped, so a key for a closed editor returns false and goes on as usual.
    if (watched == MeEditValue && !MeEditValue->isHidden())
        MeEditValueKeyPress(code);
    else if (watched == MeEditDump && !MeEditDump->isHidden())
        MeEditDumpKeyPress(code);
    else if (watched == MeEditAscii && !MeEditAscii->isHidden())
        MeEditAsciiKeyPress(code);
    else if (watched == MeInlineAsm && !MeInlineAsm->isHidden())
        MeInlineAsmKeyPress(code);
    else
        return false;
    return true;
}

void TFormDebugger::EndEditors()
{
    // Sends Esc to every editor; hidden ones are skipped by EditorPress. The inline assembler's
    // Esc closes it with stored set, which also runs FormShow.
    for (QLineEdit* editor : {MeEditValue, MeEditDump, MeEditAscii, MeInlineAsm})
        EditorPress(editor, 27);
}

bool TFormDebugger::MouseOnLabel(QLabel* label, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Both the instruction lines and the list lines are treated as lines.
    const bool line = std::find(i.begin(), i.end(), label) != i.end() ||
                      std::find(dump.begin(), dump.end(), label) != dump.end();
    // Lines are passed on and return false so the label still gets the event. The column is the
    // click's x divided by the character width: x = 85 with 8-pixel characters gives column 10.
    if (line) {
        if (event->type() == QEvent::MouseButtonRelease)
            LinesMup(label, mouse->button(), mouse->modifiers(), int(mouse->position().x()) / CharWidth());
        else
            LinesMdown(label, mouse->button(), event->type() == QEvent::MouseButtonDblClick, mouse->modifiers());
        return false;
    }
    // The other labels react only to a left double-click.
    if (event->type() != QEvent::MouseButtonDblClick || mouse->button() != Qt::LeftButton)
        return false;
    // The paging label is edited like a register; its Tag 12 selects the prompt.
    const QLabel* registers[] = {RegAF, RegBC, RegDE, RegHL, RegPC, RegSP, LblMM};
    if (std::find(std::begin(registers), std::end(registers), label) != std::end(registers) ||
        std::find(SPval.begin(), SPval.end(), label) != SPval.end())
        RegsDblClick(label);
    else if (std::find(Flags.begin(), Flags.end(), label) != Flags.end())
        FlagsDblClick(label);
    else if (label == LblListAddr)
        LblListAddrDblClick();
    else if (label == LblAllRam)
        LblAllRamDblClick();
    else if (label == LblRemap)
        LblRemapDblClick();
    else if (label == LblTicks)
        LblTicksDblClick();
    else
        return false;
    return true;
}

bool TFormDebugger::FormShortCut(int key, Qt::KeyboardModifiers modifiers)
{
    // No shortcut works while the core refuses control; the key then goes on to the focused
    // control or editor.
    if (!core_->CanControl(false, false))
        return false;
    // While the inline assembler is open, only Up and Down act as shortcuts; every other key
    // reaches the assembler line.
    if (!MeInlineAsm->isHidden() && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    // The keypad flag is dropped, so keypad keys behave like the main keys.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    // Alt+F12 and the other keys with Alt belong to the main window.
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_F5:
        SbRunClick(true);
        break;
    case Qt::Key_F7:
        shift ? SbToNextClick() : SbStepClick();
        break;
    case Qt::Key_F8:
        shift ? SbStepOutClick() : SbStepOverClick();
        break;
    case Qt::Key_F3:
        // Find next once the find window holds a pattern; until then as Ctrl+F.
        if (findWindow_->Pattern().CanFind())
            FindNext(false);
        else
            SbFindClick();
        break;
    case Qt::Key_F:
        if (ctrl)
            SbFindClick();
        break;
    case Qt::Key_C:
    case Qt::Key_V:
        if (ctrl)
            StartCopyFill(key == Qt::Key_V, !shift);
        break;
    case Qt::Key_H:
        if (ctrl)
            SbHexDecClick();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // As a notch of the wheel over the list; a page as with Ctrl.
        const bool page = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        // Up and Page Up scroll one way and Down and Page Down the other, like the wheel: Shift is
        // passed on, and Ctrl or a page key sets the third argument. The list is redrawn only when
        // it moved.
        if (list_->Scroll(key == Qt::Key_Up || key == Qt::Key_PageUp, shift, ctrl || page))
            Redraw();
        break;
    }
    case Qt::Key_Home:
        SbTo0Click();
        break;
    default:
        return false;
    }
    return true;
}

void TFormDebugger::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // The vertical delta is used when there is one; otherwise the horizontal one.
    if (FormMouseWheel(event->modifiers(), delta.y() ? delta.y() : delta.x(), event->position().toPoint()))
        event->accept();
    else
        event->ignore();
}

bool TFormDebugger::FormMouseWheel(Qt::KeyboardModifiers keys, int delta, const QPoint& position)
{
    // The wheel does nothing while the core reports an open editor, or outside the list panel.
    // PanelDump's geometry is in this window's coordinates, like the wheel position.
    if (core_->EditorOpen(false) || !PanelDump->geometry().contains(position))
        return false;
    // Fine wheels send parts of a notch; whole notches move the list.
    wheelDelta_ += delta;
    bool moved = false;
    while (wheelDelta_ >= kWheelNotch || wheelDelta_ <= -kWheelNotch) {
        // A positive remainder scrolls the same way as the Up key.
        const bool away = wheelDelta_ > 0;
        wheelDelta_ += away ? -kWheelNotch : kWheelNotch;
        moved |= list_->Scroll(away, keys & Qt::ShiftModifier, keys & Qt::ControlModifier);
    }
    if (moved)
        Redraw();
    return moved;
}

int TFormDebugger::CharWidth() const
{
    // At least 1, so dividing a click's x by it in MouseOnLabel never divides by zero.
    return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
}

// ---------------------------------------------------------------- value editor

void TFormDebugger::EnableLists(bool on)
{
    // The breakpoints and both combos are disabled while an editor is open, so the list cannot
    // change under it.
    for (QWidget* control : {static_cast<QWidget*>(ClbBreakPoints), static_cast<QWidget*>(CbListSrc),
                             static_cast<QWidget*>(CbListType)})
        control->setEnabled(on);
}

// The highlight behind a label shows through it while its value is edited.
void TFormDebugger::MarkEdited(QWidget* control)
{
    // Labels with a Tag below 20 become transparent and show the shape behind them. Other
    // controls, such as the breakpoint list, are only remembered here.
    editedControl_ = control;
    if (qobject_cast<QLabel*>(control) && control->property("Tag").toInt() < kMarkedBelowTag)
        control->setAutoFillBackground(false);
}

void TFormDebugger::OpenValueEditor(int value, QWidget* control, const QString& caption)
{
    // The language may have changed since the window was shown.
    FitValueEditorRoom();
    LblEditLabel->setText(caption);
    LblEditLabel->show();
    MeEditValue->show();
    EnableLists(false);
    MarkEdited(control);
    NumberEdit* field = NumberEdit::Of(MeEditValue);
    // The field is created only when none is attached yet; otherwise the one already attached is
    // reused.
    if (!field)
        field = NumberEdit::Attach(MeEditValue, NumberWidth::Word, !core_->Decimal(), true);
    field->SetValue(value);
    MeEditValue->setFocus();
    // The selection starts at the first character in decimal and one character in for hex.
    field->SelectAt(core_->Decimal() ? 0 : 1);
}

void TFormDebugger::RegsDblClick(QLabel* sender)
{
    if (!core_->CanControl(true, true))
        return;
    const int tag = sender->property("Tag").toInt();
    // An empty prompt means this Tag cannot be edited now, and the double-click does nothing.
    const std::optional<DebuggerEditing::Prompt> prompt = editing_->ValuePrompt(tag);
    if (!prompt)
        return;
    // valueTag_ tells MeEditValueKeyPress which value the typed text belongs to.
    valueTag_ = tag;
    OpenValueEditor(prompt->value, sender, Q(prompt->caption));
}

void TFormDebugger::LblListAddrDblClick()
{
    // Double-clicking edits the address label only for sources up to MEM3.
    if (core_->SelectedSource() <= Debugger::kSourceMem3)
        RegsDblClick(LblListAddr);
}

void TFormDebugger::ClbBreakPointsDblClick()
{
    const QList<QListWidgetItem*> selected = ClbBreakPoints->selectedItems();
    if (selected.isEmpty())
        return;
    const int item = ClbBreakPoints->row(selected.first());
    // Row 0 maps to kTagFirstBreakpoint and each following row to the next Tag.
    const int tag = DebuggerEditing::kTagFirstBreakpoint + item;
    const std::optional<DebuggerEditing::Prompt> prompt = editing_->ValuePrompt(tag);
    if (!prompt)
        return;
    ClbBreakPoints->setProperty("Tag", tag);
    // setBackground fires itemChanged, so the guard keeps the handler from counting it as a
    // check-box click.
    refreshingBreakpoints_ = true;
    selected.first()->setBackground(WindowsColor(core_->HighlightColor()));
    refreshingBreakpoints_ = false;
    valueTag_ = tag;
    OpenValueEditor(prompt->value, ClbBreakPoints, Q(prompt->caption));
}

void TFormDebugger::MeEditValueKeyPress(int key)
{
    // Esc closes without storing anything.
    if (key == 27) {
        CloseValueEditor(false);
        return;
    }
    // The typed text goes to editing_ with the Tag of the prompt it answers.
    const DebuggerEditing::Answer answer = editing_->EnterValue(valueTag_, MeEditValue->displayText().toStdString());
    switch (answer.kind) {
    case DebuggerEditing::Answer::kRefused:
        // A refused value only beeps, and the editor stays open for correction.
        Beep();
        break;
    case DebuggerEditing::Answer::kNextPrompt:
        // Copy and fill ask for several values in turn; each answer brings the next prompt into
        // the same editor.
        valueTag_ = answer.next.tag;
        LblEditLabel->setProperty("Tag", answer.next.tag);
        OpenValueEditor(answer.next.value, LblEditLabel, Q(answer.next.caption));
        break;
    case DebuggerEditing::Answer::kStored:
        CloseValueEditor(true);
        break;
    }
}

void TFormDebugger::CloseValueEditor(bool stored)
{
    // The field is cleared before the rest, so the next editor starts unmarked.
    QWidget* edited = editedControl_;
    editedControl_ = nullptr;
    // Only labels that MarkEdited made transparent, those with a Tag below 20, are made opaque
    // again.
    if (qobject_cast<QLabel*>(edited) && edited->property("Tag").toInt() < kMarkedBelowTag)
        edited->setAutoFillBackground(true);
    LblEditLabel->hide();
    MeEditValue->hide();
    EnableLists(true);
    // A stored value needs the full refresh; a cancelled breakpoint edit only loses the highlight
    // through RefreshBreakpointList.
    if (stored)
        FormShow();
    else if (edited == ClbBreakPoints)
        RefreshBreakpointList();
}

// ---------------------------------------------------------------- flags, counter, switches

void TFormDebugger::FlagsDblClick(QLabel* sender) { editing_->ToggleFlag(sender->property("Tag").toInt()); }

void TFormDebugger::LblAllRamDblClick()
{
    // The window is refreshed only when the switch took effect.
    if (editing_->SwitchAllRam())
        FormShow();
}

void TFormDebugger::LblRemapDblClick()
{
    if (editing_->SwitchRemap())
        FormShow();
}

void TFormDebugger::LblTicksDblClick()
{
    // The counter is cleared and only the texts are redrawn, with no full FormShow.
    editing_->ClearCycleCounter();
    Redraw();
}

void TFormDebugger::LblTicksMouseMove()
{
    // Stays 0 when there is no machine; otherwise it is read inside WithMachine.
    int32_t cycles = 0;
    if (core_->HasMachine())
        core_->WithMachine([&] { cycles = core_->Cpu()->totalCycles; });
    QString hint = QString::fromStdString(CycleTimeText(cycles));
    // The language hint is added under the time only when hints are turned on in the General
    // settings.
    if (XmlReadBool(XmlFindNode(SettingsNodes, "General"), "show-hint-in-debugger", false))
        hint += QStringLiteral("\n\n") + Q(LangText(kSection, "label.LblTicks.Hint"));
    LblTicks->setToolTip(hint);
}

// ---------------------------------------------------------------- dump, text and assembler

void TFormDebugger::PlaceOver(QLineEdit* editor, QLabel* line, int column, int characters)
{
    // A line edit keeps a small margin of its own before its text.
    constexpr int kEditMargin = 2;
    // The column converts to pixels with the fixed character width, in PanelDump coordinates.
    const QPoint at = line->mapTo(PanelDump, QPoint(column * CharWidth(), 0));
    // A negative count reaches to the line's right edge. For example, with 8-pixel characters,
    // column 8 and 32 characters start at x 64 and are 256 pixels wide.
    const int width = characters < 0 ? line->width() - column * CharWidth() : characters * CharWidth();
    // The margin is taken back so the typed text lines up with the line's characters: the example
    // above becomes x 62 and width 260. Three pixels above and below give the frame room.
    editor->setGeometry(at.x() - kEditMargin, at.y() - 3, width + 2 * kEditMargin, line->height() + 6);
}

void TFormDebugger::OpenDumpEditor(uint16_t address, int group, QLabel* line)
{
    EnableLists(false);
    MarkEdited(line);
    // The field takes eight bytes in the core's radix; it is attached again each time the editor
    // opens.
    NumberEdit* field = NumberEdit::Attach(MeEditDump, NumberWidth::EightBytes, !core_->Decimal(), true);
    MeEditDump->setText(Q(editing_->DumpEditorText(address)));
    // The Tag keeps the line's first address for MeEditDumpKeyPress.
    MeEditDump->setProperty("Tag", address);
    PlaceOver(MeEditDump, line, kDumpBytesColumn, 32);
    MeEditDump->show();
    MeEditDump->raise();
    MeEditDump->setFocus();
    // The clicked byte group is selected, at a column that depends on the radix.
    field->SelectAt(GroupColumn(group, core_->Decimal()));
}

void TFormDebugger::MeEditDumpKeyPress(int key)
{
    if (key == 27) {
        CloseLineEditor(MeEditDump, false);
        return;
    }
    // The address comes back from the Tag stored when the editor opened.
    const uint16_t address = uint16_t(MeEditDump->property("Tag").toInt());
    const DebuggerEditing::DumpAnswer answer = editing_->EnterDump(address, MeEditDump->displayText().toStdString());
    switch (answer.kind) {
    case DebuggerEditing::DumpAnswer::kTooLarge:
        Beep();
        // When a byte is too large, the editor stays open with that byte's group selected for
        // correction.
        NumberEdit::Of(MeEditDump)->SelectAt(GroupColumn(answer.group, core_->Decimal()));
        break;
    case DebuggerEditing::DumpAnswer::kTooFew:
        Beep();
        // Too few bytes beep and close the editor; it still closes with stored set, which runs
        // FormShow.
        CloseLineEditor(MeEditDump, true);
        break;
    case DebuggerEditing::DumpAnswer::kWritten:
        CloseLineEditor(MeEditDump, true);
        break;
    }
}

void TFormDebugger::OpenAsciiEditor(uint16_t address, int position, QLabel* line, int count)
{
    EnableLists(false);
    MarkEdited(line);
    TextField text;
    // The field accepts exactly count characters.
    text.count = count;
    NumberEdit* field = NumberEdit::AttachText(MeEditAscii, text);
    MeEditAscii->setText(Q(editing_->AsciiEditorText(address, count)));
    MeEditAscii->setProperty("Tag", address);
    // Eight characters are the text part of a dump line at column 41; any other count is a text
    // list line from column 9. One spare character is added to the width.
    PlaceOver(MeEditAscii, line, count == 8 ? kDumpCharsColumn : kTextCharsColumn, count + 1);
    MeEditAscii->show();
    MeEditAscii->raise();
    MeEditAscii->setFocus();
    field->SelectAt(position);
}

void TFormDebugger::MeEditAsciiKeyPress(int key)
{
    // Only Enter (13) and Esc (27) arrive here. Enter hands the text over as Latin-1 bytes; Esc
    // closes without writing.
    if (key == 13)
        editing_->EnterAscii(uint16_t(MeEditAscii->property("Tag").toInt()),
                             MeEditAscii->displayText().toLatin1().toStdString());
    CloseLineEditor(MeEditAscii, key == 13);
}

void TFormDebugger::CloseLineEditor(QLineEdit* editor, bool stored)
{
    // The remembered control is made opaque again whatever its Tag.
    if (editedControl_)
        editedControl_->setAutoFillBackground(true);
    editedControl_ = nullptr;
    editor->hide();
    EnableLists(true);
    // Only a store runs the full refresh.
    if (stored)
        FormShow();
}

void TFormDebugger::OpenInlineAssembler(uint16_t address, bool preload)
{
    EnableLists(false);
    TextField text;
    // The line opens with a prefix from editing_ for this address; the user types after it.
    text.prefix = Q(editing_->AssemblerPrefix(address));
    // The field's width and letter case follow the core, so typed mnemonics appear in the
    // listing's case.
    text.count = editing_->AssemblerWidth();
    text.letterCase = core_->UpperCase() ? LetterCase::Upper : LetterCase::Lower;
    text.printableOnly = false;
    NumberEdit::AttachText(MeInlineAsm, text);
    MeInlineAsm->setText(text.prefix + (preload ? Q(editing_->AssemblerPreload(address)) : QString()));
    MeInlineAsm->setProperty("Tag", address);
    assemblerPreload_ = preload;
    // Over the whole line, so nothing of the instruction shown there stays beside the typed one.
    PlaceOver(MeInlineAsm, dump.back(), 0, -1);
    MeInlineAsm->show();
    MeInlineAsm->raise();
    MeInlineAsm->setFocus();
    // A preloaded instruction is fully selected so typing replaces it; otherwise the caret waits
    // right after the prefix.
    if (preload)
        MeInlineAsm->selectAll();
    else
        MeInlineAsm->setCursorPosition(DebuggerEditing::kAssemblerPrefix);
}

void TFormDebugger::MeInlineAsmKeyPress(int key)
{
    if (key == 27) {
        // Esc closes with stored set, so FormShow shows every instruction entered so far.
        CloseLineEditor(MeInlineAsm, true);
        return;
    }
    const uint16_t address = uint16_t(MeInlineAsm->property("Tag").toInt());
    // The prefix's kAssemblerPrefix characters are cut off; only the typed instruction goes to
    // editing_.
    const DebuggerEditing::AssemblerAnswer answer =
        editing_->EnterAssembler(address, MeInlineAsm->displayText().mid(DebuggerEditing::kAssemblerPrefix).toStdString());
    if (answer.error >= 0) {
        Beep();
        // The error position counts from the instruction, so the prefix length is added to select
        // the wrong character in the line.
        NumberEdit::Of(MeInlineAsm)->SelectAt(answer.error + DebuggerEditing::kAssemblerPrefix);
        return;
    }
    Redraw();
    // A line that assembles redraws the list and opens the assembler again at the next address, in
    // the same preload mode.
    OpenInlineAssembler(answer.next, assemblerPreload_);
}

// ---------------------------------------------------------------- lines and nesting

void TFormDebugger::LinesMdown(QLabel* sender, Qt::MouseButton button, bool doubleClick, Qt::KeyboardModifiers keys)
{
    // Every press clears any earlier pending press first.
    PanelDump->setProperty("Tag", -1);
    // Alt and the middle button never start a line action.
    if ((keys & Qt::AltModifier) || button == Qt::MiddleButton)
        return;
    // Only a single right press or a left double-click arms the release, by storing the line's
    // Tag.
    if ((button == Qt::RightButton && !doubleClick) || (button == Qt::LeftButton && doubleClick))
        PanelDump->setProperty("Tag", sender->property("Tag"));
}

void TFormDebugger::LinesMup(QLabel* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, int column)
{
    // A release without an armed press does nothing, so a plain left click on a line has no
    // effect.
    if (PanelDump->property("Tag").toInt() < 0)
        return;
    PanelDump->setProperty("Tag", -1);
    // The selected breakpoint row, or -1 when none is selected, goes along so that list_ can use
    // it.
    const QList<QListWidgetItem*> selected = ClbBreakPoints->selectedItems();
    const DebuggerList::LineAction action =
        list_->LineReleased(sender->property("Tag").toInt(), column, button == Qt::LeftButton,
                            keys & Qt::ControlModifier, keys & Qt::ShiftModifier,
                            selected.isEmpty() ? -1 : ClbBreakPoints->row(selected.first()));
    switch (action.kind) {
    case DebuggerList::LineAction::kNothing:
        break;
    case DebuggerList::LineAction::kBreakpointSet:
        RefreshBreakpointList();
        break;
    case DebuggerList::LineAction::kNested:
        // A nesting also changes the nesting list, and then falls through to update the list
        // choice and redraw like any other list change.
        RefreshNestings();
        [[fallthrough]];
    case DebuggerList::LineAction::kListChanged:
        ShowListChoice();
        Redraw();
        break;
    case DebuggerList::LineAction::kOpenAssembler:
        OpenInlineAssembler(action.address, action.preload);
        break;
    case DebuggerList::LineAction::kOpenDump:
        OpenDumpEditor(action.address, action.position, sender);
        break;
    case DebuggerList::LineAction::kOpenAscii:
        OpenAsciiEditor(action.address, action.position, sender, action.count);
        break;
    }
}

// The combo boxes, the list label's menu and the list's hint follow the list's source and type.
void TFormDebugger::ShowListChoice()
{
    // The combos are set in code, which fires no activated signal.
    CbListSrc->setCurrentIndex(core_->SelectedSource());
    CbListType->setCurrentIndex(core_->ListType());
    ShowListHint();
}

void TFormDebugger::LbNestingsDblClick()
{
    // Nothing changes when there is no nesting to go back from.
    if (!list_->PopNesting())
        return;
    ShowListChoice();
    RefreshNestings();
    Redraw();
}

// ---------------------------------------------------------------- find and the value menus

void TFormDebugger::FindNext(bool fromStart)
{
    const FindPattern& pattern = findWindow_->Pattern();
    // fromStart is true when the find window's button starts the search and false when F3 goes on
    // from the last find.
    const DebuggerList::FindResult result = list_->FindNext(fromStart, pattern.Bytes(), pattern.Mask());
    if (result == DebuggerList::FindResult::kFound) {
        Redraw();
    } else if (XmlReadBool(XmlFindNode(SettingsNodes, "General"), "show-not-found-message-in-debugger", true)) {
        ShowLangMessage(this, kSection, "err.Find.Title",
                        result == DebuggerList::FindResult::kWrappedAround ? "err.Find.WrapAround" : "err.Find.NotFound",
                        BoxIcon::Information);
    } else {
        Beep();
    }
    // The debugger gets the focus back from the find window, which hides itself.
    activateWindow();
}

void TFormDebugger::MiDbgToMClick(int item)
{
    // The Tag that ShowPopup stored picks the source value, and item selects the target MEMn and
    // the operation.
    list_->ValueToMem(item, PopupValToMem->property("Tag").toInt());
    CbListSrc->setCurrentIndex(core_->SelectedSource());
    // CbListChange(true) hands the source to the core again, then checks control and refreshes the
    // window.
    CbListChange(true);
}
