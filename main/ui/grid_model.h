#pragma once
// The batch grid: two columns (ID, password) of CP932 byte-string cells, a
// fixed header row and at least one data row. A model over the rows and a
// view that selects rectangular blocks of data cells, so that a million rows
// stay cheap: nothing is stored per cell beyond the bytes.
#include <array>
#include <vector>

#include <QAbstractTableModel>
#include <QTableView>

#include "main/batch/idlist.h"

class GridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumns = 2;

    explicit GridModel(QObject* parent = nullptr);

    // Data rows from 0; grid row r is data row r - 1.
    const std::vector<pelq::IdRow>& Rows() const noexcept { return rows_; }
    // Replaces every data row at once; an empty list is taken as one empty row.
    void ReplaceRows(std::vector<pelq::IdRow> rows);

    void SetHeader(int column, const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<pelq::IdRow> rows_;
    std::array<QString, kColumns> header_;
};

class GridView : public QTableView {
    Q_OBJECT

public:
    // A block of data cells, bounds inclusive, rows counted from data row 0.
    struct Block {
        int left;
        int top;
        int right;
        int bottom;
        bool operator==(const Block&) const = default;
    };

    explicit GridView(QWidget* parent = nullptr);

    GridModel& Grid() noexcept { return *grid_; }
    const GridModel& Grid() const noexcept { return *grid_; }

    // The grid's row count: the header row and the data rows.
    int RowCount() const;

    // Replaces the data rows; the selection goes back to the first data row
    // in the current column and the view to the top.
    void ReplaceRows(std::vector<pelq::IdRow> rows);

    Block Selection() const;
    // `anchor` and `current` are opposite corners; the view is not scrolled.
    void Select(QModelIndex anchor, QModelIndex current);

signals:
    // The copy and select-all keys, left to the window, which copies and
    // selects as its menu does.
    void CopyKeyPressed();
    void SelectAllKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void KeepOneCellSelected();

    GridModel* grid_;
};
