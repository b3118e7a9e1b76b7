/*
 * Shows a dataset as a table with buttons in the column titles, on top of Qt's table view, header
 * and item delegate. The view's current cell and the dataset's current record follow each other:
 * model signals lead to syncCurrentRow, and a move by the user goes through currentChanged to
 * setRecNo. The flag syncing_ marks changes the code makes itself, so that neither side answers
 * the other in a loop. The header notes where and with which modifiers the mouse was released;
 * titleClicked turns that into a button number and calls the matching handler. DataGrid fills
 * those handlers with sorting, searching and fixing, reads the column layout when first shown and
 * writes it back when destroyed.
 */
#include "components/ui/datagrid.h"

#include "components/ui/fieldsearchdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <qdrawutil.h>

namespace components {

namespace {

// The title button pictures, 16 by 16 on a transparent ground.
QPixmap titleButtonPixmap(int kind) {
    // The picture is drawn anew at each call. A kind without a case below yields a fully
    // transparent pixmap, so the header can draw the result without testing the kind.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    switch (kind) {
    case TbSortUp:
    case TbSortDown: {
        QPainterPath path;
        // Widget y coordinates grow downwards: the flat side at 5 with the tip at 11 points down,
        // the flat side at 11 with the tip at 5 points up.
        if (kind == TbSortDown) {
            path.moveTo(3, 5);
            path.lineTo(13, 5);
            path.lineTo(8, 11);
        } else {
            path.moveTo(3, 11);
            path.lineTo(13, 11);
            path.lineTo(8, 5);
        }
        path.closeSubpath();
        p.fillPath(path, ink);
        break;
    }
    case TbSortNone:
        p.setPen(QPen(QColor(150, 150, 150), 1.2));
        p.drawLine(QPointF(4, 6), QPointF(12, 6));
        p.drawLine(QPointF(5.5, 8.5), QPointF(10.5, 8.5));
        p.drawLine(QPointF(7, 11), QPointF(9, 11));
        break;
    case TbSearch:
        p.setPen(QPen(ink, 1.6));
        p.drawEllipse(QPointF(6.5, 6.5), 3.8, 3.8);
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
        break;
    case TbFix:
        p.setPen(QPen(ink, 1.4));
        p.drawRect(QRectF(5.5, 2.5, 5, 5));
        p.drawLine(QPointF(3, 8.5), QPointF(13, 8.5));
        p.drawLine(QPointF(8, 8.5), QPointF(8, 14));
        break;
    default:
        break;
    }
    return pm;
}

// Paints rows of the selection as selected, and the ellipsis button of the focused cell.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(CustomDataGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The selected look comes from the model's role alone. The flag is cleared as well as set,
        // so the view's own idea of selection cannot show through.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(KDBGridModel::RowSelectedRole).toBool())
            option->state |= QStyle::State_Selected;
        else
            option->state &= ~QStyle::State_Selected;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TKColumn* column = grid_.Columns().GetColumn(index.column());
        // The focused cell's edit button takes the right end of the cell: its text is laid out
        // beside the button, not under it.
        const bool button = hasEllipsis(index) && index == grid_.currentIndex();
        // Only the copy is narrowed. option.rect keeps the full cell, from which the button's
        // place is worked out again further down.
        QStyleOptionViewItem cell = option;
        if (button)
            cell.rect.setRight(buttonRect(option.rect).left() - 1);
        if (grid_.OnDrawColumnCell && column) {
            // This second copy exists to get the state flags, including the selected one, for the
            // handler. The default drawing uses cell instead, because the base paint calls
            // initStyleOption itself.
            QStyleOptionViewItem o = cell;
            initStyleOption(&o, index);
            auto defaultDraw = [&] { QStyledItemDelegate::paint(painter, cell, index); };
            // With DefaultDrawing on, the handler paints over the finished cell. With it off, the
            // cell is left to the handler, which can still call defaultDraw from its arguments.
            if (grid_.DefaultDrawing)
                defaultDraw();
            DrawColumnCellArgs args{*painter, cell.rect, *column, index.row(), o.state, defaultDraw};
            // Keeps a pen, font or clip set by the handler from leaking into the button below and
            // the cells painted next.
            painter->save();
            grid_.OnDrawColumnCell(args);
            painter->restore();
        } else {
            QStyledItemDelegate::paint(painter, cell, index);
        }
        if (button) {
            const QRect b = buttonRect(option.rect);
            qDrawShadePanel(painter, b, grid_.palette(), false, 1, &grid_.palette().brush(QPalette::Button));
            painter->drawText(b, Qt::AlignCenter, QStringLiteral("…"));
        }
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // A column with a pick list gets a combo box that is editable, so the user may also type a
        // value that is not in the list. Other columns get Qt's standard editor for the value.
        const TKColumn* c = grid_.Columns().GetColumn(index.column());
        if (c && !c->PickList.isEmpty()) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->addItems(c->PickList);
            box->setMaxVisibleItems(c->DropDownRows);
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    bool hasEllipsis(const QModelIndex& index) const {
        const TKColumn* c = grid_.Columns().GetColumn(index.column());
        return c && c->ButtonStyle() == ColumnButtonStyle::Ellipsis;
    }
    // Used both for painting and for the mouse test in mousePressEvent, so the picture and the
    // clickable area agree. QRect::right() is the last pixel inside, hence the + 1: a cell 100
    // wide and 20 high starting at 0 has right 99, w is 18, and the button covers 82 to 99,
    // leaving the text 0 to 81.
    static QRect buttonRect(const QRect& cell) {
        const int w = std::min(cell.height(), 18);
        return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
    }

private:
    CustomDataGrid& grid_;
};

} // namespace

// ---------------------------------------------------------------- title row

DataGridHeader::DataGridHeader(CustomDataGrid& grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid) {
    // The button under the pointer is highlighted, which needs move events while no mouse button
    // is held.
    setMouseTracking(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize DataGridHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(titleRowHeight({QFontMetrics(font()).height()}));
    return s;
}

// Builds the same geometry as paintSection, from the section's place in the viewport and the
// caption's width, so a click is tested against the buttons as they were painted. A missing column
// counts as a caption of width 0.
TitleButtons DataGridHeader::titleButtonsOf(int logicalIndex) const {
    const QRect cell(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    const TKColumn* c = grid_.Columns().GetColumn(logicalIndex);
    const int captionWidth = c ? QFontMetrics(font()).horizontalAdvance(c->Title().GetCaption()) : 0;
    return {cell, captionWidth};
}

void DataGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The base painting leaves the painter clipped to nothing: the buttons paint on a state of their own.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    TKColumn* c = grid_.Columns().GetColumn(logicalIndex);
    const QString caption = c ? c->Title().GetCaption() : QString();
    grid_.TitleCaptionWidth = QFontMetrics(font()).horizontalAdvance(caption);
    // Without a dataset the title stays plain; titleClicked follows the same rule and then tests
    // for no button.
    const dataset::DataSet* ds = grid_.GetDataSource();
    if (!ds || !c)
        return;
    // Reset for each section painted, so the value describes just the section painted last.
    // titleClicked therefore works out the button again instead of relying on it.
    grid_.HotTitleButton = 0;
    grid_.TitleButtonKinds = titleButtonKinds(*ds, c->FieldName());
    const TitleButtons tb{rect, grid_.TitleCaptionWidth};
    painter->save();
    for (int pos = 1; pos <= 2; ++pos) {
        // Positions count from 1 while the kinds are indexed from 0, hence pos - 1 below. A
        // position with a null rectangle is neither painted nor able to become hot.
        const QRect b = tb.buttonRect(pos);
        if (b.isNull())
            continue;
        painter->drawPixmap(b.left() + 1, b.top() + 1,
                            titleButtonPixmap(grid_.TitleButtonKinds[std::size_t(pos - 1)]));
        if (b.contains(mouse_)) {
            // Drawn after the picture and without a fill brush, so only the frame is added and the
            // picture stays visible. The frame looks sunken while the left button is down.
            qDrawShadePanel(painter, b, palette(), pressed_, 1);
            grid_.HotTitleButton = pos;
        }
    }
    painter->restore();
}

void DataGridHeader::mouseMoveEvent(QMouseEvent* e) {
    mouse_ = e->position().toPoint();
    // The whole header is repainted, because the button that loses its highlight may be in another
    // section than the one that gains it.
    viewport()->update();
    QHeaderView::mouseMoveEvent(e);
}

void DataGridHeader::mousePressEvent(QMouseEvent* e) {
    mouse_ = e->position().toPoint();
    pressed_ = e->button() == Qt::LeftButton;
    viewport()->update();
    QHeaderView::mousePressEvent(e);
}

void DataGridHeader::mouseReleaseEvent(QMouseEvent* e) {
    pressed_ = false;
    // Position and modifiers must be stored before the base class runs: it emits sectionClicked
    // from its release handling, and the slot connected in the grid's constructor reads both at
    // once.
    releasePos_ = e->position().toPoint();
    releaseModifiers_ = e->modifiers();
    viewport()->update();
    QHeaderView::mouseReleaseEvent(e);
}

void DataGridHeader::leaveEvent(QEvent* e) {
    // A point above and to the left of the viewport, so that no button stays highlighted after the
    // pointer has left.
    mouse_ = QPoint(-1, -1);
    viewport()->update();
    QHeaderView::leaveEvent(e);
}

// ---------------------------------------------------------------- grid

CustomDataGrid::CustomDataGrid(QWidget* parent)
    : QTableView(parent), model_(columns_, selection_, this), header_(new DataGridHeader(*this)) {
    setHorizontalHeader(header_);
    setModel(&model_);
    setItemDelegate(new GridDelegate(*this));
    // Qt's own selection is switched off. Marked rows are kept in selection_ and reach the
    // delegate through the model's RowSelectedRole.
    setSelectionMode(QAbstractItemView::NoSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    connect(header_, &QHeaderView::sectionClicked, this,
            [this](int logical) { titleClicked(logical, header_->releasePos_, header_->releaseModifiers_); });
    // Only a resize by the user is stored in the column. Without the syncing_ test, the sizes set
    // by applyColumnWidths would be stored too, and a column with a negative, automatic width
    // would be frozen at its first computed one.
    connect(header_, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (!syncing_)
            if (TKColumn* c = columns_.GetColumn(logical))
                c->SetWidth(size);
    });
    connect(header_, &QHeaderView::sectionMoved, this,
            [this](int, int oldVisual, int newVisual) { columnMovedByUser(oldVisual, newVisual); });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        // A row being inserted is the current one: the user types into it, not into the row the
        // cursor came from.
        const dataset::DataSet* ds = GetDataSource();
        // Record numbers start at 1 and rows at 0, so record 5 is row 4. Without a dataset the -1
        // leaves the current cell as it is.
        syncCurrentRow(!ds ? -1 : model_.insertRow() >= 0 ? model_.insertRow() : ds->recNo() - 1);
    });
    connect(&model_, &KDBGridModel::currentRowChanged, this, [this](int row) { syncCurrentRow(row); });
    connect(&model_, &KDBGridModel::editFailed, this, [this](const QString& m) {
        if (OnEditError)
            OnEditError(m);
    });
    applyOptions();
}

CustomDataGrid::~CustomDataGrid() = default;

void CustomDataGrid::setDataSource(dataset::DataSet* ds) {
    model_.setDataSet(ds);
}

dataset::Field* CustomDataGrid::SelectedField() const {
    const TKColumn* c = columns_.GetColumn(SelectedIndex());
    return c ? c->GetField() : nullptr;
}

int CustomDataGrid::SelectedIndex() const {
    // With no current cell the first column counts as selected, and -1 is returned only when there
    // are no columns.
    return currentIndex().isValid() ? currentIndex().column() : (columns_.count() > 0 ? 0 : -1);
}

void CustomDataGrid::setOptions(int options) {
    options_ = options;
    applyOptions();
}

void CustomDataGrid::setReadOnly(bool r) {
    readOnly_ = r;
    applyOptions();
}

void CustomDataGrid::setAllowColumnDrag(bool a) {
    allowColumnDrag_ = a;
    header_->setSectionsMovable(a);
}

void CustomDataGrid::applyOptions() {
    // Editing needs both the dgEditing option and a grid that is not read-only. The model and the
    // view's edit triggers are set from the same condition and must stay in agreement.
    model_.setReadOnly(readOnly_ || !(options_ & dgEditing));
    setEditTriggers(readOnly_ || !(options_ & dgEditing)
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    header_->setVisible(options_ & dgTitles);
    verticalHeader()->setVisible(options_ & dgIndicator);
    header_->setSectionResizeMode((options_ & dgColumnResize) ? QHeaderView::Interactive
                                                              : QHeaderView::Fixed);
    // Qt's table has one switch for all grid lines, so either of the two options turns on both the
    // column and the row lines.
    setShowGrid((options_ & (dgColLines | dgRowLines)) != 0);
    setTabKeyNavigation(options_ & dgTabs);
    header_->setSectionsMovable(allowColumnDrag_);
}

// Copies the sizes on screen into the columns, so an automatic width becomes a fixed number of
// pixels. It relies on section i belonging to column i, which columnMovedByUser maintains.
void CustomDataGrid::storeColumnWidths() {
    for (int i = 0; i < columns_.count(); ++i)
        columns_.GetColumn(i)->SetWidth(header_->sectionSize(i));
}

void CustomDataGrid::applyColumnWidths() {
    // Tells the sectionResized slot that these sizes come from the columns and must not be written
    // back to them.
    syncing_ = true;
    for (int i = 0; i < columns_.count(); ++i) {
        const TKColumn* c = columns_.GetColumn(i);
        int w = c->Width();
        if (w < 0) {
            // As wide as the field's text or title, within reason.
            const dataset::Field* f = c->GetField();
            // A field of size 50 is measured as 30 zeros and one of size 12 as 12; a missing field
            // or a size of 0 counts as 10. A caption wider than that, with 8 pixels added, wins.
            const int chars = f && f->size() > 0 ? std::min(f->size(), 30) : 10;
            w = std::max(fontMetrics().horizontalAdvance(QString(chars, u'0')),
                         fontMetrics().horizontalAdvance(c->Title().GetCaption()) + 8);
        }
        header_->resizeSection(i, w);
        setColumnHidden(i, !c->Visible());
    }
    syncing_ = false;
}

void CustomDataGrid::columnMovedByUser(int oldVisual, int newVisual) {
    if (syncing_)
        return;
    // The view keeps its columns in model order: undo the header's own move and move the column.
    syncing_ = true;
    // This emits sectionMoved again and so re-enters this method, where the syncing_ test at the
    // top ends the call. As each move is undone, visual and logical indexes stay equal and can
    // serve as column indexes below.
    header_->moveSection(newVisual, oldVisual);
    syncing_ = false;
    // Must come before the columns are moved, while header sections and columns still match one to
    // one.
    storeColumnWidths();
    if (TKColumn* c = columns_.GetColumn(oldVisual)) {
        // Copied now because moveField may rearrange the columns; the column is found again by
        // this name afterwards.
        const QString name = c->FieldName();
        dataset::Field* f = c->GetField();
        dataset::DataSet* ds = GetDataSource();
        if (f && ds) {
            // Moving the field keeps default columns in step; the target is the field index of the column
            // now at the new place.
            const TKColumn* target = columns_.GetColumn(newVisual);
            const dataset::Field* tf = target ? target->GetField() : nullptr;
            // If the column at the new place has no field, the visual position itself is used as
            // the field index.
            ds->moveField(*f, tf ? ds->fieldIndex(*tf) : newVisual);
        }
        // moveField may already have shifted the column. When column 0 is dragged to place 2 and
        // the columns have followed, the lookup gives 2 and the move is from 2 to 2; if they have
        // not, it gives 0 and the move is from 0 to 2. A name that is not found falls back to the
        // old place.
        const int now = columns_.indexOfField(name);
        columns_.move(now >= 0 ? now : oldVisual, newVisual);
        model_.columnsChanged();
    }
}

// Moves the current cell to the dataset's row and keeps the column, limited to the last one:
// column 5 in a grid of 3 becomes 2. A row of -1 or past the end leaves the cell alone, but the
// indicator is repainted anyway. syncing_ stops currentChanged from moving the dataset in reply.
void CustomDataGrid::syncCurrentRow(int row) {
    if (syncing_)
        return;
    syncing_ = true;
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    if (row >= 0 && row < model_.rowCount())
        setCurrentIndex(model_.index(row, std::min(col, std::max(0, model_.columnCount() - 1))));
    verticalHeader()->viewport()->update();
    syncing_ = false;
}

void CustomDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    dataset::DataSet* ds = GetDataSource();
    if (syncing_ || !ds || !ds->active() || !current.isValid())
        return;
    const int row = model_.dataSetRow(current.row()); // -1: the row being inserted, no record yet
    // The dataset is moved only if it is on another record, so going sideways within a row does
    // not touch it. Row 4 stands for record 5.
    if (row >= 0 && ds->recNo() != row + 1) {
        syncing_ = true;
        // Moving to another record can throw. The exception ends here because Qt does not support
        // exceptions passing through its event handling.
        try {
            ds->setRecNo(row + 1);
        } catch (const std::exception&) {
        }
        syncing_ = false;
    }
    verticalHeader()->viewport()->update();
}

void CustomDataGrid::mousePressEvent(QMouseEvent* e) {
    // Looked up before the base class handles the press and changes the current cell. The first
    // click on a cell thus only focuses it, and the button reacts once the cell is already
    // current.
    const QModelIndex idx = indexAt(e->position().toPoint());
    // The ellipsis button of the focused cell.
    if (idx.isValid() && idx == currentIndex() && e->button() == Qt::LeftButton) {
        // The cast holds because the constructor installs a GridDelegate; setting another kind of
        // delegate on the grid would break it.
        auto* d = static_cast<GridDelegate*>(itemDelegate());
        if (d->hasEllipsis(idx) &&
            GridDelegate::buttonRect(visualRect(idx)).contains(e->position().toPoint())) {
            emit editButtonClicked();
            if (OnEditButtonClick)
                OnEditButtonClick();
            // The press ends here, so clicking the button neither changes the marked rows nor
            // calls OnCellClick.
            return;
        }
    }
    // Through currentChanged this also moves the dataset to the clicked row. The selection code
    // below works on the dataset's current record and so must come after it.
    QTableView::mousePressEvent(e);
    dataset::DataSet* ds = GetDataSource();
    if (!idx.isValid() || !ds || !ds->active())
        return;
    if (options_ & dgMultiSelect) {
        if (e->modifiers() & Qt::ControlModifier) {
            selection_.SetCurrentRowSelected(!selection_.CurrentRowSelected());
        } else if ((e->modifiers() & Qt::ShiftModifier) && anchorRow_ >= 0) {
            // Marks all rows between the anchor and the click in either direction: anchor row 6
            // and a click on row 3 mark records 4 to 7. Rows marked earlier stay marked.
            const int from = std::min(anchorRow_, idx.row()), to = std::max(anchorRow_, idx.row());
            const auto keep = ds->bookmark();
            // Marking works on the current record, so the dataset walks through the range. The
            // flag keeps the view from following, and the bookmark then brings the dataset back to
            // the clicked record.
            syncing_ = true;
            for (int r = from; r <= to; ++r) {
                ds->setRecNo(r + 1);
                selection_.SetCurrentRowSelected(true);
            }
            if (keep)
                ds->gotoBookmark(*keep);
            syncing_ = false;
        } else {
            // A plain click removes all marks and does not mark the clicked row itself.
            selection_.Clear();
        }
        // Shift leaves the anchor in place, so successive Shift clicks measure from the same row:
        // click 2, then Shift on 5 and on 8, marks 2 to 5 and then 2 to 8.
        if (!(e->modifiers() & Qt::ShiftModifier))
            anchorRow_ = idx.row();
        viewport()->update();
    }
    if (OnCellClick)
        if (TKColumn* c = columns_.GetColumn(idx.column()))
            OnCellClick(*c);
}

void CustomDataGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    // Runs before the base class, which may open the cell's editor on a double click.
    if (OnDblClick)
        OnDblClick();
    QTableView::mouseDoubleClickEvent(e);
}

void CustomDataGrid::titleClicked(int column, QPoint headerPos, Qt::KeyboardModifiers modifiers) {
    TKColumn* c = columns_.GetColumn(column);
    if (!c)
        return;
    // Stored before any handler is called, since the handlers take the state of Ctrl and Shift
    // from here and not from an event.
    titleModifiers_ = modifiers;
    HotTitleButton = 0;
    if (GetDataSource())
        HotTitleButton = header_->titleButtonsOf(column).hitTest(headerPos);
    switch (HotTitleButton) {
    case 1:
        if (OnSortButtonClick)
            OnSortButtonClick(*c);
        break;
    case 2:
        if (OnSearchButtonClick)
            OnSearchButtonClick(*c);
        break;
    case 3:
        if (OnFixButtonClick)
            OnFixButtonClick(*c);
        break;
    default:
        if (OnTitleClick)
            OnTitleClick(*c);
        break;
    }
    header_->viewport()->update();
}

// ---------------------------------------------------------------- the placed grid

DataGrid::DataGrid(QWidget* parent, GridLayoutContext context, QString formName)
    : TTDBGrid(parent), context_(std::move(context)), formName_(std::move(formName)) {
    // Set in the constructor as defaults, so a form that assigns its own handler later replaces
    // the one given here.
    OnTitleClick = [this](TKColumn& c) { ShiftTitleClick(c); };
    OnSortButtonClick = [this](TKColumn& c) { SortButtonClick(c); };
    OnSearchButtonClick = [this](TKColumn& c) { SearchButtonClick(c); };
    OnFixButtonClick = [this](TKColumn& c) { FixButtonClick(c); };
    showFindKey = [this](dataset::DataSet* ds, const QString& f, const QString& l) {
        ShowFindKey(ds, f, l, this);
    };
    setAllowColumnDrag(true);
}

DataGrid::~DataGrid() {
    // Done in this destructor because the base class, with its columns and header, is still whole
    // at this point.
    saveLayout();
}

void DataGrid::loadLayout() {
    // The layout is read once; hiding and showing the grid again keeps the user's present columns.
    if (layout_)
        return;
    // Without a given form name, the name of the enclosing window is used. That is known only once
    // the grid has been placed in it, which is why loading waits for the first show.
    const QString form = !formName_.isEmpty() ? formName_ : window() ? window()->objectName() : QString();
    layout_.emplace(form, objectName());
    // Puts the sizes on screen into the columns first, so that load starts from real pixel widths.
    storeColumnWidths();
    if (context_.registry || !context_.currentFolder.isEmpty()) {
        layout_->load(context_, Columns());
        gridModel().columnsChanged();
    }
}

void DataGrid::saveLayout() {
    // A grid that was never shown has read no layout, so there is nothing to write back when it is
    // destroyed.
    if (!LayoutLoaded())
        return;
    storeColumnWidths();
    layout_->save(context_, Columns());
}

void DataGrid::showEvent(QShowEvent* e) {
    TTDBGrid::showEvent(e);
    loadLayout();
}

void DataGrid::SortButtonClick(TKColumn& column) {
    dataset::DataSet* ds = GetDataSource();
    if (!ds || !ds->active())
        return;
    SelectedRows().Clear();
    components::sortByColumn(*ds, column.FieldName(), bool(titleModifiers() & Qt::ControlModifier));
    viewport()->update();
    // The header is repainted too, because its button pictures are chosen from the dataset at each
    // painting.
    horizontalHeader()->viewport()->update();
}

void DataGrid::SearchButtonClick(TKColumn& column) {
    dataset::DataSet* ds = GetDataSource();
    if (!ds || !showFindKey)
        return;
    // The search field is looked up only in an open dataset; otherwise the column's own field name
    // is passed on. The title shown falls back to that name in the same way when the column has no
    // field.
    const QString field = ds->active() ? searchFieldOf(*ds, column.FieldName()) : column.FieldName();
    const dataset::Field* f = column.GetField();
    showFindKey(ds, field, f ? f->displayLabel() : column.FieldName());
}

void DataGrid::FixButtonClick(TKColumn& column) {
    // Kept for forms that assign it: the indicator and every column up to the clicked one stay fixed.
    const int idx = Columns().indexOf(column);
    // The count covers the indicator and columns 0 to idx: a click on column 2 gives 4, one for
    // the indicator and three columns.
    if (idx >= 0)
        setFixedCols(idx + 2);
}

void DataGrid::ShiftTitleClick(TKColumn& column) {
    // A click on the title beside the buttons does nothing unless Shift is held, which makes it
    // the same as the search button.
    if (titleModifiers() & Qt::ShiftModifier)
        SearchButtonClick(column);
}

void CustomDataGrid::keyPressEvent(QKeyEvent* e) {
    dataset::DataSet* ds = GetDataSource();
    const bool shiftMove =
        (e->modifiers() & Qt::ShiftModifier) && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down);
    if ((options_ & dgMultiSelect) && ds && ds->active() && shiftMove) {
        // Shift with the arrows extends the selection over the rows passed.
        selection_.SetCurrentRowSelected(true);
        try {
            if (e->key() == Qt::Key_Up)
                ds->prior();
            else
                ds->next();
        } catch (const std::exception&) {
        }
        selection_.SetCurrentRowSelected(true);
        viewport()->update();
        e->accept();
        return;
    }
    // Moving without Shift drops the marks. Keys not listed here, such as Home or the space bar,
    // keep them.
    if ((options_ & dgMultiSelect) && !(e->modifiers() & Qt::ShiftModifier) &&
        (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp ||
         e->key() == Qt::Key_PageDown))
        selection_.Clear();
    QTableView::keyPressEvent(e);
}

void DataGrid::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Insert) {
        // Insert appends: a new record goes to the end, never between the rows.
        dataset::DataSet* ds = GetDataSource();
        // Appending needs an open, writable dataset and a grid that allows editing. The key is
        // accepted even when one of these fails, so Insert never reaches the base class.
        if (ds && ds->active() && !ds->readOnly() && !ReadOnly() && (Options() & dgEditing)) {
            if (Options() & dgMultiSelect)
                SelectedRows().Clear();
            try {
                ds->append();
            } catch (const std::exception&) {
            }
        }
        e->accept();
        return;
    }
    TTDBGrid::keyPressEvent(e);
}

} // namespace components
