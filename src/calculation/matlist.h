#pragma once
// Material-list items and the lists the calculation fills with them.

#include "base/errors.h"

#include <QString>
#include <vector>

// One material-list item.
struct matlist {
    QString name;
    QString formula; // the quantity formula after substitution, blanks removed
    QString mark;
    QString unit;
    QString group;
    QString article;
    QString flag;
    QString ids;
    QString positions;
    int materialId = 0;
    int ART = 0;
    int reserved1 = 0;
    int ZGroup = 0;
    int reserved2 = 0;
    double angle1 = 0;
    double angle2 = 0;
    double weight = 0;
    double wastePercentage = 0;
    double salePrice = 0;
    double costPrice = 0;
    double divisor = 0;
    double quantity = 0;
    double amount = 0;
    double minimumRemainder = 0;

    // What the pricing and the totals add up: waste, amount, quantity and divisor applied to a price.
    double value(double price) const {
        return divisor == 0 ? 0 : (1 + wastePercentage / 100) * amount * quantity / divisor * price;
    }
};

// One request row: what the cut list passes along with a group into each of its items.
struct ttipr {
    QString typeText;
    QString mark;
    QString ids;
    QString positions;
    double angle1 = 0;
    double angle2 = 0;
    QString flag;
};

// A material list. count() is the index of the last item, -1 when empty; items are appended at
// count() + 1 and never beyond maxIndex.
class MaterialList {
public:
    static constexpr int kDefaultMaxIndex = 10000;

    int count() const { return int(items_.size()) - 1; }
    bool isFull() const { return count() >= maxIndex_; }
    int maxIndex() const { return maxIndex_; }
    void setMaxIndex(int maxIndex) { maxIndex_ = maxIndex; }
    void clear() { items_.clear(); }

    matlist& operator[](int i) { return items_.at(std::size_t(i)); }
    const matlist& operator[](int i) const { return items_.at(std::size_t(i)); }
    matlist& append() { return items_.emplace_back(); }
    const std::vector<matlist>& items() const { return items_; }
    std::vector<matlist>& items() { return items_; }

private:
    std::vector<matlist> items_;
    int maxIndex_ = kDefaultMaxIndex;
};
