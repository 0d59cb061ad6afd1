/*
 * Shows a vector of CP932 rows as a read-only table and keeps one rectangle of cells selected. The
 * model converts a cell to text when the view asks for it, and new rows come in through a model
 * reset, after which the view must set its current cell again. Mouse events are filtered so that
 * only the left button changes the selection, and the copy and select-all keys leave as signals.
 * Whenever a change empties the selection, KeepOneCellSelected() puts one cell back.
 */
#include "main/ui/grid_model.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/qt/qt_text.h"

namespace {

// The grid's cell size.
constexpr int kColumnWidth = 160;
constexpr int kRowHeight = 24;

}  // namespace

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent), rows_(1) {}

void GridModel::ReplaceRows(std::vector<pelq::IdRow> rows) {
    // The view counts on index(0, 0) being valid, so the model never goes below one row.
    if (rows.empty()) rows.resize(1);
    // A reset clears the view's current cell and selection without a selectionChanged signal, so
    // KeepOneCellSelected() does not run. GridView::ReplaceRows() sets a cell afterwards; a direct
    // call through Grid() does not.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void GridModel::SetHeader(int column, const QString& text) {
    // at() throws std::out_of_range for a column other than 0 or 1; a negative one becomes a huge
    // index and throws too.
    header_.at(static_cast<std::size_t>(column)) = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a question about rows beneath a cell, and a table has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const pelq::IdRow& row = rows_[static_cast<std::size_t>(index.row())];
    return pelq::qt::FromCp932(index.column() == 0 ? row.id : row.password);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    if (role == Qt::DisplayRole) return header_[static_cast<std::size_t>(section)];
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

GridView::GridView(QWidget* parent) : QTableView(parent), grid_(new GridModel(this)) {
    setModel(grid_);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectItems);
    setSelectionMode(ContiguousSelection);  // one rectangle between anchor and current cell
    setTabKeyNavigation(false);             // Tab leaves the grid, as it did
    setWordWrap(false);
    setCornerButtonEnabled(false);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(1);

    QHeaderView* header = horizontalHeader();
    header->setDefaultSectionSize(kColumnWidth);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);  // the header row is never selected
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFixedHeight(kRowHeight);

    // Needs the selection model that setModel() created above. Another setModel() would bring a
    // new one without this connection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &GridView::KeepOneCellSelected);
    setCurrentIndex(grid_->index(0, 0));
}

int GridView::RowCount() const { return grid_->rowCount() + 1; }

void GridView::ReplaceRows(std::vector<pelq::IdRow> rows) {
    // Read before the reset loses it. With no current cell the column is -1, which becomes 0.
    const int column = std::max(currentIndex().column(), 0);
    grid_->ReplaceRows(std::move(rows));
    setCurrentIndex(grid_->index(0, column));
    scrollToTop();
}

GridView::Block GridView::Selection() const {
    const QItemSelection selection = selectionModel()->selection();
    // Falls back to a single cell, so the caller gets a block with at least one cell in it.
    if (selection.isEmpty()) {
        const QModelIndex cell = currentIndex().isValid() ? currentIndex() : grid_->index(0, 0);
        return {cell.column(), cell.row(), cell.column(), cell.row()};
    }
    // Starts inside out, with left 2 and right -1, so that the first range sets all four bounds.
    // Rows 0 to 2 and 3 to 5 of column 1 come out as {1, 0, 1, 5}.
    Block block{GridModel::kColumns, grid_->rowCount(), -1, -1};
    for (const QItemSelectionRange& range : selection) {
        block.left = std::min(block.left, range.left());
        block.top = std::min(block.top, range.top());
        block.right = std::max(block.right, range.right());
        block.bottom = std::max(block.bottom, range.bottom());
    }
    return block;
}

void GridView::Select(QModelIndex anchor, QModelIndex current) {
    // Moving the current cell would scroll it into view.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    setCurrentIndex(anchor);  // also the anchor of later Shift extensions
    // NoUpdate moves the current cell alone; the next line then selects the whole rectangle in one
    // step. QItemSelection sorts the corners, so an anchor at row 4, column 1 and a current cell
    // at row 2, column 0 select rows 2 to 4 of both columns.
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(anchor, current), QItemSelectionModel::ClearAndSelect);
    setAutoScroll(scrolls);
}

QItemSelectionModel::SelectionFlags GridView::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    // A click beside the cells changes nothing, and only the left button
    // selects.
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    // The event is null when code moves the current cell, as setCurrentIndex() does, so it is
    // tested before its type is read.
    if (event &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<const QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return QItemSelectionModel::NoUpdate;
    }
    return QTableView::selectionCommand(index, event);
}

void GridView::keyPressEvent(QKeyEvent* event) {
    // Without this the view would put the current cell alone on the
    // clipboard, as plain text only.
    if (event == QKeySequence::Copy) {
        event->accept();
        emit CopyKeyPressed();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        event->accept();
        emit SelectAllKeyPressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

// The right button only opens the context menu; the selection stays as it
// was, as does the current cell.
void GridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) QTableView::mousePressEvent(event);
    else event->accept();
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
    // A move has no button of its own, so the held ones are looked at: plain hovering and any drag
    // with the left button among them go to the base class.
    if (event->buttons() == Qt::NoButton || (event->buttons() & Qt::LeftButton))
        QTableView::mouseMoveEvent(event);
    else event->accept();
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
    // Here button() is the one let go, so releasing the right button does not end a drag the left
    // one is still making.
    if (event->button() == Qt::LeftButton) QTableView::mouseReleaseEvent(event);
    else event->accept();
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) QTableView::mouseDoubleClickEvent(event);
    else event->accept();
}

void GridView::KeepOneCellSelected() {
    // Also ends the recursion: the select() below raises selectionChanged again, and that nested
    // call finds a selection and returns.
    if (selectionModel()->hasSelection()) return;
    const QModelIndex cell = currentIndex().isValid() ? currentIndex() : grid_->index(0, 0);
    selectionModel()->select(cell, QItemSelectionModel::Select);
}
