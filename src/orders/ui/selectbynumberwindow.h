#pragma once
// "Форма выделения заказов по №": numbers typed into a list select orders of the browser's grid.

#include "orders/ordermarking.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace orders {

class SelectByNumberWindow : public QDialog {
    Q_OBJECT
public:
    SelectByNumberWindow(TMrkState& state, data::TDM& dm, components::TBookmarkList& selection, QWidget* parent = nullptr);

    void BitBtn3Click();
    void BitBtn4Click();

    QLineEdit* Edit1;
    QPlainTextEdit* Memo1;
    QCheckBox* append; // "Довыделить"

private:
    void showLines();
    void readLines();

    TMrkState& state_;
    data::TDM& dm_;
    components::TBookmarkList& selection_;
};

} // namespace orders
