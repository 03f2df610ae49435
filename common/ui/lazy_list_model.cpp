#include "lazy_list_model.h"

#include <algorithm>

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTreeView>

#include "column_fit.h"

namespace {

// No screen shows more rows of a list at once.
constexpr int kMostRowsInView = 256;

const char kColumnKeeperName[] = "LazyListColumns";

// Widens the columns of a lazy list's view for the rows that come into view. The rows are told
// from the scroll bar alone: asking the view where its rows stand would lay it out, and each
// layout hands it one more batch of rows.
class ColumnKeeper : public QObject {
public:
    ColumnKeeper(QTreeView* view, std::vector<int> floors) : QObject(view), view_(view), floors_(std::move(floors))
    {
        setObjectName(QLatin1String(kColumnKeeperName));
        view->viewport()->installEventFilter(this);
    }

    // fromTop: the list was reset, and is shown from its first row.
    void Fit(bool widenOnly, bool fromTop = false)
    {
        const int top = fromTop ? 0 : view_->verticalScrollBar()->value();
        FitColumnsToRows(view_, view_->header(), floors_, top, top + kMostRowsInView - 1, widenOnly);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            Fit(true);
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeView* view_;
    std::vector<int> floors_;
};

ColumnKeeper* KeeperOf(const QTreeView* view)
{
    return static_cast<ColumnKeeper*>(
        view->findChild<QObject*>(QLatin1String(kColumnKeeperName), Qt::FindDirectChildrenOnly));
}

}  // namespace

LazyListModel::LazyListModel(const QStringList& headers, std::vector<Qt::Alignment> alignments, RowFunction rows,
                             QObject* parent)
    : QAbstractTableModel(parent), headers_(headers), alignments_(std::move(alignments)), rowFunction_(std::move(rows))
{
    alignments_.resize(static_cast<size_t>(headers_.size()), Qt::AlignLeft | Qt::AlignVCenter);
}

void LazyListModel::Reset(int rows)
{
    beginResetModel();
    madeRow_ = -1;
    rows_ = std::max(rows, 0);
    given_ = std::min(rows_, kBatch);
    endResetModel();
}

void LazyListModel::RowChanged(int row)
{
    if (row == madeRow_)
        madeRow_ = -1;
    if (row >= 0 && row < given_)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

const LazyListRow& LazyListModel::RowData(int row) const
{
    if (row != madeRow_) {
        made_ = rowFunction_(row);
        madeRow_ = row;
    }
    return made_;
}

void LazyListModel::FetchUpTo(int row)
{
    const int want = std::min(row + 1, rows_);
    if (want <= given_)
        return;
    // Whole batches, as the view would have fetched them by scrolling.
    const int to = std::min(rows_, (want + kBatch - 1) / kBatch * kBatch);
    beginInsertRows({}, given_, to - 1);
    given_ = to;
    endInsertRows();
}

int LazyListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : given_;
}

int LazyListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant LazyListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= given_)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const QStringList& texts = RowData(index.row()).texts;
        return index.column() < texts.size() ? texts[index.column()] : QString();
    }
    case Qt::DecorationRole:
        if (index.column() == 0)
            return RowData(index.row()).icon;
        return {};
    case Qt::ToolTipRole:
        return RowData(index.row()).tip;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignments_[static_cast<size_t>(index.column())]);
    default:
        return {};
    }
}

QVariant LazyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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
    headers_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool LazyListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && given_ < rows_;
}

void LazyListModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        FetchUpTo(given_);
}

void ShowLazyList(QTreeView* view, QAbstractItemModel* model, std::vector<int> floors)
{
    view->setUniformRowHeights(true);
    // The scroll bar counts rows.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setModel(model);
    view->setMinimumWidth(ViewWidthFor(view, FitColumns(view, view->header(), floors)));
    auto* keeper = new ColumnKeeper(view, std::move(floors));
    QObject::connect(model, &QAbstractItemModel::modelReset, keeper, [keeper] { keeper->Fit(false, true); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, keeper, [keeper] { keeper->Fit(true); });
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, keeper, [keeper] { keeper->Fit(true); });
}

void FitLazyListColumns(QTreeView* view)
{
    if (ColumnKeeper* keeper = KeeperOf(view))
        keeper->Fit(false);
}

void ScrollRowNearTop(QTreeView* view, int row, int rowsAbove)
{
    auto* model = qobject_cast<LazyListModel*>(view->model());
    if (!model || row < 0 || row >= model->Rows())
        return;
    model->FetchUpTo(row);
    view->scrollTo(model->index(std::max(0, row - rowsAbove), 0), QAbstractItemView::PositionAtTop);
}

std::vector<int> SelectedRows(const QTreeView* view)
{
    std::vector<int> rows;
    if (const QItemSelectionModel* selection = view->selectionModel()) {
        for (const QItemSelectionRange& range : selection->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void SelectRows(QTreeView* view, const std::vector<int>& rows)
{
    QItemSelectionModel* selection = view->selectionModel();
    auto* model = qobject_cast<LazyListModel*>(view->model());
    if (!selection || !model)
        return;
    if (!rows.empty())
        model->FetchUpTo(*std::max_element(rows.begin(), rows.end()));
    QItemSelection chosen;
    for (int row : rows) {
        if (row >= 0 && row < model->rowCount())
            chosen.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    }
    selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty() && rows.front() >= 0 && rows.front() < model->rowCount())
        selection->setCurrentIndex(model->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}
