#pragma once
// The cut list: one row per distinct profile piece (article, direction, length, cut angles,
// quantity) with the piece identifiers and position labels production needs. Equal pieces merge
// as they arrive. Row 0 is the header; cells are texts as the reports and the material lists read them.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace calc {

class CutList {
public:
    enum Column {
        ColNumber = 0,
        ColArticle = 1,
        ColType = 2,
        ColMark = 3,
        ColLength = 4,
        ColAngle1 = 5,
        ColAngle2 = 6,
        ColQuantity = 7,
        ColTotal = 8,
        ColIds = 9,
        ColLabels = 10,
        ColFlag = 11, // hidden
        ColumnCount = 12
    };
    using Row = std::array<QString, ColumnCount>;

    CutList();

    int rowCount() const { return int(rows_.size()); }
    const Row& row(int r) const { return rows_.at(std::size_t(r)); }
    const QString& cell(int col, int r) const { return rows_.at(std::size_t(r))[std::size_t(col)]; }
    void setCell(int col, int r, const QString& text) { rows_.at(std::size_t(r))[std::size_t(col)] = text; }

    // Header texts of columns 0-7; column 8 gets "Итог" when the totals are done.
    void writeHeader();
    // A row as it stands, not merged with equal pieces; returns its index.
    int appendRow(const Row& row = {}) {
        rows_.push_back(row);
        return rowCount() - 1;
    }
    // Drops every row after the header.
    void cutToHeader() { rows_.resize(1); }
    void removeRow(int r) { rows_.erase(rows_.begin() + r); }

    // Decimal separator of the numbers written into the cells.
    QChar separator = u'.';
    // Production batch: identifiers and labels are kept only while it is set.
    bool productionFlag = false;
    // Asked when a piece arrives without an article; it throws to end the run or returns to add it.
    std::function<void(const QString& message)> onEmptyArticle;

    void AddToSg1(const QString& Article, const QString& Mark, double Length, double Angle1, double Angle2,
                  double Quantity, const QString& Ids, const QString& Labels, const QString& Flag);
    // A row by name: equal lengths add up; a different length turns the row into a total of length 1.
    void AddtoSg1N(const QString& Name, const QString& Mark, double Length, double Angle1, double Angle2,
                   double Quantity);

    // "0.#" and "0.###": at most that many decimals, rounded half away from zero on the decimal value.
    QString formatPiece(double v) const;
    QString formatTotal(double v) const;

private:
    std::vector<Row> rows_;
};

inline constexpr auto kEmptyArticleMessage =
    u"Попытка расчитать профиль без названия! Проверте список профилей!";

// Reorders two comma lists together by the label items (shorter first, then by text).
void SortCommaLists(QString& Labels, QString& Ids);

// An integer as the cells and the rule parameters write it.
QString IntegerText(long long value);

// Fixed notation with at most maxDecimals decimals and no trailing zeros, rounded half away from
// zero on the value's 15-digit decimal form (1234.45 gives 1234.5, not 1234.4).
QString FormatTrimmed(double value, int maxDecimals, QChar separator = u'.');

} // namespace calc
