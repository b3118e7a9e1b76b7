#pragma once
// "Создание конструкции": a view of SizesFormState. Typed sizes go to the state as they are
// finished; a refused value is shown and put back.

#include "geometry/sizesform.h"

#include <QDialog>
#include <map>

class QTabWidget;
class QLabel;
class QLineEdit;
class QRadioButton;
class QGridLayout;
class QCheckBox;

namespace geometry {

class SizesFormDialog : public QDialog {
    Q_OBJECT
public:
    // With a registry the input order is read at creation and stored when the window goes.
    SizesFormDialog(SizesFormState& state, ModelGeometry& model, QWidget* parent = nullptr,
                    settings::Registry* registry = nullptr, int clientNumber = 0);
    ~SizesFormDialog() override;

    QLineEdit* field(SizesField f) const { return fields_.at(f); }
    QLabel* preview() const { return preview_; }
    // The result of the last OK.
    const SizesAcceptResult& acceptResult() const { return result_; }
    QSize picture = {493, 493};

    void accept() override;
    void reject() override;

protected:
    // Enter in a size field moves on to the next control instead of closing the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeTab(int tag);
    QLineEdit* addField(QGridLayout* grid, int row, int column, const QString& label, SizesField f);
    void commit(SizesField f);
    void rebuildPoints();
    void applyOrder();
    void refreshPreview();
    void refreshBalcony();

    SizesFormState& state_;
    ModelGeometry& model_;
    settings::Registry* registry_ = nullptr;
    int clientNumber_ = 0;
    SizesAcceptResult result_;
    QTabWidget* tabs_ = nullptr;
    QLabel* preview_ = nullptr;
    std::map<SizesField, QLineEdit*> fields_;
    std::map<int, QWidget*> tabPages_;
    QWidget* points_ = nullptr;
    QRadioButton* heightFirst_ = nullptr;
    QRadioButton* widthFirst_ = nullptr;
    QRadioButton* windows_[3] = {};
    QCheckBox* seam_ = nullptr;
};

} // namespace geometry
