#pragma once
// The dictionary picker's state: a reference table of items, optionally sorted into folders shown as
// a tree whose clicked folder filters the items; search over the names; adding, renaming, deleting
// and moving items; creating and deleting folders; and the key the user picked. The window in ui/
// shows it; questions and names are asked through the prompt and a name-query callback.

#include "base/prompt.h"
#include "bookmarklist.h"
#include "lumdbtree.h"
#include "platform/dataset/dataset.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace components {

// What the picker keeps between calls; one per session.
struct DictionaryContext {
    QPointer<QObject> DictFormInstance; // the picker being shown, for callers' edit-button handlers
    QString generatorName;              // given by the last call
    QString rememberedSearch;
};

// Generator (table) name the client data module gives for a dataset tag 1..7; empty for others.
QString dictionaryGeneratorForTag(int tag);

// Kinds of person of the customers dictionary.
enum PersonKind : int { PkStore = 0, PkManager = 1, PkClient = 2, PkOffice = 4 };

struct NameRequest {
    QString caption;
    QString prompt;
    QString name; // in and out
    bool showKinds = false;
    int kind = PkClient; // in and out
};
// True when the user confirmed a name that is not empty.
using QueryNameFn = std::function<bool(NameRequest&)>;

// New keys from the database generators; each throws when no key can be had.
struct KeySource {
    std::function<long long(const QString& table)> store;
    std::function<long long(const QString& table)> offers;
};

class TDictState : public QObject {
    Q_OBJECT
public:
    struct Options {
        dataset::DataSet* folders = nullptr; // none: a flat dictionary
        dataset::DataSet* items = nullptr;   // none: a folder picker
        bool enableEditing = false;
        // The items of the current folder from the start, not those of all folders until a click.
        bool filterAtOnce = false;
    };
    struct Services {
        DictionaryContext* context = nullptr;
        base::Prompt* prompt = nullptr;
        KeySource keys;
        QueryNameFn queryName;
    };

    TDictState(Options options, Services services, QObject* parent = nullptr);
    // Gives the item dataset back its filter and removes the record filter; clears the folder filter.
    ~TDictState() override;

    dataset::DataSet* folders() const { return folders_.data(); }
    dataset::DataSet* items() const { return items_.data(); }
    TCustomLumDBTreeView& tree() { return tree_; }
    TBookmarkList& selection() { return selection_; }
    bool editingEnabled() const { return options_.enableEditing; }

    // ---- Panels
    // First activation: filtering on, the current item found again, panels shown as the datasets say.
    void activate();
    bool folderPanelVisible() const { return folderPanel_; }
    bool detailPanelVisible() const { return detailPanel_; }
    bool hideFoldersAvailable() const { return folders_ && items_; }
    bool moveAvailable() const { return bool(folders_); }
    QString hideFoldersCaption() const;
    void HideFolders();

    // ---- Folder filter: run when a folder is clicked with the mouse and after showing or hiding folders.
    void ChangeFilter();
    // The user clicked a folder node.
    void folderClicked(TLumDBTreeNode* node);

    // ---- Search
    void setSearchText(const QString& text);
    void setSearchFromStart(bool fromStart);
    void setHideZeroMovement(bool hide);
    const QString& searchText() const { return searchText_; }
    bool searchFromStart() const { return fromStart_; }
    bool hideZeroMovement() const { return hideZeros_; }
    bool acceptsRecord(const dataset::DataSet& ds) const;

    // ---- Items; each returns whether the dataset changed.
    bool AddCustomer();
    bool RenCust();
    bool DelCustomer();
    // pickFolder asks for the target folder and returns its key (not above 0: nothing moves).
    bool Move(const std::function<long long()>& pickFolder);
    // Shows or hides the first field of the item dataset.
    void toggleFirstField();

    // ---- Folders
    bool CrtFolder();
    bool CrtSubFolder();
    bool DelFolder();

    // The picked record's "id" after OK; -1 after Cancel or when there is no current record.
    long long result(bool accepted) const;
    // The generator name used for new item keys.
    QString generatorName() const;

private:
    bool createFolder(bool sub);
    void rebuildFolderLevel();
    void reapplySearch();
    base::Prompt& prompt() const { return *services_.prompt; }

    Options options_;
    Services services_;
    QPointer<dataset::DataSet> folders_;
    QPointer<dataset::DataSet> items_;
    TCustomLumDBTreeView tree_;
    TBookmarkList selection_;
    QString savedFilter_;
    bool savedFiltered_ = false;
    std::function<void(dataset::DataSet&, bool&)> savedFilterRecord_;
    bool folderPanel_ = false;
    bool detailPanel_ = false;
    bool activated_ = false;
    bool inChangeFilter_ = false;
    QString searchText_;
    bool fromStart_ = false;
    bool hideZeros_ = false;
};

} // namespace components
