#pragma once
// The offer buffer window "Буфер": the buffered constructions with their check marks and preview,
// the order header panels borrowed from the order header form, and the buttons and menus of the
// buffer. All decisions are the state's.

#include "orders/bufferwindowstate.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

namespace panel {
class OrderHeaderWindow;
}

namespace orders {

class BufferWindow : public QDialog {
    Q_OBJECT
public:
    // header: the order header form whose panels are shown while the window exists (may be null).
    BufferWindow(BufferWindowState& state, panel::OrderHeaderWindow* header, QWidget* parent = nullptr);
    ~BufferWindow() override;

    QListWidget* CheckListBox1 = nullptr;
    QLabel* Image1 = nullptr;
    QLineEdit* Edit1 = nullptr;

    void refresh();

private:
    void guarded(const std::function<void()>& fn);
    void fromList();

    BufferWindowState& state_;
    panel::OrderHeaderWindow* header_;
    QWidget* headerHome_[2] = {nullptr, nullptr};
};

} // namespace orders
