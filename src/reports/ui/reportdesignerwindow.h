#pragma once
// The report designer's window: the band list, the canvas where items are picked, dragged and
// sized with the mouse, the properties of the picked item and the report variables to insert.
// Everything it changes goes through the designer's state.

#include "reports/reportdesigner.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;

namespace reports {

class DesignerCanvas;

class ReportDesignerWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesignerWindow(TReportsF* centre, QWidget* parent = nullptr);

    ReportDesigner& designer() { return designer_; }
    // Where failures are told; by default an error box.
    std::function<void(const QString&)> errorSink;

    bool openTemplate(const QString& name);
    bool saveTemplate();
    // Called after every change of the state: lists, canvas and properties follow it.
    void refresh();

private:
    void failed(const QString& message);
    void propertiesChanged();
    void addBand();

    ReportDesigner designer_;
    DesignerCanvas* canvas_ = nullptr;
    QComboBox* templates_ = nullptr;
    QListWidget* bands_ = nullptr;
    QListWidget* variables_ = nullptr;
    QDoubleSpinBox* x_ = nullptr;
    QDoubleSpinBox* y_ = nullptr;
    QDoubleSpinBox* w_ = nullptr;
    QDoubleSpinBox* h_ = nullptr;
    QDoubleSpinBox* bandHeight_ = nullptr;
    QComboBox* bandKind_ = nullptr;
    QLineEdit* dataset_ = nullptr;
    QLineEdit* text_ = nullptr;
    QDoubleSpinBox* fontSize_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QLineEdit* source_ = nullptr;
    bool updating_ = false;
};

} // namespace reports
