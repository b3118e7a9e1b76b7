#pragma once
// The order header form. It is never shown itself: its two panels are borrowed by the
// construction panel's summary tab and by the offer buffer window.

#include "panel/orderheader.h"

#include <QObject>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace panel {

class OrderHeaderWindow : public QObject {
    Q_OBJECT
public:
    explicit OrderHeaderWindow(OrderHeaderForm& state, QObject* parent = nullptr);
    ~OrderHeaderWindow() override;

    QWidget* PanelA = nullptr; // order date, numbers, customer
    QWidget* PanelB = nullptr; // readiness, manager, assembler, address, telephone, workshop

    QDateEdit *dt = nullptr, *td1 = nullptr;
    QSpinBox *SpinEdit2 = nullptr, *SpinEdit4 = nullptr;
    QLineEdit *Edit2 = nullptr, *edit44 = nullptr, *Edit11 = nullptr, *Edit14 = nullptr;
    QComboBox *Edit8 = nullptr, *edit7 = nullptr;

    // Client names by ID for the customer list.
    std::function<std::vector<std::pair<int, QString>>()> clients;
    // "Справочник": the picked client's ID (<= 0 for none), telephone and address.
    std::function<std::optional<std::tuple<int, QString, QString>>()> pickClient;

    void toControls();   // state -> widgets
    void fromControls(); // widgets -> state

private:
    OrderHeaderForm& state_;
};

} // namespace panel
