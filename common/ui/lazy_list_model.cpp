/*
 * Serves a flat list from callbacks asked one cell at a time, and shows it in a table view made to
 * act as a list. LazyListModel keeps only a row count, the headers and the alignments, and data()
 * and FindRow call the Cells functions for each cell they need. LazyListView sets one fixed row
 * height measured from the style, and changes what Home, End, Left, Right and typed keys do.
 * ShowLazyList puts a ColumnKeeper under the view that refits the columns on a reset, a data
 * change, a vertical scroll or a viewport resize; FitLazyListColumns finds that keeper by its
 * object name, so it does nothing before ShowLazyList has run. SelectedRows and SelectRows pass
 * selections as runs of rows, with one range for each run.
 */
#include "lazy_list_model.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "column_fit.h"

namespace {

// No screen shows more rows of a list at once.
constexpr int kMostRowsInView = 256;

// The key by which KeeperOf finds the keeper among the view's direct children.
const char kColumnKeeperName[] = "LazyListColumns";

// Widens the columns of a lazy list's view for the rows that come into view, told from the
// scroll bar, which counts rows.
class ColumnKeeper : public QObject {
public:
    // Parented to the view, so it is deleted with it; it filters the viewport's events to see
    // resizes.
    ColumnKeeper(LazyListView* view, std::vector<int> floors) : QObject(view), view_(view), floors_(std::move(floors))
    {
        setObjectName(QLatin1String(kColumnKeeperName));
        view->viewport()->installEventFilter(this);
    }

    // fromTop: the list was reset, and is shown from its first row.
    void Fit(bool widenOnly, bool fromTop = false)
    {
        // After a reset the fit starts at row 0 whatever the bar shows; otherwise the bar's value
        // is the top row, e.g. 1000 fits rows 1000 to 1255.
        const int top = fromTop ? 0 : view_->verticalScrollBar()->value();
        // Callers pass widenOnly false only on a reset and from FitLazyListColumns; scrolling,
        // resizes and data changes pass true.
        FitColumnsToRows(view_, view_->header(), floors_, top, top + kMostRowsInView - 1, widenOnly);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A larger viewport can show rows not yet fitted.
        if (event->type() == QEvent::Resize)
            Fit(true);
        // The event is passed on and not consumed, so the viewport still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    LazyListView* view_;
    std::vector<int> floors_;
};

// Gives null when ShowLazyList has not run on the view; the cast relies on the child of that name
// being a ColumnKeeper.
ColumnKeeper* KeeperOf(const LazyListView* view)
{
    return static_cast<ColumnKeeper*>(
        view->findChild<QObject*>(QLatin1String(kColumnKeeperName), Qt::FindDirectChildrenOnly));
}

}  // namespace

LazyListModel::LazyListModel(const QStringList& headers, std::vector<Qt::Alignment> alignments, Cells cells,
                             QObject* parent)
    : QAbstractTableModel(parent), headers_(headers), alignments_(std::move(alignments)), cells_(std::move(cells))
{
    // Pads missing alignments with left and vertically centred, and drops extra ones, so a column
    // always has an alignment; e.g. three headers and one alignment give the given one, then left,
    // then left.
    alignments_.resize(static_cast<size_t>(headers_.size()), Qt::AlignLeft | Qt::AlignVCenter);
}

void LazyListModel::Reset(int rows)
{
    // A reset rather than row insertions: views drop their selection and scroll position and ask
    // rowCount again once.
    beginResetModel();
    // A negative count becomes an empty list.
    rows_ = std::max(rows, 0);
    endResetModel();
}

void LazyListModel::RowChanged(int row)
{
    // Rows outside the list are ignored; the change covers every column of the row.
    if (row >= 0 && row < rows_)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int LazyListModel::FindRow(const QString& text, int from) const
{
    // An empty text would match the first row tried, so it finds nothing instead.
    if (rows_ == 0 || text.isEmpty())
        return -1;
    // Clamped into the list, so -5 starts at row 0 and a row past the end starts at the last row.
    from = std::clamp(from, 0, rows_ - 1);
    const int count = std::min(rows_, kFindRows);
    for (int i = 0; i < count; ++i) {
        // Wraps past the end: with 10 rows and from 8, rows 8, 9, 0 … 7 are tried; a longer list
        // is searched only for kFindRows rows on from from.
        const int row = (from + i) % rows_;
        if (cells_.text(row, 0).startsWith(text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

int LazyListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : rows_;
}

int LazyListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant LazyListModel::data(const QModelIndex& index, int role) const
{
    // Rows at or past rows_ return nothing and never reach the Cells functions.
    if (!index.isValid() || index.row() >= rows_)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cells_.text(index.row(), index.column());
    case Qt::DecorationRole:
        // An icon goes only in the first column, and only when an icon function is set; with no
        // tip function the tip is empty.
        if (index.column() == 0 && cells_.icon)
            return cells_.icon(index.row());
        return {};
    case Qt::ToolTipRole:
        return cells_.tip ? cells_.tip(index.row()) : QString();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignments_[static_cast<size_t>(index.column())]);
    default:
        return {};
    }
}

QVariant LazyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the columns get the base class's answer.
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return headers_[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignments_[static_cast<size_t>(section)]);
    return {};
}

bool LazyListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // Only a horizontal header's display or edit text can be set; the signal repaints that one
    // section.
    headers_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

LazyListView::LazyListView(QWidget* parent) : QTableView(parent)
{
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list, as it leaves any list, in place of going from cell to cell.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The scroll bar counts rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    // Fixed rows, all of FitRowHeight's height, let the vertical header place any row without
    // asking the model for sizes.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets FitRowHeight set a height below the header's own minimum.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    // The last column takes whatever width the others leave.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FitRowHeight();
    // The icon size is part of the measured row height, so a change measures again.
    connect(this, &QAbstractItemView::iconSizeChanged, this, [this] { FitRowHeight(); });
}

void LazyListView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    QTableView::setSelectionModel(selectionModel);
    // The header is told of a selection of its own, which stays empty: it marks a column whose
    // every row is selected, and asks that of each row of the list at every painting.
    if (model() && horizontalHeader()->selectionModel() == selectionModel)
        horizontalHeader()->setSelectionModel(new QItemSelectionModel(model(), horizontalHeader()));
}

// Measures a sample item with text and icon through the style, so the height follows the font, the
// style and the icon size; 16 by 16 stands in when no icon size is set.
void LazyListView::FitRowHeight()
{
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.font = font();
    option.fontMetrics = fontMetrics();
    option.text = QStringLiteral("Wg");
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = iconSize().isValid() ? iconSize() : QSize(16, 16);
    const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    // At least 1, so a style that gives no height still gives rows that can be seen.
    verticalHeader()->setDefaultSectionSize(std::max(1, height));
}

void LazyListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Measured after the base class has applied the new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitRowHeight();
}

QModelIndex LazyListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    switch (cursorAction) {
    case MoveHome:
    case MoveEnd: {
        // a list's Home and End go to its first and last row, with Ctrl or without
        const int rows = model() ? model()->rowCount() : 0;
        // An empty list gives no index, and the cursor stays where it is.
        if (rows == 0)
            return {};
        // The column is kept; e.g. with 500 rows End goes to row 499.
        return model()->index(cursorAction == MoveHome ? 0 : rows - 1, current.isValid() ? current.column() : 0);
    }
    case MoveLeft:
    case MoveRight: {
        // The row stays, and with it a selection of many rows; the list scrolls sideways.
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() + (cursorAction == MoveLeft ? -bar->singleStep() : bar->singleStep()));
        return current;
    }
    default:
        return QTableView::moveCursor(cursorAction, modifiers);
    }
}

void LazyListView::keyboardSearch(const QString& search)
{
    // A model that is not a LazyListModel uses Qt's own search.
    auto* rows = qobject_cast<LazyListModel*>(model());
    if (!rows) {
        // Another flat list keeps to a length Qt's own search goes through at once.
        QTableView::keyboardSearch(search);
        return;
    }
    if (rows->Rows() == 0 || search.isEmpty())
        return;
    // Keys typed soon after each other make one text; one key typed again goes on to the next
    // row it begins.
    const bool goesOn = typedAt_.isValid() && typedAt_.elapsed() <= QApplication::keyboardInputInterval();
    typedAt_.start();
    typed_ = goesOn ? typed_ + search : search;
    // True when every key typed so far is the same one, as for "..": then only that key is looked
    // for, and each press steps on to the next row it begins.
    const bool sameKey = typed_.count(typed_.back()) == typed_.size();
    const QModelIndex current = currentIndex();
    int from = current.isValid() ? current.row() : 0;
    // A new text or a repeated key starts after the current row, so repeats cycle; a longer text
    // starts at the current row, which may still match. E.g. row 1 current and rows 2 and 3
    // beginning with ".": the first "." searches from 2 and lands on 2, the second from 3 and
    // lands on 3.
    if (current.isValid() && (!goesOn || sameKey))
        from = (from + 1) % rows->Rows();
    const int found = rows->FindRow(sameKey ? QString(typed_.back()) : typed_, from);
    if (found >= 0)
        setCurrentIndex(rows->index(found, current.isValid() ? current.column() : 0));
}

void ShowLazyList(LazyListView* view, QAbstractItemModel* model, std::vector<int> floors)
{
    view->setModel(model);
    // The first fit, made before the keeper exists, sets the view's least width.
    view->setMinimumWidth(ViewWidthFor(view, FitColumns(view, view->header(), floors)));
    auto* keeper = new ColumnKeeper(view, std::move(floors));
    // The keeper is the context of each connection, so they end with it; a reset refits from row 0
    // and may narrow, while changes and scrolling only widen.
    QObject::connect(model, &QAbstractItemModel::modelReset, keeper, [keeper] { keeper->Fit(false, true); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, keeper, [keeper] { keeper->Fit(true); });
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, keeper, [keeper] { keeper->Fit(true); });
}

void FitLazyListColumns(LazyListView* view)
{
    // Does nothing on a view ShowLazyList has not set up.
    if (ColumnKeeper* keeper = KeeperOf(view))
        keeper->Fit(false);
}

void ScrollRowNearTop(LazyListView* view, int row, int rowsAbove)
{
    const QAbstractItemModel* model = view->model();
    // Without a model, or for a row outside the list, nothing scrolls.
    if (!model || row < 0 || row >= model->rowCount())
        return;
    // E.g. row 10 with rowsAbove 3 puts row 7 at the top; row 2 with rowsAbove 3 puts row 0 there.
    view->scrollTo(model->index(std::max(0, row - rowsAbove), 0), QAbstractItemView::PositionAtTop);
}

RowRuns SelectedRows(const LazyListView* view)
{
    RowRuns rows;
    // Only each range's top and bottom rows are taken, not its columns; with no selection model
    // the runs are empty.
    if (const QItemSelectionModel* selection = view->selectionModel()) {
        for (const QItemSelectionRange& range : selection->selection())
            rows.Add(range.top(), range.bottom());
    }
    return rows;
}

void SelectRows(LazyListView* view, const RowRuns& rows)
{
    QItemSelectionModel* selection = view->selectionModel();
    const QAbstractItemModel* model = view->model();
    if (!selection || !model)
        return;
    const int count = model->rowCount();
    // Within is given the row count before any index is made from the runs.
    const RowRuns within = rows.Within(count);
    // A range for each row would make a selection of millions of ranges, which every later
    // selection is compared with.
    QItemSelection chosen;
    for (const RowRuns::Run& run : within.Runs())
        chosen.append(QItemSelectionRange(model->index(run.first, 0), model->index(run.last, model->columnCount() - 1)));
    // ClearAndSelect replaces whatever was selected before.
    selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    if (!within.empty())
        selection->setCurrentIndex(model->index(within.front(), 0), QItemSelectionModel::NoUpdate);
}
