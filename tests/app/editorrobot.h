#pragma once
// Answers the windows of a stored construction opened from an order as a quick user would: message
// boxes accepted (and noted), the sizes form given a new width when one is set, line sizes and
// additional profiles taken as proposed, the panel left with "Выход" and the editor closed.

#include "catalogue/ui/modeleditorwindow.h"
#include "geometry/ui/editorview.h"
#include "geometry/ui/sizesformdialog.h"
#include "panel/ui/panelpartdialogs.h"
#include "panel/ui/constructionpanelwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace edittest {

class EditorCloser : public QObject {
public:
    QString width; // typed into the sizes form; empty: the form is not expected
    QStringList boxes;
    int sizesForms = 0, panels = 0, editors = 0;

    EditorCloser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                boxes << box->text();
                box->accept();
            } else if (auto* sizes = qobject_cast<geometry::SizesFormDialog*>(w)) {
                ++sizesForms;
                if (!width.isEmpty()) {
                    sizes->field(geometry::SizesField::RWidth)->setText(width);
                    sizes->field(geometry::SizesField::RWidth)->setModified(true);
                }
                sizes->accept();
            } else if (auto* size = qobject_cast<geometry::SizeEntryDialog*>(w)) {
                size->accept();
            } else if (auto* profile = qobject_cast<panel::TRasprF*>(w)) {
                profile->reject(); // "Без изменений"
            } else if (auto* ctrl = qobject_cast<panel::ConstructionPanelWindow*>(w)) {
                if (!clicked_.contains(ctrl)) {
                    clicked_ << ctrl;
                    ++panels;
                    QTimer::singleShot(0, ctrl->BitBtn2, &QPushButton::click); // "Выход"
                }
            } else if (auto* editor = qobject_cast<catalogue::ModelEditorWindow*>(w)) {
                if (!clicked_.contains(editor)) {
                    clicked_ << editor;
                    ++editors;
                    QTimer::singleShot(0, editor->closeButtonWidget(), &QPushButton::click);
                }
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
    QList<QObject*> clicked_;
};

} // namespace edittest
