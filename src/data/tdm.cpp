/*
 * Owns the program's client datasets, defines their fields, wires their events and opens them in a
 * fixed order mixed with schema upgrades. The constructor creates and connects everything,
 * DataModuleCreate opens it, and the destructor saves and closes it. A post of an order passes
 * through planning, status check and key assignment before it is applied to the database at once;
 * updates the database rejects are held in store_ and written again by ReApplyUpdates. The current
 * rows of profsys, furn, komplcat and the orders decide which rows the dependent datasets show.
 */
#include "data/tdm.h"

#include "data/fbdatasetprovider.h"
#include "data/readinessplanner.h"
#include "data/sqlprovider.h"
#include "data/trmsrv.h"
#include "platform/dataset/errors.h"
#include "platform/fb/fb.h"

#include <QDateTime>
#include <algorithm>

namespace data {

using dataset::DataSet;
using dataset::Field;
using dataset::FieldDef;
using dataset::FieldType;

namespace {

// The label is dereferenced to test for emptiness, so a field without one needs an empty string,
// not a null pointer.
struct Label {
    const char* name;
    const char* label; // empty: the field's name
};

// Fields are added in list order. defineFields relies on this when it places lookup fields between
// two lists.
void addFields(DataSet& ds, std::initializer_list<Label> fields) {
    for (const Label& l : fields) {
        Field& f = ds.addField(FieldDef{QString::fromUtf8(l.name)});
        if (*l.label)
            f.setDisplayLabel(QString::fromUtf8(l.label));
    }
}

// The key is a field of ds, and the source key and result are fields of the source. With ClientID,
// ID and NAME, an order whose ClientID is 7 shows the NAME of the Clients row with ID 7. The
// source must have been created already, since its pointer is stored here.
void addLookup(DataSet& ds, const char* name, const char* label, DataSet* source, const char* key,
               const char* sourceKey, const char* result) {
    Field& f =
        ds.addLookupField(QString::fromUtf8(name), FieldType::String, 0, source, QString::fromUtf8(key),
                          QString::fromUtf8(sourceKey), QString::fromUtf8(result));
    f.setDisplayLabel(QString::fromUtf8(label));
}

// Gives an empty string for a null or closed dataset, a missing field and a null value alike, so
// the filters and name builders below can call it without checks of their own.
QString text(const DataSet* ds, const char* field) {
    if (!ds || !ds->active())
        return {};
    const Field* f = ds->findField(QString::fromLatin1(field));
    return f && !f->isNull() ? f->asString() : QString();
}

// The text a date filter compares: dates as the user reads them, other fields as shown.
QString filterText(const Field& f) {
    if (f.isNull())
        return {};
    // The time part of a DateTime is dropped, so the order filter compares whole days.
    if (f.type() == FieldType::Date || f.type() == FieldType::DateTime)
        return f.asDate().toString(QStringLiteral("dd.MM.yyyy"));
    return f.asString();
}

// Values the re-apply writes again: plain data, not pictures or long texts.
bool storable(FieldType t) {
    switch (t) {
    case FieldType::String:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Double:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return true;
    default:
        return false;
    }
}

// Undoes a counter on every way out.
struct Depth {
    // A counter instead of a flag, so that the end of a nested scope does not cancel the outer
    // one. It is held by reference and must outlive this object.
    int& n;
    explicit Depth(int& v) : n(v) { ++n; }
    ~Depth() { --n; }
};

// Pairs the two calls even when an exception leaves the scope; without it a failed re-apply would
// leave the controls switched off.
struct ControlsOff {
    DataSet& ds;
    explicit ControlsOff(DataSet& d) : ds(d) { ds.disableControls(); }
    ~ControlsOff() { ds.enableControls(); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The datasets

TDM::TDM(TRMSRV& srv, Services services)
    : QObject(nullptr), today([] { return QDate::currentDate(); }), srv_(srv),
      services_(std::move(services)) {
    // Fixed providers are named; a database number means a provider over the dataset's own table.
    offers_ = make("offers", DbOffers);
    // The wrapper calls openOnDemand, while offers_ is the plain pointer. Code in this class that
    // must not set off the opening, such as filters, event handlers and the status check, works
    // with offers_.
    offers = OnDemandDataSet(offers_, [this](DataSet& ds) { openOnDemand(ds); });
    constructions = make("constructions", DbOffers);
    profsys = make("profsys", 0, "dsp_profsys");
    furn = make("furn", 0, "dsp_furn");
    t_pricl = make("t_pricl", 0, "dsp_pricl");
    t_rassh = make("t_rassh", 0, "dsp_rassh");
    t_inners = make("t_inners", 0, "dsp_inners");
    komplcat = make("komplcat", 0, "dsp_komplCat");
    kompl = make("kompl", 0, "dsp_kompl");
    panetypes = make("panetypes", 0, "dsp_panetypes");
    articuls = make("articuls", 0, "dsp_articuls");
    // A second dataset over the same provider has its own rows, current record and filter.
    // articuls is filtered by the panel's choices, and this one gets no filter handler.
    articuls1 = make("articuls1", 0, "dsp_articuls");
    // Datasets from makeLocal have no provider. They become usable when run() calls createDataSet
    // on them.
    curarticuls = makeLocal("curarticuls");
    curkompl = makeLocal("curkompl");
    grouprep = makeLocal("grouprep");
    GMGS = makeLocal("GMGS");
    mans = makeLocal("mans");
    goods = make("goods", 0, "dsp_goods");
    goodcat = make("goodcat", 0, "dsp_goodcat");
    othergoods = make("othergoods", 0, "dsp_othergoods");
    frst = make("frst", 0, "dsp_frst");
    scnd = make("scnd", 0, "dsp_scnd");
    customers = make("customers", 0, "dsp_customers");
    customers1 = make("customers1", 0, "dsp_customers");
    t_inout = make("t_inout", 0, "dsp_inout");
    inout = make("inout", 0, "dsp_inout");
    t_inv = make("t_inv", 0, "dsp_invoices");
    invoices = make("invoices", 0, "dsp_invoices");
    q_ag = make("q_ag", 0, "dsp_qag");
    q_ag1 = make("q_ag1", 0, "dsp_qag");
    documents = make("documents", DbOffers);
    organs = make("organs", DbOffers);
    userparams = make("userparams", DbGlobal);
    userconfig = make("userconfig", DbGlobal);
    userconfigo = make("userconfigo", DbOffers);
    status = make("status", DbGlobal);
    OptProfiles = make("OptProfiles", DbGlobal);
    OptProfiles1 = make("OptProfiles1", DbGlobal, "dsp_optprofiles1");
    optprofiles11 = make("optprofiles11", DbGlobal, "dsp_optprofiles1");
    ostprofiles = make("ostprofiles", DbOffers);
    OstProfilesHistory = make("OstProfilesHistory", DbOffers);
    OstProfilesProfiles = make("OstProfilesProfiles", DbOffers);
    totnakld1 = make("totnakld1", DbGlobal);
    totnakld2 = make("totnakld2", DbGlobal);
    othergoods1 = make("othergoods1", DbGlobal);
    othergoods2 = make("othergoods2", DbGlobal);
    LamTypes = make("LamTypes", DbGlobal);
    constrtypes = make("constrtypes", DbGlobal);
    Colors = make("Colors", DbGlobal);
    NPConfig = make("NPConfig", DbGlobal);
    FDecors = make("FDecors", DbGlobal);
    Utypes = make("Utypes", DbGlobal);
    offertype = make("offertype", DbGlobal);
    ClientsFrom = make("ClientsFrom", DbGlobal);
    tablesc = make("tablesc", DbOffers);
    TNHistory = make("TNHistory", DbOffers);
    Clients = make("Clients", DbOffers);
    makers = make("makers", DbOffers);
    Holidays = make("Holidays", DbOffers);
    wq2 = make("wq2", 0, "dsp_wq2");
    iwqo = make("iwqo", 0, "dsp_wqo");
    iwqob = make("iwqob", 0, "dsp_wqo");
    iwqs = make("iwqs", 0, "dsp_wq11");
    swq1 = make("swq1", 0, "dsp_ewq11");

    const std::pair<const char*, DataSet*> sources[] = {{"ds_profsys", profsys},
                                                        {"ds_furn", furn},
                                                        {"ds_KomplCat", komplcat},
                                                        {"ds_offers", offers_},
                                                        {"ds_curarticuls", curarticuls},
                                                        {"ds_constructions", constructions},
                                                        {"ds_kompl", kompl},
                                                        {"ds_curkompl", curkompl},
                                                        {"ds_qag", q_ag},
                                                        {"ds_qag1", q_ag1},
                                                        {"ds_articuls", articuls},
                                                        {"ds_documents", documents},
                                                        {"t_pricldst", t_pricl},
                                                        {"ds_goods", goods},
                                                        {"ds_goodcat", goodcat},
                                                        {"ds_mans", nullptr},
                                                        {"ds_tnhistory", TNHistory},
                                                        {"ds_npconfig", NPConfig},
                                                        {"ds_clients", Clients},
                                                        {"ds_holidays", Holidays}};
    for (const auto& [name, ds] : sources)
        sources_.emplace_back(QString::fromLatin1(name), ds);

    // Fields and events come after every dataset exists: lookup fields store pointers to their
    // source datasets, and the handler loops read the member pointers.
    defineFields();
    hookEvents();
}

TDM::~TDM() {
    // An exception that left a destructor would end the program, so a failed close is logged here.
    try {
        DataModuleDestroy();
    } catch (const std::exception& e) {
        qCWarning(lcData) << "client datasets closed with an error:" << e.what();
    }
}

// Creates a dataset tied to a provider, "dsp_" plus its name unless another is given. The database
// number is kept twice: in the tag, which the status check uses and resets, and in databaseNo_,
// which stays as set here. A number above 0 also hooks the registration before opening. owned_
// holds the object, and the pointers in all_ and in the members are valid as long as it does.
DataSet* TDM::make(const QString& name, int databaseNo, const QString& providerName) {
    auto ds = std::make_unique<DataSet>(name, this);
    ds->setTag(databaseNo);
    databaseNo_[ds.get()] = databaseNo;
    ds->setProviderName(providerName.isEmpty() ? QStringLiteral("dsp_") + name : providerName);
    if (databaseNo > 0)
        ds->beforeOpen = [this](DataSet& d) { offersBeforeOpen(d); };
    DataSet* raw = ds.get();
    owned_.push_back(std::move(ds));
    all_.push_back(raw);
    return raw;
}

// Leaves no entry in databaseNo_, so code that looks a dataset up there must allow for a missing
// one, as CheckStatus does.
DataSet* TDM::makeLocal(const QString& name) {
    auto ds = std::make_unique<DataSet>(name, this);
    DataSet* raw = ds.get();
    owned_.push_back(std::move(ds));
    all_.push_back(raw);
    return raw;
}

// Returns null for an unknown name. The orders are returned through the wrapper, so that a caller
// who finds them by name also gets them opened.
DataSet* TDM::dataSet(const QString& name) const {
    for (DataSet* ds : all_)
        if (ds->name().compare(name, Qt::CaseInsensitive) == 0)
            return ds == offers_ ? offers.get() : ds;
    return nullptr;
}

const std::vector<DataSet*>& TDM::dataSets() const {
    // Called for its effect: the list holds the plain pointer to the orders, which would bypass
    // the opening on demand.
    offers.get();
    return all_;
}

// Null does not have to mean an unknown name: "ds_mans" is listed without a dataset.
DataSet* TDM::dataSource(const QString& name) const {
    for (const auto& [n, ds] : sources_)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return ds && ds == offers_ ? offers.get() : ds;
    return nullptr;
}

void TDM::openOnDemand(DataSet& ds) const {
    // Not before creation has checked the table, not while closing, and not again from the
    // handlers the opening itself runs.
    if (!onDemand_ || opening_ > 0 || ds.active())
        return;
    // Undone even when the opening throws, so a later use can try again instead of finding the
    // dataset marked as opening.
    const Depth depth(opening_);
    ds.open();
}

QStringList TDM::dataSourceNames() const {
    QStringList names;
    for (const auto& s : sources_)
        names << s.first;
    return names;
}

void TDM::defineFields() {
    // Orders: the design order; labels, visibility and order then follow the layout rows.
    addFields(*offers_, {{"ID", ""},
                         {"NOACT", "№ акта"},
                         {"ACTDATE", "Дата"},
                         {"NONAKL", "№"},
                         {"NoText", "№ текст."},
                         {"NOBILL", "Цех"}});
    // Lookups are added between the plain fields so that they take this place in the column order.
    addLookup(*offers_, "_ClientName", "Заказчик", Clients, "ClientID", "ID", "NAME");
    addFields(*offers_, {{"MENEGERNAME", "Менеджер"}, {"CONSTRUCTNAME", "Укомплектовал"}, {"MAKERID", ""}});
    addLookup(*offers_, "MNAME", "Монтажники", makers, "MAKERID", "ID", "NAME");
    addFields(*offers_, {{"CUSTOMERADDR", "Адрес"},
                         {"CUSTOMERTEL", "Телефон"},
                         {"ZREADYD", "Готовность"},
                         {"ZREM", "Примечание"},
                         {"DateOut", "Дата отгрузки"},
                         {"ZRes0", "Резерв0"},
                         {"ZRes1", "Резерв1"},
                         {"ZRes2", "Резерв2"},
                         {"ZRes3", "Покроен"},
                         {"ZRes4", "Стеклопакеты"},
                         {"ZRes5", "резерв №5"},
                         {"PNO", "п.№"},
                         {"ProfName", "Профиль"},
                         {"FurnName", "Фурнитура"},
                         {"ColorName", "Цвет"},
                         {"ZSQR", "Площадь"},
                         {"ZQTY", "К-во"},
                         {"ZSUM", "Сумма"},
                         {"OE", "ОЕ"},
                         {"PayDATE", "Дата оплаты"},
                         {"PAY1", "1"},
                         {"PAY2", "2"},
                         {"PAY3", "3"},
                         {"OfferTypeId", ""}});
    addLookup(*offers_, "OfferTypename", "Тип заказа", offertype, "OfferTypeId", "ID", "Name");
    addFields(*offers_, {{"MANDATA", "Дата изготовления"}, {"MANID", ""}});
    addLookup(*offers_, "MANNAME", "Производство", mans, "ManID", "ID", "NAME");
    addFields(*offers_, {{"ZMAKE", ""}, {"StatusID", ""}});
    addLookup(*offers_, "StatusName", "Статус", status, "StatusID", "ID", "NAME");
    addFields(*offers_, {{"Color", ""},
                         {"OS", "№ счета"},
                         {"OSDATE", "Дата счета"},
                         {"ZON", "№ отгрузочной"},
                         {"ONDATE", "Дата отгрузочной"},
                         {"ClientID", ""},
                         {"ClientName", ""},
                         {"ZType", ""}});
    // Hidden but needed: filters, lookups, the status check and the key handling read several of
    // these fields by name. The layout rows applied later may still change their visibility.
    for (const char* hidden : {"ID", "MAKERID", "PAY1", "PAY2", "PAY3", "OfferTypeId", "MANID", "ZMAKE",
                               "StatusID", "Color", "ClientID", "ClientName", "ZType"})
        offers_->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
    // Together with the afterOpen handler, which goes to the last row, this makes the order with
    // the highest ID current after opening.
    offers_->setIndexFieldNames(QStringLiteral("ID"));

    // Holidays: D, M or Y of 0 or less stand for every day, month or year; Q is the length in days.
    addFields(*Holidays, {{"ID", ""},
                          {"PID", ""},
                          {"NAME", "Наименование"},
                          {"D", "Число"},
                          {"M", "Месяц"},
                          {"Y", "Год"},
                          {"Q", "Дл."}});
    for (const char* hidden : {"ID", "PID"})
        Holidays->fieldByName(QString::fromLatin1(hidden)).setVisible(false);

    addFields(*Clients, {{"ID", ""},
                         {"PID", ""},
                         {"NAME", "Клиент"},
                         {"TEL", "Телефон"},
                         {"CITY", "Город"},
                         {"ADDR", "Улица"},
                         {"N", "№"},
                         {"O", "Кв."},
                         {"CTYPEID", ""}});
    addLookup(*Clients, "CTYPENAME", "Тип", offertype, "CTYPEID", "ID", "Name");
    addFields(*Clients, {{"CFromID", ""}});
    addLookup(*Clients, "CfromName", "Источник", ClientsFrom, "CFromID", "ID", "Name");

    addFields(*documents, {{"ID", ""}, {"NOOFFER", "№ заказа"}, {"FROMI", ""}});
    addLookup(*documents, "fromname", "Организация", organs, "FROMI", "ID", "NAME");
    addFields(*documents, {{"qtyconstr", "Кол-во"},
                           {"ZSUM", "Сумма в валюте"},
                           {"ZREALSUM", "Печатная сумма"},
                           {"NOBILL", "№ счета"},
                           {"BILLDATE", "Дата счета"},
                           {"NAKLDATE", "Дата отгр"},
                           {"NONAKL", "№ отгрузочной"},
                           {"NALOGNO", "№ налоговой"},
                           {"DOVERENOST", "Доверенность"},
                           {"VIADOVERENOST", "Через"}});
    documents->setIndexFieldNames(QStringLiteral("NOOFFER"));

    // Profile systems keep their fields; an older table that lacks one opens without it.
    addFields(*profsys, {{"ID", ""},
                         {"PROFNAME", ""},
                         {"MONT", ""},
                         {"ORDERID", ""},
                         {"DSC", ""},
                         {"MinR", ""},
                         {"OLDID", ""},
                         {"SV", ""},
                         {"VCUTOFF", ""},
                         {"MS", ""},
                         {"DS", ""},
                         {"MP", ""},
                         {"DP", ""}});
    profsys->setIndexFieldNames(QStringLiteral("ORDERID"));

    // Calculated fields have no column in the table. The onCalcFields handlers set in hookEvents
    // fill them.
    constructions->addCalculatedField(QStringLiteral("ZNO"), FieldType::Integer);
    TNHistory->addCalculatedField(QStringLiteral("name"), FieldType::String);
    TNHistory->addCalculatedField(QStringLiteral("DSC"), FieldType::String);
    TNHistory->addCalculatedField(QStringLiteral("CurrQty"), FieldType::Double);

    goods->setReadOnly(true);
    goods->setFilter(QStringLiteral("MAT_Type<>0"));
    goods->setFiltered(true);
    goods->setIndexFieldNames(QStringLiteral("MAT_NAME"));
    q_ag->setIndexFieldNames(QStringLiteral("NAME"));
    q_ag1->setIndexFieldNames(QStringLiteral("NAME"));

    // Local datasets of the construction being calculated and of the start-up.
    auto local = [](DataSet& ds, std::initializer_list<std::pair<const char*, FieldType>> fields) {
        for (const auto& [name, type] : fields)
            ds.addField(FieldDef{QString::fromLatin1(name), type});
    };
    // Types are spelled out because no provider delivers columns for local datasets. The fields
    // have to be in place before run() calls createDataSet.
    local(*curarticuls,
          {{"ID", FieldType::Integer}, {"PARENTTIP", FieldType::Integer}, {"ARTICULID", FieldType::Integer}});
    curarticuls->addLookupField(QStringLiteral("NART"), FieldType::String, 0, articuls,
                                QStringLiteral("ARTICULID"), QStringLiteral("ID"), QStringLiteral("ARTICUL"));
    local(*curkompl,
          {{"NAME", FieldType::String},   {"TIP", FieldType::Integer},    {"PAR1", FieldType::Integer},
           {"PAR2", FieldType::Integer},  {"PAR3", FieldType::Integer},   {"COL", FieldType::Integer},
           {"MAT", FieldType::String},    {"ZDESC", FieldType::String},   {"MONT", FieldType::Double},
           {"DEMONT", FieldType::Double}, {"SKSSIZE", FieldType::String}, {"SKP", FieldType::Integer},
           {"TN", FieldType::Integer},    {"p1", FieldType::String},      {"p2", FieldType::String},
           {"p3", FieldType::String},     {"p4", FieldType::String},      {"p5", FieldType::String},
           {"PPrice", FieldType::Double}, {"PInPrice", FieldType::Double}});
    curkompl->addCalculatedField(QStringLiteral("NO"), FieldType::Integer);
    local(*grouprep,
          {{"ID", FieldType::Integer}, {"CPID", FieldType::Integer}, {"OPID", FieldType::Integer}});
    local(*GMGS, {{"ID", FieldType::Integer}, {"NAME", FieldType::String}});
    // The cut images are drawn when they are read (the production transfer sets how).
    GMGS->addCalculatedField(QStringLiteral("img"), FieldType::Blob);
    GMGS->addCalculatedField(QStringLiteral("img1"), FieldType::Blob);
    local(*mans, {{"ID", FieldType::Integer},
                  {"PID", FieldType::Integer},
                  {"NAME", FieldType::String},
                  {"PSID", FieldType::String}});
}

// ---------------------------------------------------------------------------------------------
// Events

void TDM::hookEvents() {
    // One handler serves five datasets. offersBeforePost tells them apart by address, and uses the
    // dataset's name as the generator name.
    auto beforePost = [this](DataSet& d) { offersBeforePost(d); };
    for (DataSet* ds : {offers_, constructions, ostprofiles, OstProfilesHistory, OstProfilesProfiles})
        ds->beforePost = beforePost;
    // These three need nothing but a key, and they pass the generator's name explicitly instead of
    // taking it from the dataset.
    Clients->beforePost = [this](DataSet& d) { keyFromGenerator(d, QStringLiteral("clients")); };
    makers->beforePost = [this](DataSet& d) { keyFromGenerator(d, QStringLiteral("makers")); };
    Holidays->beforePost = [this](DataSet& d) { keyFromGenerator(d, QStringLiteral("holidays")); };

    // Each post in these four datasets goes to the database at once. constructions is not among
    // them: its changes stay pending until someone applies them, for example ds_offersDataChange
    // when another order becomes current.
    for (DataSet* ds : {offers_, Clients, makers, Holidays}) {
        ds->afterPost = [this](DataSet& d) { offersAfterPost(d); };
        ds->beforeApplyUpdates = [this](DataSet& d) { offersBeforeApplyUpdates(d); };
    }
    for (DataSet* ds : {offers_, constructions, documents, organs, tablesc, Clients, makers, Holidays})
        ds->onReconcileError = [this](DataSet& d, const dataset::ReconcileError& e) {
            return offersReconcileError(d, e);
        };
    offers_->afterOpen = [](DataSet& d) { d.last(); };

    // Delete guards.
    offers_->beforeDelete = [this](DataSet& d) { offersBeforeDelete(d); };
    // Deleting and inserting are checked here; the check for a post sits in offersBeforePost.
    constructions->beforeDelete = [this](DataSet& d) { CheckStatus(d, CheckDelete); };
    constructions->beforeInsert = [this](DataSet& d) { CheckStatus(d, CheckInsert); };
    // The count comes from the database, so orders not loaded here are included. refuseDelete
    // leaves by an exception, which stops the deletion.
    Clients->beforeDelete = [this](DataSet& d) {
        if (auto why = deleteRefusal(DeleteGuard::Client, countOrdersOfClient(srv_, currentId(&d))))
            refuseDelete(*why);
    };
    makers->beforeDelete = [this](DataSet& d) {
        if (auto why = deleteRefusal(DeleteGuard::Maker, countOrdersOfMaker(srv_, currentId(&d))))
            refuseDelete(*why);
    };
    // Refused whatever the count, hence the 0. The result is dereferenced without a test, so
    // deleteRefusal has to return a text for this guard.
    kompl->beforeDelete = [this](DataSet&) { refuseDelete(*deleteRefusal(DeleteGuard::Accessory, 0)); };

    // Record filters.
    offers_->onFilterRecord = [this](DataSet& d, bool& accept) { offersFilterRecord(d, accept); };
    // This filter and those below read the current row of other datasets, and a move there does
    // not run them again by itself. Whoever changes the master must refilter: the komplcat handler
    // does it for kompl, and ds_furnDataChange for frst and scnd. A new dependency needs such a
    // trigger too.
    furn->onFilterRecord = [this](DataSet& d, bool& accept) {
        accept = furnFilterAccepts(accept, text(&d, "PID"), currentId(profsys));
    };
    for (DataSet* ds : {t_pricl, t_rassh, Utypes, panetypes})
        ds->onFilterRecord = [this](DataSet& d, bool& accept) {
            accept = profileSystemListAccepts(text(&d, "PID"), currentId(profsys));
        };
    // A null PID is passed as 0, the same value currentId returns when there is no current row.
    kompl->onFilterRecord = [this](DataSet& d, bool& accept) {
        const Field* pid = d.findField(QStringLiteral("PID"));
        accept = komplcatFilterAccepts(text(&d, "S_PID"), pid && !pid->isNull() ? pid->asLargeInt() : 0,
                                       currentId(komplcat), currentId(profsys));
    };
    // Without a panel the construction kind is passed as 0.
    for (DataSet* ds : {frst, scnd})
        ds->onFilterRecord = [this](DataSet& d, bool& accept) {
            accept = frstFilterAccepts(accept, text(&d, "CONSTRPID"), text(&d, "PID"),
                                       panel_ ? panel_->constructionKind() : 0, currentId(profsys),
                                       currentId(furn));
        };
    articuls->onFilterRecord = [this](DataSet& d, bool& accept) {
        // With no panel there are no choices to filter by, and the incoming decision stands.
        if (!panel_)
            return;
        // Within filterArticles' pass the choice and the fields are the pass's own, worked out once
        // for all rows.
        if (passChoice_ && passFields_) {
            // Uses the field pointers found once by filterArticles, which saves four lookups by
            // name for every row.
            const ArticleFields& f = *passFields_;
            const auto textOf = [](const Field* x) { return x && !x->isNull() ? x->asString() : QString(); };
            const ArticleRow row{textOf(f.parent1), textOf(f.parent2), textOf(f.parentId),
                                 f.parentTip && !f.parentTip->isNull() ? f.parentTip->asInteger() : 0};
            accept = articulsFilterAccepts(accept, row, *passChoice_);
            return;
        }
        // Reached when the dataset filters outside filterArticles, for instance after
        // ds_curarticulsDataChange sets a filter text. The choice is then worked out anew for each
        // row.
        const PanelChoice choice = passChoice_ ? *passChoice_ : articleFilterChoice();
        const Field* tip = d.findField(QStringLiteral("PARENTTIP"));
        const ArticleRow row{text(&d, "PARENT1"), text(&d, "PARENT2"), text(&d, "PARENTID"),
                             tip && !tip->isNull() ? tip->asInteger() : 0};
        accept = articulsFilterAccepts(accept, row, choice);
    };

    // Data changes.
    offers_->onDataChange = [this](DataSet&, const Field*) { ds_offersDataChange(); };
    // A null field means the record as a whole changed, not one value in it. The dependent lists
    // react to that alone, so editing a single field does not filter them again.
    profsys->onDataChange = [this](DataSet&, const Field* f) {
        if (!f && panel_)
            panel_->FilterP();
    };
    furn->onDataChange = [this](DataSet&, const Field* f) {
        if (!f)
            ds_furnDataChange();
    };
    komplcat->onDataChange = [this](DataSet&, const Field* f) {
        if (!f && kompl->active())
            kompl->refilter();
    };
    curarticuls->onDataChange = [this](DataSet&, const Field* f) {
        if (!f)
            ds_curarticulsDataChange();
    };

    // Calculated and adjusted fields.
    constructions->onCalcFields = [](DataSet& d) { d.setValue(QStringLiteral("ZNO"), d.recNo()); };
    curkompl->onCalcFields = [](DataSet& d) { d.setValue(QStringLiteral("NO"), d.recNo()); };
    // A zero parameter is stored as null: PAR1 = 0 is cleared, PAR1 = 5 stays, and a null is left
    // alone.
    curkompl->beforePost = [](DataSet& d) {
        for (const char* name : {"PAR1", "PAR2", "PAR3"}) {
            Field& f = d.fieldByName(QString::fromLatin1(name));
            if (!f.isNull() && f.asInteger() == 0)
                f.clear();
        }
    };
    // Written at once like the orders, but without a re-apply: a failure is reported by the
    // reconcile handler.
    documents->afterPost = [](DataSet& d) { d.applyUpdates(); };
    TNHistory->onCalcFields = [this](DataSet& d) {
        const Field* rid = d.findField(QStringLiteral("RID"));
        if (rid && !rid->isNull() && panel_) {
            // When the RID maps to no list item, the name and description are not set.
            if (const auto item = waybillHistoryItem(rid->asInteger())) {
                d.setValue(QStringLiteral("name"), panel_->itemListEntry(item->nameList, item->item));
                d.setValue(QStringLiteral("DSC"), panel_->itemListEntry(item->descriptionList, item->item));
            }
        }
        // Adds up the read-only fields among I1 to I10. With I1 = 2 and I2 = 3.5 read-only and I3
        // = 4 editable, the result is 5.5. Missing and null fields add nothing.
        double sum = 0;
        for (int i = 1; i <= 10; ++i) {
            const Field* f = d.findField(QStringLiteral("I%1").arg(i));
            if (f && f->readOnly() && !f->isNull())
                sum += f->asFloat();
        }
        d.setValue(QStringLiteral("CurrQty"), sum);
    };
}

void TDM::offersBeforeOpen(DataSet& ds) {
    // The tag may be spent by the status check; the database number is kept apart.
    srv_.RegisterTable(databaseNo_.at(&ds), ds.name());
    // Runs as beforeOpen of every dataset made with a database number, and is called directly by
    // checkOffersColumns. The lookup above throws for a dataset without an entry in databaseNo_.
    srv_.BindClientDataSet(ds);
}

// Takes the panel's choice and replaces the parts that come from datasets: the profile system and
// the glazing. panel_ must be set, which both callers test first.
PanelChoice TDM::articleFilterChoice() const {
    PanelChoice choice = panel_->articleChoice();
    choice.profileSystemId = currentId(profsys);
    // Cleared first, so a glazing text that matches no row, or a closed panetypes, leaves these
    // two unset instead of keeping the panel's values.
    choice.glassTypeId.reset();
    choice.glassWidth.reset();
    if (panetypes->active()) {
        const QVariant row =
            panetypes->lookup(QStringLiteral("NAME"), panel_->glazingText(), QStringLiteral("ID;W"));
        const QVariantList v = row.toList();
        // The lookup of "ID;W" returns both values as a list. Any other size means there was no
        // match, and a null in either place leaves that part unset.
        if (v.size() == 2) {
            if (!v[0].isNull())
                choice.glassTypeId = v[0].toLongLong();
            if (!v[1].isNull())
                choice.glassWidth = v[1].toInt();
        }
    }
    return choice;
}

void TDM::filterArticles() {
    DataSet& ds = *articuls;
    if (!ds.active())
        return;
    // The rows are filtered once more with the panel's choices, without the kind a profile row may
    // have left as the filter text. A table filtered so for the same choices, and not changed or
    // moved since, would let the same rows through: every panel of a production run filters it
    // three times, mostly with the same choices. Nothing listens to the table's moves, so one pass
    // (or none) gives the same rows and the same current row as the switching off and on did.
    std::optional<PanelChoice> choice;
    if (panel_)
        choice = articleFilterChoice();
    // Skips the pass when nothing could differ: same choices, same data version, no edit under
    // way, the filter on without a text, and the first row current. recNo is 1 there, or 0 in an
    // empty table. A kind text set by ds_curarticulsDataChange makes the filter non-empty and so
    // forces a new pass.
    if (choice && articlePass_ && articlePass_->choice == *choice && articlePass_->version == ds.version() &&
        ds.state() == dataset::DataSetState::Browse && ds.filtered() && ds.filter().isEmpty() &&
        ds.recNo() == (ds.isEmpty() ? 0 : 1))
        return;
    // Remembered before the text is dropped, because dropping it already filters once. Afterwards
    // a dataset that was off is switched on, one that had no text is refiltered, and one that had
    // a text needs nothing more.
    const bool passedWithText = ds.filtered() && !ds.filter().isEmpty();
    {
        // Clears the shared choice and fields however the block is left. If they stayed, later row
        // filtering would use outdated choices and field pointers.
        struct Pass {
            std::optional<PanelChoice>& held;
            std::optional<ArticleFields>& fields;
            ~Pass() {
                held.reset();
                fields.reset();
            }
        } pass{passChoice_, passFields_};
        passChoice_ = choice;
        passFields_ = ArticleFields{
            ds.findField(QStringLiteral("PARENT1")), ds.findField(QStringLiteral("PARENT2")),
            ds.findField(QStringLiteral("PARENTID")), ds.findField(QStringLiteral("PARENTTIP"))};
        ds.setFilter(QString()); // filters again when it drops a text
        if (!ds.filtered())
            ds.setFiltered(true);
        else if (!passedWithText)
            ds.refilter();
    }
    // Recorded after the pass, so the stored version is the one the filtering left behind. Without
    // a panel nothing is remembered, and the next call filters again.
    articlePass_.reset();
    if (choice)
        articlePass_ = ArticlePass{*choice, ds.version()};
}

// Returns 0 for a missing or closed dataset, no current row, and a null or absent ID. An empty
// dataset in Insert state still counts, since the row being entered can already have its ID.
long long TDM::currentId(const DataSet* ds) const {
    if (!ds || !ds->active() || (ds->isEmpty() && ds->state() != dataset::DataSetState::Insert))
        return 0;
    const Field* f = ds->findField(QStringLiteral("ID"));
    return f && !f->isNull() ? f->asLargeInt() : 0;
}

void TDM::keyFromGenerator(DataSet& ds, const QString& generatorTable) {
    Field* id = ds.findField(QStringLiteral("ID"));
    // An existing key is kept, so posting an edited row does not draw a new generator value.
    if (id && needsKey(id->value()))
        id->setValue(srv_.GenIdOffers(generatorTable));
}

void TDM::offersBeforePost(DataSet& ds) {
    // The order of steps matters. The date is planned before a key is drawn, so a new order
    // reaches the planner without an ID. The status check comes before the key, so a refused post
    // throws before a generator value is used.
    if (&ds == offers_)
        planReadiness(ds);
    if (&ds == offers_ || &ds == constructions)
        CheckStatus(ds, CheckPost);
    keyFromGenerator(ds, ds.name());
    // A row entered without a parent is attached to the current OptProfiles1 row. A parent already
    // set is kept.
    if (&ds == ostprofiles) {
        Field& pid = ds.fieldByName(QStringLiteral("PID"));
        if (pid.isNull() || pid.asLargeInt() == 0)
            pid.setValue(currentId(OptProfiles1));
    }
}

// Recomputes the readiness date of the order being posted from its type, quantity, area and OE
// value. Null numbers count as 0, a null date is passed as an invalid QDate, and an ID of 0 is
// treated as not assigned.
void TDM::planReadiness(DataSet& ds) {
    auto number = [&](const char* name) {
        const Field* f = ds.findField(QString::fromLatin1(name));
        return f && !f->isNull() ? f->asFloat() : 0.0;
    };
    const Field& id = ds.fieldByName(QStringLiteral("ID"));
    const Field& zType = ds.fieldByName(QStringLiteral("ZType"));
    Field& ready = ds.fieldByName(QStringLiteral("ZREADYD"));
    PostedOrder order;
    if (!id.isNull() && id.asLargeInt() != 0)
        order.ID = id.asLargeInt();
    if (!zType.isNull())
        order.ZType = zType.asInteger();
    order.ZREADYD = ready.isNull() ? QDate() : ready.asDate();
    order.load = {number("ZQTY"), number("ZSQR"), number("OE")};
    QStringList warnings;
    // today can be replaced from outside, which lets a caller fix the current day. An empty
    // function falls back to the system date.
    const auto day = planReadinessDate(srv_, order, today ? today() : QDate::currentDate(), &warnings);
    // A bad holiday row is told once per session, not at every order.
    for (const QString& w : warnings)
        if (!shownWarnings_.contains(w)) {
            shownWarnings_ << w;
            services_.prompt.warning(w);
        }
    // Without a planned day the field keeps what it had. A planned day is stored as midnight.
    if (day)
        ready.setValue(QDateTime(*day, QTime(0, 0)));
}

// Returns nothing when the ID is null, the status table is closed or the row is unknown.
std::optional<StatusFlags> TDM::statusRow(const QVariant& id) const {
    if (id.isNull() || !status->active())
        return std::nullopt;
    if (status->lookup(QStringLiteral("ID"), id, QStringLiteral("ID")).isNull())
        return std::nullopt; // an unknown status locks nothing
    StatusFlags flags;
    // A missing column and an empty value are told apart: an absent I3 column gives no value,
    // while a null in an existing one gives 0.
    auto column = [&](const char* name) -> std::optional<int> {
        if (!status->findField(QString::fromLatin1(name)))
            return std::nullopt;
        const QVariant v = status->lookup(QStringLiteral("ID"), id, QString::fromLatin1(name));
        return v.isNull() ? 0 : v.toInt();
    };
    flags.I1 = column("I1");
    flags.I2 = column("I2");
    flags.I3 = column("I3");
    return flags;
}

// Stops a change that the current status forbids. The status row is looked up unless the check is
// switched off, the tag is 1 or the status table is closed; passStatusCheck then decides from the
// flags, the dataset and the kind of change.
void TDM::CheckStatus(DataSet& ds, int kind) {
    int tag = ds.tag();
    std::optional<StatusFlags> row;
    if (!StatusCheckSkip && tag != 1 && status->active()) {
        QVariant orderStatus;
        if (offers_->active())
            orderStatus = offers_->value(QStringLiteral("StatusID"));
        const long long userStatus = srv_.CurrentUserStatusId;
        // A status set for the user, if not 0, takes precedence over the status of the order.
        row = statusRow(userStatus != 0 ? QVariant(userStatus) : orderStatus);
    }
    const StatusDataSet which = &ds == offers_         ? StatusDataSet::Offers
                                : &ds == constructions ? StatusDataSet::Constructions
                                                       : StatusDataSet::Other;
    const bool ok = passStatusCheck(StatusCheckSkip, tag, row, which, kind);
    // A tag of 1 lets one change pass; afterwards the dataset carries its database number again.
    const auto no = databaseNo_.find(&ds);
    // A database number of 1 is written back as 0, because a tag of 1 would let the next change
    // pass as well. Number 2 gives tag 2, and a dataset without a number gives 0.
    ds.setTag(no == databaseNo_.end() || no->second == 1 ? 0 : no->second);
    if (!ok) {
        // Drops the pending edit before throwing, so the dataset does not stay in edit state with
        // the refused values.
        ds.cancel();
        throw dataset::EDatabaseError(kStatusRefusal);
    }
}

// Does not return. EAbort is used because the text has already been shown; ReApplyUpdates likewise
// catches it without a second message.
void TDM::refuseDelete(const QString& message) {
    services_.prompt.error(message);
    throw dataset::EAbort();
}

void TDM::offersBeforeDelete(DataSet& ds) {
    CheckStatus(ds, CheckDelete);
    const long long id = currentId(&ds);
    long long used = countConstructionsOfOrder(srv_, id);
    // Constructions entered but not yet applied are missing from the database count, so the loaded
    // rows are counted too when they belong to this order. With 0 in the database and 2 on screen
    // the result is 2, and the deletion is judged by that.
    if (constructions->active() && constructionsPid_ && *constructionsPid_ == id)
        used = std::max<long long>(used, constructions->recordCount());
    if (auto why = deleteRefusal(DeleteGuard::Order, used))
        refuseDelete(*why);
    // Logged before the deletion, while the row's number, text and client can still be read.
    const QString client = GetClientName(ds.value(QStringLiteral("ClientID")));
    srv_.LogOfferChange(
        int(id), 0, AuditDeleteOrder, {}, {}, {}, {},
        deletedOrderLogName(text(&ds, "NONAKL"), text(&ds, "NoText"), client, srv_.ComputerName), 0.0);
}

void TDM::offersAfterPost(DataSet& ds) {
    // Inside a re-apply the rows are applied once, at its end.
    if (reapplyDepth_ > 0)
        return;
    // Rows the database rejects during this call end up in store_ through offersReconcileError,
    // and the next line writes them again.
    ds.applyUpdates();
    ReApplyUpdates();
    if (browser_)
        browser_->CalcOfParams();
}

// Goes through the wrapper, so the orders may be opened by this call. The number returned counts
// the failures of the first apply; the re-apply may have saved some of those rows since.
int TDM::offersApplyUpdates() {
    const int failed = offers->applyUpdates();
    ReApplyUpdates();
    return failed;
}

void TDM::offersBeforeApplyUpdates(DataSet& ds) {
    // Rows still waiting from an earlier apply are written before the store is emptied for this
    // one, otherwise they would be lost. Within a re-apply the store has already been taken over,
    // and a second call would recurse.
    if (reapplyDepth_ == 0)
        ReApplyUpdates();
    store_.dataSetName = ds.name();
    store_.records.clear();
}

dataset::ReconcileAction TDM::offersReconcileError(DataSet& ds, const dataset::ReconcileError& e) {
    // store_ carries the name of a dataset that has the beforeApplyUpdates hook, so rejected
    // updates of the orders, Clients, makers and Holidays can be kept. constructions, documents,
    // organs and tablesc fall through to the messages below. The depth test keeps a row that fails
    // during the re-apply from being stored again, which could go on without end.
    if (e.kind == dataset::ChangeKind::Update && reapplyDepth_ == 0 && store_.dataSetName == ds.name() &&
        !e.key.empty() && !e.connectionLost) {
        // Dropped here and written again over the row as it is now in the database.
        ReconcileStore::Record r;
        // Another user saved the row since it was read: writing this change over it would lose
        // his, so it is only reported once the rows are read again.
        r.changedByOthers = e.changedByOthers;
        const QString first = ds.fieldCount() > 0 ? ds.field(0).name() : QString();
        // ReApplyUpdates finds the row by the dataset's first field, so the key value of that
        // field is preferred. The first key part serves when the first field is not in the key.
        r.key = e.key.front().value;
        for (const auto& k : e.key)
            if (k.field.compare(first, Qt::CaseInsensitive) == 0)
                r.key = k.value;
        for (const auto& v : e.values)
            if (const Field* f = ds.findField(v.field); f && storable(f->type()))
                r.values.emplace_back(f->name(), v.value);
        store_.records.push_back(std::move(r));
        // Cancel takes the change out of the dataset, which lets ReApplyUpdates see no pending
        // changes and read the rows again.
        return dataset::ReconcileAction::Cancel;
    }
    // Reached for changes that are not stored, such as deletions. Someone else's newer data wins:
    // the change is reported and dropped.
    if (e.changedByOthers) {
        services_.prompt.error(e.message);
        return dataset::ReconcileAction::Cancel;
    }
    // Nothing is dropped without a word: the change stays pending for a later apply, and the
    // message says so (it is written by the next save, once the server is back).
    services_.prompt.error(
        QStringLiteral("Изменения (%1) пока не записаны в базу: они остаются в программе и будут записаны при "
                       "следующем сохранении.\n%2")
            .arg(ds.name(), e.message));
    return dataset::ReconcileAction::Skip;
}

// Writes the stored updates once more, on top of freshly read rows. Each record is located by key,
// edited and posted, and all of them are applied together at the end. Records that cannot be
// written are gathered and reported.
void TDM::ReApplyUpdates() {
    if (store_.records.empty())
        return;
    DataSet* ds = dataSet(store_.dataSetName);
    // Taken out of the member first, because the apply at the end runs handlers that use store_
    // again. The explicit clear is needed since a moved-from vector has no guaranteed content.
    std::vector<ReconcileStore::Record> records = std::move(store_.records);
    store_.records.clear();
    if (!ds || !ds->active() || ds->fieldCount() == 0)
        return;
    // While this is above 0, offersAfterPost returns at once and offersReconcileError stores
    // nothing, so the posts below do not each start an apply.
    const Depth depth(reapplyDepth_);
    const ControlsOff off(*ds);
    ds->cancel();
    const QString keyField = ds->field(0).name();
    const QVariant current = ds->isEmpty() ? QVariant() : ds->value(keyField);
    // The filter is switched off so that locate also finds rows the user's filter hides. It is
    // restored after the loop.
    const bool wasFiltered = ds->filtered();
    ds->setFiltered(false);
    // Changes kept from an earlier failure stay; the rows are read again only without them.
    if (ds->changeCount() == 0)
        ds->refresh();
    QStringList lost;
    bool refused = false;
    for (const ReconcileStore::Record& r : records) {
        if (r.values.empty())
            continue;
        // Not found after the refresh: the row is gone from the database, and its key goes into
        // the message.
        if (!ds->locate(keyField, r.key)) {
            lost << r.key.toString();
            continue;
        }
        if (r.changedByOthers) {
            refused = true;
            continue;
        }
        // Each record has its own handler, so one that fails does not keep the others from being
        // written.
        try {
            ds->edit();
            // Lookup, calculated and read-only fields are passed over.
            for (const auto& [name, value] : r.values)
                if (Field* f = ds->findField(name);
                    f && f->kind() == dataset::FieldKind::Data && !f->readOnly())
                    f->setValue(value);
            // Runs the beforePost handler again, so for an order the date is planned and the
            // status checked anew, and the post can be refused here.
            ds->post();
        } catch (const dataset::EAbort&) {
            ds->cancel();
            lost << r.key.toString();
        } catch (const std::exception& e) {
            ds->cancel();
            services_.prompt.error(QString::fromUtf8(e.what()));
            lost << r.key.toString();
        }
    }
    ds->setFiltered(wasFiltered);
    if (refused)
        services_.prompt.error(changedByOthersMessage(ds->name()));
    if (!lost.isEmpty())
        services_.prompt.error(
            QStringLiteral(
                "Записи %1 (%2) изменены или удалены другим пользователем: ваши изменения не сохранены.")
                .arg(lost.join(QStringLiteral(", ")), ds->name()));
    // Failures of this round are shown and kept (see offersReconcileError).
    ds->applyUpdates();
    if (!current.isNull())
        ds->locate(keyField, current);
}

void TDM::ConstructionsFirst() {
    constructions->first();
    constructions->refresh();
}

// Loads the constructions of the order that has become current. constructionsPid_ remembers whose
// rows are loaded.
void TDM::ds_offersDataChange() {
    if (!constructions->active() || !offers->active())
        return;
    const long long id = currentId(offers);
    // The event also comes for changes of a single field, and the same order needs no reload.
    if (constructionsPid_ && *constructionsPid_ == id)
        return;
    // Set before the work below, so a nested data change for the same order returns at the test
    // above.
    constructionsPid_ = id;
    if (srv_.SetConstructionsPID(int(id))) {
        // Pending constructions of the previous order are applied before the rows are replaced. A
        // result above 0 is the number of changes that failed.
        if (constructions->changeCount() > 0 && constructions->applyUpdates() > 0) {
            // The rows must show the next order; what the database refused (shown above) cannot
            // stay behind with them.
            services_.prompt.error(
                QStringLiteral("Изменения изделий предыдущего заказа не сохранены и отменены."));
            constructions->cancelUpdates();
        }
        ConstructionsFirst();
    }
}

void TDM::ds_furnDataChange() {
    for (DataSet* ds : {frst, scnd})
        if (ds->active()) {
            // Switching the filter off and on makes it run again, since its handler reads the ID
            // of the current furn row.
            ds->setFiltered(false);
            ds->setFiltered(true);
        }
    const QString f = text(furn, "FURN");
    // With PROFNAME "A" and FURN "B" the two prefixes are "A_B_" and "B_".
    SysFurnPrefix_ = text(profsys, "PROFNAME") + u'_' + f + u'_';
    FurnPrefix_ = f + u'_';
}

void TDM::ds_curarticulsDataChange() {
    if (!panel_ || !panel_->PanelFilterDone())
        return;
    if (!curarticuls->active() || curarticuls->isEmpty()) {
        panel_->setArticleKindCaption(QString());
        return;
    }
    const Field& tip = curarticuls->fieldByName(QStringLiteral("PARENTTIP"));
    const int kind = tip.isNull() ? 0 : tip.asInteger();
    // Adds a text condition for the kind, for example "PARENTTIP=2", and a null kind counts as 0.
    // The next filterArticles call drops this text again.
    articuls->setFilter(QStringLiteral("PARENTTIP=%1").arg(kind));
    articuls->setFiltered(true);
    panel_->setArticleKindCaption(articleKindCaption(kind));
}

// An order has to meet every condition: the type, the field filter, the date range and the search
// text. A null ZType counts as type 0. The last two come from the browser and are skipped while
// there is none.
void TDM::offersFilterRecord(DataSet& ds, bool& accept) {
    const Field* zType = ds.findField(QStringLiteral("ZType"));
    const int type = zType && !zType->isNull() ? zType->asInteger() : 0;
    accept = accept && type == OffersZTypeFilter;
    // Needs both a field name and a value. A name that the dataset does not have leaves the rows
    // unfiltered.
    if (!OffersFilterField.isEmpty() && !OffersFilterValue.isEmpty())
        if (const Field* f = ds.findField(OffersFilterField))
            accept = accept && textContains(f->isNull() ? QString() : f->asString(), OffersFilterValue);
    if (!browser_)
        return;
    if (const auto range = browser_->dateRange()) {
        const Field* f = ds.findField(GetOfFiltName());
        // Unlike the text conditions, a missing date field rejects the row.
        accept = accept && f && offerDateInRange(filterText(*f), range->first, range->second);
    }
    const auto search = browser_->searchText();
    // The search applies to the column the orders are sorted by: an index of "NONAKL;ID" searches
    // NONAKL.
    const QString first = ds.indexFieldNames().section(u';', 0, 0);
    if (search && !search->isEmpty() && !first.isEmpty())
        if (const Field* f = ds.findField(first))
            accept = accept && textContains(f->isNull() ? QString() : f->asString(), *search);
}

// ---------------------------------------------------------------------------------------------
// Lookups and texts

bool TDM::DayIsWork(QDate day) {
    // Settings and holidays are loaded at each call, so saved edits take effect at once. Checking
    // many days in a loop would repeat that loading each time.
    const ReadinessPlanner planner(loadReadinessSettings(srv_), loadHolidays(srv_),
                                   today ? today() : QDate::currentDate());
    return planner.DayIsWork(day);
}

QString TDM::GetClientAddr() const {
    return clientAddress(text(Clients, "CITY"), text(Clients, "ADDR"), text(Clients, "N"),
                         text(Clients, "O"));
}

QString TDM::GetClientName(const QVariant& id) const {
    if (id.isNull() || !Clients->active())
        return {};
    const QVariant name = Clients->lookup(QStringLiteral("ID"), id, QStringLiteral("NAME"));
    return name.isNull() ? QString() : name.toString();
}

// Reads the rows by index, so the current client does not move and no move events reach the forms.
std::vector<std::pair<int, QString>> TDM::ClientNames() const {
    std::vector<std::pair<int, QString>> out;
    if (!Clients || !Clients->active())
        return out;
    const dataset::Field& id = Clients->fieldByName(QStringLiteral("ID"));
    const dataset::Field& name = Clients->fieldByName(QStringLiteral("NAME"));
    for (int row = 0; row < Clients->recordCount(); ++row)
        out.emplace_back(Clients->valueAt(row, id).toInt(), Clients->valueAt(row, name).toString());
    return out;
}

QString TDM::GetOfFiltName() const {
    return offerFilterFieldName(OffersFilterMode, offers_->indexFieldNames());
}

namespace {
// Has one entry per field even without a current row, with empty texts then. This keeps positions
// comparable between two calls.
QStringList fieldTexts(const DataSet& ds) {
    QStringList texts;
    for (int i = 0; i < ds.fieldCount(); ++i)
        texts << (ds.active() && !ds.isEmpty() ? ds.field(i).displayText() : QString());
    return texts;
}
} // namespace

// Stores the texts that a later MarkFieldsFidderence compares against. The dataset itself is not
// remembered, so both calls have to be made for the same one.
void TDM::SaveFieldsValue(const DataSet& ds) {
    differences_.save(fieldTexts(ds));
}

const std::vector<bool>& TDM::MarkFieldsFidderence(const DataSet& ds) {
    return differences_.mark(fieldTexts(ds));
}

// ---------------------------------------------------------------------------------------------
// Opening

void TDM::OpenTable(DataSet& ds) {
    // Each further round has removed at least one field, and an error that removes none is thrown
    // on, so the loop ends. Two missing columns take three attempts.
    for (;;) {
        try {
            ds.open();
            return;
        } catch (const dataset::EDatabaseError& e) {
            // A persistent field the table lacks (an older database): open without it.
            const QString missing = e.fieldName();
            bool removed = false;
            if (!missing.isEmpty() && !ds.active()) {
                // Goes backwards because removing a field shifts the ones after it. The label is
                // compared as well, since the name in the error may be either of the two.
                for (int i = ds.fieldCount() - 1; i >= 0; --i) {
                    const Field& f = ds.field(i);
                    if (f.kind() == dataset::FieldKind::Data &&
                        (f.name().compare(missing, Qt::CaseInsensitive) == 0 ||
                         f.displayLabel().compare(missing, Qt::CaseInsensitive) == 0)) {
                        qCWarning(lcData).noquote()
                            << ds.name() << ": no column" << f.name() << "in the table";
                        ds.removeField(f.name());
                        removed = true;
                    }
                }
            }
            if (!removed)
                throw;
        }
    }
}

// For datasets the start can do without: a failure is logged and the dataset stays closed. Those
// opened directly in run() end the start when they fail.
void TDM::openGuarded(DataSet* ds) {
    try {
        ds->open();
    } catch (const std::exception& e) {
        qCWarning(lcData).noquote() << "dataset" << ds->name() << "not opened:" << e.what();
    }
}

// The position advances for known fields alone, so rows A, unknown, B put A at 0 and B at 1
// without a gap.
void TDM::applyOffersFields(const std::vector<OfferField>& fields) {
    int position = 0;
    for (const OfferField& f : fields) {
        Field* field = offers_->findField(f.name);
        if (!field)
            continue;
        // A row without a label keeps the field's own title: a column never shows a bare field name.
        if (!f.label.isEmpty() && f.label.compare(field->name(), Qt::CaseInsensitive) != 0)
            field->setDisplayLabel(f.label);
        field->setVisible(f.visible);
        offers_->moveField(*field, position++);
    }
}

void TDM::progress(int value) {
    if (services_.progress)
        services_.progress(value);
}

void TDM::DataModuleCreate() {
    // The failure is logged and shown, then thrown on so that the caller learns the start did not
    // succeed.
    try {
        run();
    } catch (const std::exception& e) {
        const QString message = startFailureMessage(QString::fromUtf8(e.what()));
        qCCritical(lcData).noquote() << message;
        services_.prompt.error(message);
        throw;
    }
}

void TDM::run() {
    // The start sequence. Each upgrade step stands before the opening of the datasets that read
    // its tables, because their fields expect the upgraded columns. Moving an open call above its
    // upgrade can make it fail on an older database.
    GMGS->createDataSet();
    store_ = {};
    progress(10);
    srv_.HookClientDataSets(*this);
    // These work datasets are bound to their providers here but not opened during the start.
    for (DataSet* ds : {wq2, iwqo, iwqob, iwqs, swq1})
        srv_.BindClientDataSet(*ds);
    settings_ = SettingsValues();
    settings_.GlassUnitCharNames.clear();

    openGuarded(q_ag);
    openGuarded(q_ag1);
    mans->createDataSet();

    SchemaUpgrade upgrade(srv_, settings_);
    upgrade.onProgress = [this](int v) { progress(v); };
    upgrade.readLegacySettings();
    // Opened between reading the legacy settings and setting up the current ones; setUpSettings
    // comes after this attempt whether or not it succeeded.
    openGuarded(userparams);
    upgrade.setUpSettings();
    userconfig->open();
    services_.clientNumber = settings_.ClientNumber;
    // Workshops from the settings become the rows behind the MANNAME lookup of the orders. An
    // empty psid is stored as null.
    for (const Workshop& w : settings_.Workshops)
        mans->appendRecord({w.id, QVariant(), w.name, w.psid.isEmpty() ? QVariant() : QVariant(w.psid)});
    // Without configured workshops two default rows are entered, so the lookup has something to
    // show.
    if (mans->isEmpty()) {
        mans->appendRecord({1, QVariant(), QStringLiteral("Автомат")});
        mans->appendRecord({2, QVariant(), QStringLiteral("Нестандарты")});
    }

    upgrade.convertReadyDate();
    upgrade.applyLayout();
    openGuarded(userconfigo);
    // Changes labels, visibility and order on the field objects, which exist since the
    // constructor, so the orders need not be open yet.
    applyOffersFields(upgrade.offersFields);
    gridLayoutProfile_ = gridLayoutProfile(settings_.ClientNumber, services_.serverSetNo);
    openGuarded(LamTypes);

    upgrade.upgradeReferenceTables();
    Utypes->open();
    constrtypes->open();
    grouprep->createDataSet();
    openGuarded(goods);
    openGuarded(goodcat);
    othergoods->open();
    articuls->open();
    articuls1->open();
    curarticuls->createDataSet();
    curkompl->createDataSet();

    upgrade.upgradeOrderTables();
    constructions->open();
    openGuarded(TNHistory);
    status->open();
    offertype->open();
    ClientsFrom->open();
    // Runs before Clients is opened, so that the dataset reads the migrated rows.
    upgrade.migrateClients();
    Clients->open();
    makers->open();

    upgrade.upgradeCatalogueTables();
    // The orders are read at their first use; a table that cannot give them still ends the start.
    checkOffersColumns();
    openGuarded(documents);
    openGuarded(organs);
    // Opened through OpenTable, which drops fields an older table lacks. The other datasets here
    // have no such tolerance.
    OpenTable(*profsys);
    furn->open();
    kompl->open();
    komplcat->open();
    Colors->open();
    FDecors->open();
    panetypes->open();
    t_inners->open();
    t_pricl->open();
    t_rassh->open();

    upgrade.upgradeOptimiserTables();
    // One handler for all three: the first failure skips the rest, and the start goes on.
    try {
        OptProfiles->open();
        OptProfiles1->open();
        optprofiles11->open();
        OptProfiles1->first();
    } catch (const std::exception& e) {
        qCWarning(lcData).noquote() << "optimiser profiles not opened:" << e.what();
    }

    upgrade.upgradeLeftoverTables();
    ostprofiles->open();
    OstProfilesHistory->open();
    OstProfilesProfiles->open();

    upgrade.upgradeOfferSideTables();
    openGuarded(totnakld1);
    openGuarded(totnakld2);
    tablesc->open();
    Holidays->open();
    upgradeFailures_ = upgrade.failures();
    // Set last. Until here any use of the orders through the wrapper leaves them closed.
    onDemand_ = true;
}

void TDM::checkOffersColumns() {
    // Normally run by the opening itself. Called by hand because the provider must be registered
    // before its statement can be prepared.
    offersBeforeOpen(*offers_);
    const SqlProvider* p = srv_.provider(offers_->providerName());
    if (!p)
        throw dataset::EDatabaseError(
            QStringLiteral("Набор данных «%1» не связан с провайдером").arg(offers_->name()));
    // Prepared only: the statement's columns, no rows.
    fb::Statement probe(srv_.transaction(p->databaseNumber()), p->selectSql());
    for (int i = 0; i < offers_->fieldCount(); ++i) {
        const Field& f = offers_->field(i);
        // Lookup and calculated fields have no column of their own, so data fields alone are
        // checked.
        if (f.kind() == dataset::FieldKind::Data && probe.columnIndex(f.name()) < 0)
            throw dataset::EDatabaseError(
                QStringLiteral("Поле «%1» не найдено в наборе «%2»").arg(f.name(), offers_->name()),
                f.name());
    }
}

void TDM::DataModuleDestroy() {
    // Nothing the user changed is dropped without a word at close: a row being edited is posted,
    // pending changes are applied, and whatever could not be saved is reported.
    onDemand_ = false;
    QStringList notSaved;
    // Walks all_ directly, not through dataSets(), which would touch the orders' wrapper.
    for (DataSet* ds : all_) {
        if (!ds->active())
            continue;
        try {
            // Posts a row still being edited. If that fails, the edit is cancelled and noted, so
            // that the other changes of the dataset can still be applied.
            ds->checkBrowseMode();
        } catch (const std::exception& e) {
            ds->cancel();
            notSaved << QStringLiteral("%1: %2").arg(ds->name(), QString::fromUtf8(e.what()));
        }
        // Local datasets have no provider and therefore nowhere to write their changes.
        if (ds->changeCount() > 0 && !ds->providerName().isEmpty()) {
            try {
                ds->onReconcileError = {}; // no questions while closing; failures are listed below
                ds->applyUpdates();
                // Counted after the apply: whatever is still pending was refused, and the first
                // error is quoted as the reason.
                if (const int left = ds->changeCount(); left > 0)
                    notSaved << QStringLiteral("%1: не сохранено изменений: %2. %3")
                                    .arg(ds->name())
                                    .arg(left)
                                    .arg(ds->lastApplyErrors().empty() ? QString()
                                                                      : ds->lastApplyErrors().front().message);
            } catch (const std::exception& e) {
                notSaved << QStringLiteral("%1: %2").arg(ds->name(), QString::fromUtf8(e.what()));
            }
        }
        ds->close();
    }
    // One message for all datasets, shown after the last one is closed.
    if (!notSaved.isEmpty()) {
        qCWarning(lcData).noquote() << "changes not saved at close:" << notSaved.join(QStringLiteral("; "));
        services_.prompt.error(QStringLiteral("Не все изменения удалось сохранить при закрытии программы:\n") +
                               notSaved.join(u'\n'));
    }
}

} // namespace data
