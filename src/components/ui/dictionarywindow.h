#pragma once
// The dictionary picker window "Справочник": a folder tree on the left, the items of the clicked
// folder in a grid, a search line, and the actions of its state object. ShowDictionary shows it
// modally and returns the picked key, or -1.

#include "components/dictionary.h"
#include "components/gridlayout.h"

#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolBar;
class QVBoxLayout;

namespace components {

class DataGrid;
class GlyphButton;
class DataTreeView;

struct DictionaryServices {
    DictionaryContext& context;
    base::Prompt& prompt;
    KeySource keys;
    GridLayoutContext layout;
    // "Печать": exports the item grid with its dataset to a workbook; none disables the action.
    std::function<void(DataGrid& grid, dataset::DataSet& ds)> exportGrid;
    // Asks a name; none shows the name dialog.
    QueryNameFn queryName;
};

// The name dialog: caption, prompt, the name and, when asked, the kind of person.
class QueryStringDialog : public QDialog {
    Q_OBJECT
public:
    QueryStringDialog(const NameRequest& request, QWidget* parent = nullptr);
    QLabel* promptLabel;
    QLineEdit* EditText;
    QWidget* dp;
    QRadioButton *rbStore, *rbManager, *rbClient, *rbOffice;
    int kind() const;
};
// True when the user pressed OK and the name is not empty; name and kind come back either way.
bool QueryName(NameRequest& request, QWidget* parent = nullptr);

class DictionaryWindow : public QDialog {
    Q_OBJECT
public:
    DictionaryWindow(TDictState::Options options, DictionaryServices& services, QWidget* parent = nullptr);
    ~DictionaryWindow() override;

    TDictState& state() { return *state_; }
    void PrintExecute();
    // Picks a folder for Move; set by ShowDictionary to a nested picker.
    std::function<long long()> pickFolder;

    QWidget* catpanel;
    DataTreeView* LumDBTreeView1;
    QWidget* DetailPanel;
    QToolBar* toolBar;
    DataGrid* DBGrid1;
    QRadioButton* rgStart;
    QRadioButton* rgin;
    QLineEdit* SearchEdit;
    QCheckBox* CheckBox2;
    QWidget* bottomPanel;
    QVBoxLayout* panelSlot; // where a caller's panel goes
    GlyphButton* BitBtn2;
    GlyphButton* BitBtn3;
    QAction *HideFolders, *AddCustomer, *DelCustomer, *Move, *RenCust, *Print, *SelectAll;
    QAction *CrtFolder, *CrtSubFolder, *DelFolder;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyPanels();
    void refreshGrid();

    DictionaryServices& services_;
    std::unique_ptr<TDictState> state_;
};

// Shows a dictionary modally. Returns the "id" of the current item (or folder, without items) after
// OK, else -1. secondGridSource is accepted for callers' signatures and not shown.
long long ShowDictionary(DictionaryServices& services, dataset::DataSet* folders, dataset::DataSet* items,
                         bool gridEditing, QWidget* panel, const QString& generatorName,
                         std::function<void()> editButtonHandler, bool rememberSearch, const QString& caption,
                         dataset::DataSet* secondGridSource, bool enableEditing, QWidget* parent = nullptr,
                         bool filterAtOnce = false, bool* accepted = nullptr);

} // namespace components
