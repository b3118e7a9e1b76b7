#pragma once
// The program's data grid: a table over a client dataset whose titles carry a sort button (showing
// whether the column is part of the index) and a search button, with Ctrl adding secondary sort keys,
// Shift+click on a title opening the field search, Insert appending a record, rows selected with
// Ctrl/Shift clicks into a bookmark list, and a column layout kept per user.

#include "components/gridlayout.h"
#include "components/gridmodel.h"
#include "components/gridsort.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <array>
#include <functional>
#include <optional>

namespace components {

enum GridOption : int {
    dgEditing = 0x1,
    dgAlwaysShowEditor = 0x2,
    dgTitles = 0x4,
    dgIndicator = 0x8,
    dgColumnResize = 0x10,
    dgColLines = 0x20,
    dgRowLines = 0x40,
    dgTabs = 0x80,
    dgRowSelect = 0x100,
    dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400,
    dgCancelOnExit = 0x800,
    dgMultiSelect = 0x1000,
};
constexpr int kDefaultGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                    dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;

class CustomDataGrid;

// One cell being painted. The dataset is not moved while painting: read the row's values with
// DataSet::valueAt(row, field). defaultDraw paints the cell as the grid would.
struct DrawColumnCellArgs {
    QPainter& painter;
    QRect rect;
    TKColumn& column;
    int row;
    QStyle::State state;
    std::function<void()> defaultDraw;
};

// The title row: paints the buttons into each title and tells the grid which one a click hit.
class DataGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit DataGridHeader(CustomDataGrid& grid);
    QSize sizeHint() const override;
    // Title geometry of a column as the last painting used it.
    TitleButtons titleButtonsOf(int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    CustomDataGrid& grid_;
    QPoint mouse_{-1, -1};
    bool pressed_ = false;
    QPoint releasePos_;
    Qt::KeyboardModifiers releaseModifiers_;
    friend class CustomDataGrid;

    // One cell being painted. The dataset is not moved while painting: read the row's values with
    // DataSet::valueAt(row, field). defaultDraw paints the cell as the grid would.
    struct DrawColumnCellArgs {
        QPainter& painter;
        QRect rect;
        TKColumn& column;
        int row;
        QStyle::State state;
        std::function<void()> defaultDraw;
    };
};

class CustomDataGrid : public QTableView {
    Q_OBJECT
public:
    using ColumnEvent = std::function<void(TKColumn& column)>;

    explicit CustomDataGrid(QWidget* parent = nullptr);
    ~CustomDataGrid() override;

    void setDataSource(dataset::DataSet* ds);
    dataset::DataSet* GetDataSource() const { return model_.dataSet(); }
    TDBGridColumns& Columns() { return columns_; }
    const TDBGridColumns& Columns() const { return columns_; }
    TBookmarkList& SelectedRows() { return selection_; }
    // The field of the focused column, or none.
    dataset::Field* SelectedField() const;
    int SelectedIndex() const;
    KDBGridModel& gridModel() { return model_; }

    int Options() const { return options_; }
    void setOptions(int options);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool r);
    bool AllowColumnDrag() const { return allowColumnDrag_; }
    void setAllowColumnDrag(bool a);
    // Fixed columns counting the indicator; Qt's table scrolls them all, so this is kept for callers only.
    int FixedCols() const { return fixedCols_; }
    void setFixedCols(int n) { fixedCols_ = std::max(1, n); }

    // State of the last title painting.
    int HotTitleButton = 0;
    int TitleCaptionWidth = 0;
    std::array<int, 3> TitleButtonKinds{TbSortNone, TbSearch, TbFix};

    // Events; an unassigned one does nothing.
    ColumnEvent OnTitleClick, OnSortButtonClick, OnSearchButtonClick, OnFixButtonClick;
    std::function<void()> OnEditButtonClick;
    std::function<void()> OnDblClick;
    ColumnEvent OnCellClick;
    // An edit the dataset refused (its message); unassigned: the refusal is silent.
    std::function<void(const QString& message)> OnEditError;
    std::function<void(DrawColumnCellArgs& args)> OnDrawColumnCell;
    // When true the grid paints each cell before OnDrawColumnCell runs.
    bool DefaultDrawing = true;

    // A click on a column's title at a point of the header, as the header reports it.
    void titleClicked(int column, QPoint headerPos, Qt::KeyboardModifiers modifiers);
    // Keys held at the title click being handled (read by the default handlers).
    Qt::KeyboardModifiers titleModifiers() const { return titleModifiers_; }

    // Widths of the view written into the columns, and back.
    void storeColumnWidths();
    void applyColumnWidths();

signals:
    void editButtonClicked();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void syncCurrentRow(int row);
    void applyOptions();
    void columnMovedByUser(int oldVisual, int newVisual);

    TDBGridColumns columns_;
    TBookmarkList selection_;
    KDBGridModel model_;
    DataGridHeader* header_;
    int options_ = kDefaultGridOptions;
    bool readOnly_ = false;
    bool allowColumnDrag_ = false;
    int fixedCols_ = 1;
    bool syncing_ = false;
    Qt::KeyboardModifiers titleModifiers_;
    int anchorRow_ = -1;
    friend class DataGridHeader;
};

// Publishes the platform grid's properties; no behaviour of its own.
class TTDBGrid : public CustomDataGrid {
    Q_OBJECT
public:
    using CustomDataGrid::CustomDataGrid;
};

class DataGrid : public TTDBGrid {
    Q_OBJECT
public:
    // formName and the grid's object name place its layout; context may be left empty (no layout).
    explicit DataGrid(QWidget* parent = nullptr, GridLayoutContext context = {}, QString formName = {});
    ~DataGrid() override;

    bool LayoutLoaded() const { return layout_ && layout_->LayoutLoaded(); }
    // Loads the layout once; called when the grid is first shown.
    void loadLayout();
    void saveLayout();

    // Default handlers, assigned at construction.
    void SortButtonClick(TKColumn& column);
    void SearchButtonClick(TKColumn& column);
    void FixButtonClick(TKColumn& column);
    void ShiftTitleClick(TKColumn& column);

    // Opens the field search; tests replace it.
    std::function<void(dataset::DataSet*, const QString& field, const QString& label)> showFindKey;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    GridLayoutContext context_;
    QString formName_;
    std::optional<GridLayout> layout_;
};

} // namespace components
