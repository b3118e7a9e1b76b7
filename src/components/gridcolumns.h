#pragma once
// The column collection of a data grid, kept apart from the widget so that exports and layouts read
// and change it without a window. Until columns are added by hand the collection follows the
// dataset: one column per visible field, in field order.

#include "platform/dataset/dataset.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

namespace components {

enum class ColumnButtonStyle { Auto, Ellipsis, None };

class TKColumn;

class TKColumnTitle {
public:
    explicit TKColumnTitle(const TKColumn& column) : column_(&column) {}
    // The stored caption when one was set, else the field's display label, else the field name.
    QString GetCaption() const;
    void SetCaption(const QString& caption);
    bool captionStored() const { return captionStored_; }

private:
    const TKColumn* column_;
    QString caption_;
    bool captionStored_ = false;
};

class TKColumn {
public:
    TKColumn(dataset::DataSet* dataSet, QString fieldName);

    const QString& FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name) { fieldName_ = name; }
    // The field this column shows while the dataset is open; none otherwise.
    dataset::Field* GetField() const;

    TKColumnTitle& Title() { return title_; }
    const TKColumnTitle& Title() const { return title_; }

    // Pixels; -1 until a width was set (the view then picks one from the font).
    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r) { readOnly_ = r; }
    ColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(ColumnButtonStyle s) { buttonStyle_ = s; }
    QStringList PickList;
    int DropDownRows = 7;

    dataset::DataSet* dataSet() const { return dataSet_; }

private:
    friend class TDBGridColumns;
    dataset::DataSet* dataSet_;
    QString fieldName_;
    TKColumnTitle title_{*this};
    int width_ = -1;
    bool visible_ = true;
    bool readOnly_ = false;
    ColumnButtonStyle buttonStyle_ = ColumnButtonStyle::Auto;
};

class TDBGridColumns {
public:
    TDBGridColumns() = default;
    TDBGridColumns(const TDBGridColumns&) = delete;
    TDBGridColumns& operator=(const TDBGridColumns&) = delete;

    void setDataSet(dataset::DataSet* ds);
    dataset::DataSet* dataSet() const { return dataSet_.data(); }

    int count() const { return int(columns_.size()); }
    // nullptr for an index outside the collection.
    TKColumn* GetColumn(int index) const;
    int indexOf(const TKColumn& c) const;
    // First column showing the field (names compared without case); -1 when none.
    int indexOfField(const QString& fieldName) const;

    // Adding a column by hand stops the collection from following the dataset's fields.
    TKColumn& add(const QString& fieldName);
    void clear();
    void move(int from, int to);
    bool customized() const { return customized_; }
    // Back to one column per visible field; widths, captions and button styles of fields that keep a
    // column survive.
    void rebuildDefault();
    // For default columns: follow a change of the dataset's fields (open, close, moves, visibility).
    void fieldsChanged();

private:
    QPointer<dataset::DataSet> dataSet_;
    std::vector<std::unique_ptr<TKColumn>> columns_;
    bool customized_ = false;
};

} // namespace components
