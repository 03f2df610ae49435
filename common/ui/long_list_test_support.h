#pragma once
// Tests only: what a user does on a tape window's list of millions of blocks, and what the list
// must show after it. The tape is a header block followed by millions of empty headless blocks
// (a file of zeros after it); the window's list is "ListViewTape", its buttons "SBtnEditTape",
// "SBtnUp" and "SBtnDelete" (the emulator's tape browser and Tarnwick share them). Each action
// starts with a click on the list's second row.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <climits>
#include <ostream>
#include <string>

#include "common/ui/list_view_test_support.h"

namespace longlist {

// The size of the tape file: millions of blocks, a block for every two bytes of zeros.
inline constexpr int64_t kTapeBytes = int64_t{4} << 20;

// A row counted from the list's first (0, 1, ...) or from its end (-1 the last).
struct Row {
    int n;
    int In(int rows) const { return n >= 0 ? n : rows + n; }
};
inline constexpr int kNoCheck = INT_MIN;

struct Action {
    const char* name;
    bool editMode;
    void (*act)(QWidget& window, QTableView* list);
    // What the list then shows. A count below 0 counts from the list's rows: -1 every row, -2
    // all but one.
    int wantRows;
    Row wantCurrent;        // kNoCheck: none asked
    Row wantFirstSelected;
    int wantSelected;       // kNoCheck: the window's own choice (Ctrl with a key moves only the
                            // current row where many rows can be selected)
    Row wantInView;         // a row scrolled into view
    Row captionRow;         // where the header block then stands
};

inline std::ostream& operator<<(std::ostream& out, const Action& a) { return out << a.name; }

inline void Click(QTableView* list, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                      list->visualRect(list->model()->index(row, 0)).center());
}

inline void Press(QWidget& window, const char* button)
{
    window.findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
}

// Every block but the header block, as Ctrl+A and a Ctrl+click on it choose them.
inline void SelectAllButTheFirst(QTableView* list)
{
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    Click(list, 0, Qt::ControlModifier);
}

inline int Count(int want, int rows) { return want >= 0 ? want : rows + want + 1; }

// The table: each action's list afterwards, for a tape of rows blocks.
inline const Action kActions[] = {
    {"CtrlEnd", false, [](QWidget&, QTableView* list) { QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier); },
     -1, {-1}, {-1}, kNoCheck, {-1}, {0}},
    {"ShiftEnd", true, [](QWidget&, QTableView* list) { QTest::keyClick(list, Qt::Key_End, Qt::ShiftModifier); },
     -1, {-1}, {1}, -2, {-1}, {0}},
    {"CtrlA", true, [](QWidget&, QTableView* list) { QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier); },
     -1, {1}, {0}, -1, {1}, {0}},
    {"ScrollBarToTheEnd", false,
     [](QWidget&, QTableView* list) { list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum()); },
     -1, {1}, {1}, 1, {-1}, {0}},
    // the selection stays whole; the list scrolls sideways
    {"RightKeepsTheSelection", true,
     [](QWidget&, QTableView* list) {
         QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(list, Qt::Key_Right);
     },
     -1, {1}, {0}, -1, {1}, {0}},
    {"MoveUp", true,
     [](QWidget& window, QTableView* list) {
         SelectAllButTheFirst(list);
         Press(window, "SBtnUp");
     },
     -1, {0}, {0}, -2, {0}, {-1}},
    {"Delete", true,
     [](QWidget& window, QTableView* list) {
         SelectAllButTheFirst(list);
         Press(window, "SBtnDelete");
     },
     1, {kNoCheck}, {0}, 0, {0}, {0}},
    // a headless block's caption begins with "."; the same key again goes on to the next
    {"TypedKey", false,
     [](QWidget&, QTableView* list) {
         QTest::keyClick(list, Qt::Key_Period);
         QTest::keyClick(list, Qt::Key_Period);
     },
     -1, {3}, {3}, 1, {3}, {0}},
};

// Runs the action on the window showing the tape of blocks blocks, whose header block's caption
// is caption, and checks the list.
inline void RunAndCheck(QWidget& window, const Action& a, int blocks, const QString& caption)
{
    auto* list = window.findChild<QTableView*>(QStringLiteral("ListViewTape"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(listview::Rows(list), blocks) << "the view holds every block";
    if (a.editMode)
        Press(window, "SBtnEditTape");
    Click(list, 1);
    a.act(window, list);

    const int rows = Count(a.wantRows, blocks);
    EXPECT_EQ(listview::Rows(list), rows);
    if (a.wantCurrent.n != kNoCheck)
        EXPECT_EQ(list->currentIndex().row(), a.wantCurrent.In(rows));
    const int selected = a.wantSelected == kNoCheck ? 0 : Count(a.wantSelected, rows);
    if (a.wantSelected != kNoCheck)
        EXPECT_EQ(listview::SelectedCount(list), selected);
    if (selected > 0) {
        EXPECT_EQ(list->selectionModel()->selection().size(), 1) << "a run of rows is one range";
        EXPECT_TRUE(listview::IsSelected(list, a.wantFirstSelected.In(rows)));
        EXPECT_FALSE(a.wantFirstSelected.In(rows) > 0 && listview::IsSelected(list, a.wantFirstSelected.In(rows) - 1));
    }
    EXPECT_TRUE(listview::InView(list, a.wantInView.In(rows))) << a.wantInView.In(rows);
    EXPECT_EQ(listview::Text(list, a.captionRow.In(rows), 0), caption);
}

}  // namespace longlist
