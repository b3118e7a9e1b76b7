#pragma once
// The client data module: the client datasets every window reads and edits, bound to the
// providers of the server data module, and the rules that fire when they are posted, deleted,
// filtered or scrolled.
//
// Creation upgrades the schema, loads the settings catalogue, lays out the order grid and opens
// the datasets; a failure on the way is shown through the prompt and raised, so that the session
// ends. The construction panel and the offer browser are reached through small views that their
// windows set while they exist.

#include "base/prompt.h"
#include "data/datarules.h"
#include "data/ondemanddataset.h"
#include "data/schemaupgrade.h"
#include "data/settingsrows.h"
#include "platform/dataset/dataset.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace data {

class TRMSRV;

// What the rules need of the construction panel while it exists.
class TDMConstructionPanel {
public:
    virtual ~TDMConstructionPanel() = default;
    // The panel's filter action, run whenever the current profile system changes.
    virtual void FilterP() = 0;
    // Set once the panel's filter has run (its articles are ready).
    virtual bool PanelFilterDone() const = 0;
    // Item index of the construction kind.
    virtual int constructionKind() const = 0;
    // The choices the article filter compares with; glass type and width are looked up here.
    virtual PanelChoice articleChoice() const = 0;
    // Text of the main glazing choice (a glazing unit type name such as "4-16-4").
    virtual QString glazingText() const = 0;
    // Caption that names the current article kind.
    virtual void setArticleKindCaption(const QString& caption) = 0;
    // Item `item` of the panel's item list `list` (waybill history names); empty when missing.
    virtual QString itemListEntry(int list, int item) const = 0;
};

// What the rules need of the offer browser while it exists.
class TDMOfferBrowser {
public:
    virtual ~TDMOfferBrowser() = default;
    // Recomputes the browser's totals after an order, client, fitter or holiday was posted.
    virtual void CalcOfParams() = 0;
    // The inclusive date range while the date panel is shown.
    virtual std::optional<std::pair<QDate, QDate>> dateRange() const = 0;
    // The search text while the search panel is shown.
    virtual std::optional<QString> searchText() const = 0;
};

// Changes of one apply that the database refused, to be written again over the refreshed rows.
struct ReconcileStore {
    struct Record {
        QVariant key; // the first field (ID)
        std::vector<std::pair<QString, QVariant>> values;
        // Refused because another user changed the row since it was read: shown, never re-applied.
        bool changedByOthers = false;
    };
    QString dataSetName;
    std::vector<Record> records; // grows as needed
};

class TDM : public QObject {
    Q_OBJECT
public:
    struct Services {
        base::Prompt& prompt;
        std::function<void(int)> progress; // the login window's gauge
        int clientNumber = 0;              // replaced by setting 1 once the catalogue is loaded
        int serverSetNo = 1;
    };

    // Builds the datasets; nothing touches the database yet.
    TDM(TRMSRV& srv, Services services);
    ~TDM() override;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The creation sequence. On failure it shows the start failure message and raises.
    void DataModuleCreate();
    // Posts a row still being edited and closes every dataset; unapplied changes are dropped, as
    // the datasets that keep them apply at every post.
    void DataModuleDestroy();

    // Where the data rules tell the user about refusals; windows over these datasets say theirs there too.
    base::Prompt& prompt() const { return services_.prompt; }

    // ---- Datasets (owned here)
    // Reaching the orders by name, by their data source or in the list of all opens them first.
    dataset::DataSet* dataSet(const QString& name) const;
    const std::vector<dataset::DataSet*>& dataSets() const;
    // The dataset a data source shows; nullptr for an unknown name or one without a dataset.
    dataset::DataSet* dataSource(const QString& name) const;
    QStringList dataSourceNames() const;

    // The orders: opened at their first use after creation, not at login (see OnDemandDataSet).
    OnDemandDataSet offers;
    dataset::DataSet *constructions, *profsys, *furn, *t_pricl, *t_rassh, *t_inners, *komplcat,
        *kompl, *panetypes, *articuls, *articuls1, *curarticuls, *curkompl, *grouprep, *GMGS, *mans, *goods,
        *goodcat, *othergoods, *frst, *scnd, *customers, *customers1, *t_inout, *inout, *t_inv, *invoices,
        *q_ag, *q_ag1, *documents, *organs, *userparams, *userconfig, *userconfigo, *status, *OptProfiles,
        *OptProfiles1, *optprofiles11, *ostprofiles, *OstProfilesHistory, *OstProfilesProfiles, *totnakld1,
        *totnakld2, *othergoods1, *othergoods2, *LamTypes, *constrtypes, *Colors, *NPConfig, *FDecors,
        *Utypes, *offertype, *ClientsFrom, *tablesc, *TNHistory, *Clients, *makers, *Holidays, *wq2, *iwqo,
        *iwqob, *iwqs, *swq1;

    // ---- Program-wide values made here
    SettingsValues& settings() { return settings_; }
    const SettingsValues& settings() const { return settings_; }
    const QStringList& ConstrTypeNames() const { return settings_.ConstrTypeNames; }
    double ConstrTypeCoef(int k) const { return settings_.constrTypeCoef(k); }
    const QString& GridLayoutProfile() const { return gridLayoutProfile_; }
    ReconcileStore& reconcileStore() { return store_; }
    // Guarded steps of the schema upgrade that failed for a real reason.
    const QStringList& upgradeFailures() const { return upgradeFailures_; }

    // Values the windows set for the order filter.
    int OffersZTypeFilter = 0;
    QString OffersFilterField;
    QString OffersFilterValue;
    int OffersFilterMode = 0;
    // The main window's one-pass skip of the status check.
    bool StatusCheckSkip = false;
    // Today's date for readiness planning; the clock by default.
    std::function<QDate()> today;

    void setConstructionPanel(TDMConstructionPanel* panel) { panel_ = panel; }
    // The article table filtered for the construction panel's choices as they are now, without a
    // filter text, its first row current.
    void filterArticles();
    void setOfferBrowser(TDMOfferBrowser* browser) { browser_ = browser; }
    TDMOfferBrowser* offerBrowser() const { return browser_; }

    // ---- Interfaces
    // Opens a dataset whose persistent fields may be missing in older databases.
    void OpenTable(dataset::DataSet& ds);
    // Applies the orders, then writes again what the database refused.
    int offersApplyUpdates();
    void ReApplyUpdates();
    void ConstructionsFirst();
    // Shows the constructions of the current order (applying those of the previous one first).
    void ds_offersDataChange();
    // Raises when the status of the current order forbids the change (kind: CheckPost,
    // CheckDelete, CheckInsert).
    void CheckStatus(dataset::DataSet& ds, int kind);
    bool DayIsWork(QDate day);
    QString GetClientAddr() const;
    QString GetClientName(const QVariant& id) const;
    // Every client as the order header's customer list shows it: key and name.
    std::vector<std::pair<int, QString>> ClientNames() const;
    QString GetOfFiltName() const;
    void SaveFieldsValue(const dataset::DataSet& ds);
    const std::vector<bool>& MarkFieldsFidderence(const dataset::DataSet& ds);
    const std::vector<bool>& fieldMarks() const { return differences_.marks(); }

private:
    dataset::DataSet* make(const QString& name, int databaseNo, const QString& providerName = {});
    dataset::DataSet* makeLocal(const QString& name);
    void defineFields();
    void hookEvents();
    void run(); // the creation steps
    void openGuarded(dataset::DataSet* ds);
    void applyOffersFields(const std::vector<OfferField>& fields);
    void progress(int value);
    void checkOffersColumns();
    void openOnDemand(dataset::DataSet& ds) const;

    // Handlers.
    void offersBeforeOpen(dataset::DataSet& ds);
    void offersBeforePost(dataset::DataSet& ds);
    void offersAfterPost(dataset::DataSet& ds);
    void offersBeforeApplyUpdates(dataset::DataSet& ds);
    dataset::ReconcileAction offersReconcileError(dataset::DataSet& ds, const dataset::ReconcileError& e);
    void offersBeforeDelete(dataset::DataSet& ds);
    void offersFilterRecord(dataset::DataSet& ds, bool& accept);
    void planReadiness(dataset::DataSet& ds);
    void keyFromGenerator(dataset::DataSet& ds, const QString& generatorTable);
    void refuseDelete(const QString& message);
    void ds_furnDataChange();
    void ds_curarticulsDataChange();
    std::optional<StatusFlags> statusRow(const QVariant& id) const;
    long long currentId(const dataset::DataSet* ds) const;
    // What the article filter compares each article with: the panel's choices, the current profile
    // system and the glazing unit type named like the panel's glazing.
    PanelChoice articleFilterChoice() const;
    // The article table as filterArticles left it.
    struct ArticlePass {
        PanelChoice choice;
        quint64 version = 0;
    };
    std::optional<ArticlePass> articlePass_;
    // The choice of the pass filterArticles is making, and the article fields it reads, while it
    // makes it.
    std::optional<PanelChoice> passChoice_;
    struct ArticleFields {
        const dataset::Field *parent1, *parent2, *parentId, *parentTip;
    };
    std::optional<ArticleFields> passFields_;

    TRMSRV& srv_;
    Services services_;
    SettingsValues settings_;
    std::vector<std::unique_ptr<dataset::DataSet>> owned_;
    dataset::DataSet* offers_ = nullptr; // the orders as they are, for the module's own rules
    bool onDemand_ = false;              // created and not yet closing: the orders may be opened
    mutable int opening_ = 0;
    std::vector<dataset::DataSet*> all_;
    std::map<const dataset::DataSet*, int> databaseNo_; // 0 for fixed providers and local datasets
    std::vector<std::pair<QString, dataset::DataSet*>> sources_;
    QString gridLayoutProfile_;
    QStringList upgradeFailures_;
    ReconcileStore store_;
    FieldDifferences differences_;
    TDMConstructionPanel* panel_ = nullptr;
    TDMOfferBrowser* browser_ = nullptr;
    int reapplyDepth_ = 0; // re-apply rounds under way: their failures are shown, not stored again
    std::optional<long long> constructionsPid_;
    QStringList shownWarnings_;
    QString SysFurnPrefix_, FurnPrefix_;

public:
    const QString& SysFurnPrefix() const { return SysFurnPrefix_; }
    const QString& FurnPrefix() const { return FurnPrefix_; }
};

} // namespace data
