#pragma once
// Selecting orders in the browser's grid by typed order numbers: the numbers are collected in a
// list (kept between showings) and the matching orders are selected, replacing or extending the
// selection.

#include "components/bookmarklist.h"

#include <QStringList>

namespace base {
class Prompt;
}
namespace data {
class TDM;
}

namespace orders {

class TMrkState {
public:
    explicit TMrkState(base::Prompt& prompt) : prompt_(prompt) {}

    QStringList lines; // the list, one order number a line

    // "Добавить": the input cut at commas, blanks removed, empty pieces between commas dropped.
    void BitBtn3Click(const QString& input);
    // "Очистить": asks first.
    void BitBtn2Click();
    // "Выделить": appendMode is "Довыделить".
    void BitBtn4Click(data::TDM& dm, components::TBookmarkList& selection, bool appendMode);

private:
    base::Prompt& prompt_;
};

} // namespace orders
