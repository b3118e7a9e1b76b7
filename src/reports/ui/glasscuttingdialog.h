#pragma once
// The glass cutting dialog ("Раскрой"): a thin view over GlassCuttingOptions. Creating it reads the
// remembered values, destroying it writes them back, whichever button closed it.

#include "reports/glasscuttingoptions.h"
#include "reports/scriptlibrary.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace settings {
class Registry;
}

namespace reports {

class GlassCuttingDialog : public QDialog {
    Q_OBJECT
public:
    GlassCuttingDialog(GlassCuttingOptions& options, settings::Registry& registry, QWidget* parent = nullptr);
    ~GlassCuttingDialog() override;

    QListWidget* ListBox1 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QSpinBox* SpinEdit2 = nullptr;
    QSpinBox* SpinEdit3 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void takeValues();

    GlassCuttingOptions& options_;
    settings::Registry& registry_;
    QLabel* cellsHeading_ = nullptr;
    QLabel* startHeading_ = nullptr;
};

// The dialog as a script's ShowPaneExpD1/ShowPaneExpD2 asks for it; nothing when the user cancelled.
std::optional<PaneCuttingChoice> AskPaneCutting(const PaneCuttingRequest& request, settings::Registry& registry,
                                                QWidget* parent = nullptr);

} // namespace reports
