#pragma once
// "Перегородка": a view of PartitionState. OK builds the partition into the model.

#include "geometry/partition.h"

#include <QDialog>
#include <vector>

class QLineEdit;
class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace geometry {

class PartitionDialog : public QDialog {
    Q_OBJECT
public:
    PartitionDialog(PartitionState& state, ModelGeometry& model, QWidget* parent = nullptr);

    QLineEdit* field(PartitionField f) const;
    const std::vector<QLineEdit*>& bayFields() const { return bays_; }
    const std::optional<PartitionResult>& result() const { return result_; }

    void accept() override;
    void reject() override;

protected:
    // Enter in a size field moves on to the next control instead of closing the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void commit(PartitionField f);
    void rebuildBays();

    PartitionState& state_;
    ModelGeometry& model_;
    std::optional<PartitionResult> result_;
    QLineEdit* fields_[4] = {};
    std::vector<QLineEdit*> bays_;
    QVBoxLayout* bayLayout_ = nullptr;
};

} // namespace geometry
