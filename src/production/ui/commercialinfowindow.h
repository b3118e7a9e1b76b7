#pragma once
// "Коммерческая информация": the cost of the chosen orders' constructions by category, the saving
// the cutting achieves on each profile, other spending, the total, a markup and the price. The
// profiles are cut on a worker thread while the window is shown; each result comes back on the
// window's thread.

#include "production/commercialinfo.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace orders {

class CommercialInfoWindow : public QDialog {
    Q_OBJECT
public:
    CommercialInfoWindow(CommercialInfo info, std::vector<CommercialCutting::Profile> jobs, QWidget* parent = nullptr);
    ~CommercialInfoWindow() override;

    CommercialInfo& info() { return info_; }
    bool cutting() const { return cutter_.running(); }

    QTableWidget* Constr = nullptr;
    QTableWidget* OptRes = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr;
    QLineEdit *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Spending = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillTables();
    void showRow(int row);
    void ChSum();
    void captions();

    CommercialInfo info_;
    std::vector<CommercialCutting::Profile> jobs_;
    CommercialCutting cutter_;
    bool started_ = false;
    bool writing_ = false;
};

} // namespace orders
