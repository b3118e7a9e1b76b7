#include "panel/constructionpanel.h"

#include "calculation/errors.h"
#include "geometry/modelgeometry.h"

#include <QDate>
#include <algorithm>
#include <QFileInfo>

namespace panel {

namespace {

const QStringList& builtInColours() {
    static const QStringList names{QStringLiteral("Белый"),
                                   QStringLiteral("Дуб мореный 2052089"),
                                   QStringLiteral("Дуб классик 2052090"),
                                   QStringLiteral("Дуб золотой 2178001"),
                                   QStringLiteral("Дуб натуральный 3118076"),
                                   QStringLiteral("Дуб рустикаль 3149008"),
                                   QStringLiteral("Махагон 2097013"),
                                   QStringLiteral("Полосатый Дуглас 3152009"),
                                   QStringLiteral("Винный 300505"),
                                   QStringLiteral("Синий 503005"),
                                   QStringLiteral("Зеленый 600505"),
                                   QStringLiteral("Серый 715505")};
    return names;
}

// Selects `text` in `items`, or the first item when it is gone.
int reselect(const QStringList& items, const QString& text) {
    const int i = int(items.indexOf(text));
    return i >= 0 ? i : (items.isEmpty() ? -1 : 0);
}

} // namespace

QString panelTabCaption(PanelTab tab) {
    switch (tab) {
    case PanelTab::Systems:
        return QStringLiteral("Системы");
    case PanelTab::Glazing:
        return QStringLiteral("Остекление");
    case PanelTab::Parameters:
        return QStringLiteral("Параметры конструкции");
    case PanelTab::AddProfiles:
        return QStringLiteral("Доп. профили");
    case PanelTab::Equalise:
        return QStringLiteral("Уравнять");
    case PanelTab::Bars:
        return QStringLiteral("Шпроссы");
    case PanelTab::Components:
        return QStringLiteral("Комплектующие");
    case PanelTab::Summary:
        return QStringLiteral("Итог");
    }
    return {};
}

ConstructionPanel::ConstructionPanel(geometry::ModelGeometry& m, PanelSettings s, Services services)
    : model(m), settings(std::move(s)), services_(std::move(services)) {}

bool ConstructionPanel::tabVisible(PanelTab tab) const {
    return tab != PanelTab::Equalise || EqualiseTabVisible(kinds, model.ModelCellCount);
}

void ConstructionPanel::BitBtn19Click(int tag) {
    const int step = tag == 2 ? 1 : (tag == 1 ? -1 : 0);
    if (step == 0)
        return;
    int i = int(currentTab);
    for (;;) {
        i += step;
        if (i < 0 || i >= kPanelTabCount)
            return; // already on the first or last tab
        if (tabVisible(PanelTab(i))) {
            currentTab = PanelTab(i);
            // Reaching the summary with "Дальше" is the same as clicking its tab.
            if (currentTab == PanelTab::Summary)
                TabSheet7Show();
            return;
        }
    }
}

void ConstructionPanel::FormCreate(const KeptPanelTexts& kept) {
    if (services_.header) {
        const QDate today = services_.today ? services_.today() : QDate::currentDate();
        services_.header->dt = today;
        services_.header->td1 = today;
    }
    overlayColourItems = services_.reference.overlayColourNames();
    choices.trimColourIndex = overlayColourItems.isEmpty() ? -1 : 0;
    choices.trimColourText = overlayColourItems.value(0);

    if (const auto colours = services_.reference.laminationColourNames())
        lamination.colourItems = QStringList{QStringLiteral("Белый")} + *colours;
    else
        lamination.colourItems = builtInColours();
    lamination.colourIndex = 0;
    if (services_.LaminationColourNames)
        *services_.LaminationColourNames = lamination.colourItems;
    constructionKindItems = settings.constructionKindNames;

    PricesCalculated = false;
    AddProfilesReplay = false;
    DrawingShiftClick = false;
    bufferButtonVisible = !editingOrderConstruction;

    choices.position = kept.position;
    choices.offerConditions = kept.offerConditions;
    choices.drawingConditions = kept.drawingConditions;
    if (services_.header && services_.headerVars)
        services_.header->LoadOfParamsFromVars(*services_.headerVars);
    try {
        LoadRedict();
    } catch (const EConvertError& e) {
        services_.prompt.error(e.text); // the spins keep their values
    }

    currentTab = PanelTab::Systems;
    for (auto& r : ExpansionProfileArray)
        r.Used = false;
    for (auto& r : SpecialProfileArray)
        r.Used = false;
    ExpansionProfileCount = SpecialProfileCount = 0;
    choices.glazingIndex = -1; // FilterP selects the first
    choices.constructionKindIndex = constructionKindItems.isEmpty() ? -1 : 0;
    lamination.sideIndex = 0;
    lamination.overlayIndex = 0;
    choices.quantity = 1;
    ConstructionQuantity = 1;

    profileRows.clear();
    choices.accessories.clear();

    FilterP();
    Apply();
    ConstrCalculated = false;

    overlayChoiceEnabled = settings.allowOverlayColour;
    glazingKindItems = settings.glazingKinds;
}

void ConstructionPanel::FormShow() {
    warningLabel.clear();
    if (!settings.warnSashWithoutFittings)
        return;
    for (int cell = 1; cell <= model.ModelCellCount; ++cell) {
        // A sash of a cell that is not right-angled is calculated without hardware.
        if (model.OpeningCode[cell] != 16 && model.CellIsOrthogonal[cell] == 0) {
            warningLabel =
                QStringLiteral("Внимание! Расчет непрямоугольных створок производиться без фурнитуры!");
            return;
        }
    }
}

KeptPanelTexts ConstructionPanel::keptTexts() const {
    return {choices.position, choices.offerConditions, choices.drawingConditions};
}

void ConstructionPanel::restoreChoices(const PanelChoices& stored) {
    choices = stored;
    choices.quantity = std::clamp(stored.quantity, 1, 10000);
    ConstructionQuantity = choices.quantity;
    lamination.colourIndex =
        stored.laminationColourIndex >= 0 && stored.laminationColourIndex < lamination.colourItems.size()
            ? stored.laminationColourIndex
            : 0;
    lamination.sideIndex = std::max(0, stored.laminationSideIndex);
    lamination.overlayIndex = std::max(0, stored.trimPlacementIndex);
    // The fourth side item exists only for a through-coloured colour.
    const int side = lamination.sideIndex;
    applyColourChange(lamination, services_.reference.throughColoured(lamination.colourText()),
                      settings.laminationTexts);
    if (side == 3 && lamination.sideItems.size() > 3)
        lamination.sideIndex = 3;
    if (stored.profileSystemId > 0 && services_.chooseProfileSystem &&
        !services_.chooseProfileSystem(stored.profileSystemId))
        services_.prompt.warning(QStringLiteral("Профильная система конструкции не найдена в справочнике."));
    if (stored.hardwareId > 0 && services_.chooseHardware && !services_.chooseHardware(stored.hardwareId))
        services_.prompt.warning(QStringLiteral("Фурнитура конструкции не найдена в справочнике."));
    profileRows.clear();
    for (const FictitiousArticleRow& a : stored.articles)
        profileRows.push_back({a.ARTICULID, a.PARENTTIP, a.ARTICULID, a.NART});
    FilterP();
    choiceChanged();
}

void ConstructionPanel::hardwareChanged() {
    prefixes = rulePrefixes(services_.reference.profileSystemName(), services_.reference.hardwareName());
    hardwareText = services_.reference.hardwareName();
    choices.hardwareId = services_.reference.hardwareId();
    choiceChanged();
}

PanelChoices ConstructionPanel::storedChoices() const {
    PanelChoices c = choices;
    c.quantity = ConstructionQuantity;
    for (std::size_t i = 0; i < c.discounts.size() && i < dialogDiscounts.size(); ++i)
        c.discounts[i] = dialogDiscounts[i];
    c.costByLastReceipts = costByLastReceipts;
    return c;
}

ConstructionPanelView ConstructionPanel::view() const {
    ConstructionPanelView v;
    v.constructionKind = std::max(0, choices.constructionKindIndex);
    v.laminationColour = std::max(0, lamination.colourIndex);
    v.laminationCase = lamination.sideIndex == 3 ? 2 : 1;
    v.glassIndex = std::max(0, choices.glazingIndex);
    v.glazingText = choices.glazingText;
    v.sealColour = std::max(0, choices.sealColourIndex);
    v.allowedKinds = kinds;
    return v;
}

void ConstructionPanel::FilterP() {
    PanelReference& ref = services_.reference;
    // 1-3: colours, prefixes, lamination text.
    if (lamination.sideIndex < 0)
        lamination.sideIndex = 0;
    LaminationText = panel::LaminationText(lamination, settings.laminationTexts);
    colours = RefreshColorInfo(lamination, profiles.SashPar4Set, LaminationText);
    prefixes = rulePrefixes(ref.profileSystemName(), ref.hardwareName());
    // 4-8: reference filters and mounting.
    mount = mountPercents(ref.profileSystemMont());
    ref.refilter();
    // The hardware row may have moved with the system's filter: the names follow the rows as they are now.
    prefixes = rulePrefixes(ref.profileSystemName(), ref.hardwareName());
    profileSystemText = ref.profileSystemName();
    hardwareText = ref.hardwareName();
    choices.profileSystemId = ref.profileSystemId();
    choices.hardwareId = ref.hardwareId();
    sealItems = ref.sealColourNames();
    choices.sealColourIndex = reselect(sealItems, choices.sealColourText);
    choices.sealColourText = sealItems.value(choices.sealColourIndex);
    // 9-10.
    LoadProfiles();
    for (int i = 1; i <= SpecialProfileCount && i <= kMaxProfileRecords; ++i) {
        AddProfileRecord& r = SpecialProfileArray[std::size_t(i)];
        if (!r.Used)
            continue;
        for (int s = 0; s < 3; ++s) {
            const auto listed = [&](const QString& n) {
                for (const auto& row : specialRows)
                    if (row.NAME == n)
                        return true;
                return false;
            };
            if (listed(r.Name[std::size_t(s)]))
                continue;
            for (const auto& row : specialRows)
                if (row.OPISANIE.compare(r.Description[std::size_t(s)], Qt::CaseInsensitive) == 0) {
                    r.Name[std::size_t(s)] = row.NAME;
                    break;
                }
        }
    }
    for (int i = 1; i <= ExpansionProfileCount && i <= kMaxProfileRecords; ++i) {
        AddProfileRecord& r = ExpansionProfileArray[std::size_t(i)];
        if (!r.Used)
            continue;
        for (int s = 0; s < 3; ++s) {
            bool listed = false;
            for (const auto& row : expansionRows)
                listed = listed || row.NAME == r.Name[std::size_t(s)];
            if (listed)
                continue;
            for (const auto& row : expansionRows)
                if (row.W == r.Width[std::size_t(s)]) {
                    r.Name[std::size_t(s)] = row.NAME;
                    break;
                }
        }
    }
    // 11: glazing types.
    glazingItems = ref.glazingTypeNames();
    choices.glazingIndex = reselect(glazingItems, choices.glazingText);
    choices.glazingText = glazingItems.value(choices.glazingIndex);
    if (choices.constructionKindIndex < 0 && !constructionKindItems.isEmpty())
        choices.constructionKindIndex = 0;
    // 13-17: kinds and the profile list.
    kinds = RequiredProfileKinds(model, std::max(0, choices.constructionKindIndex));
    if (currentTab == PanelTab::Equalise && !tabVisible(PanelTab::Equalise))
        currentTab = PanelTab::Systems;
    passed = ref.passedArticles(view());
    RebuildProfileList(profileRows, passed);
    choices.articles.clear();
    for (const ProfileRow& r : profileRows)
        choices.articles.push_back({r.PARENTTIP, r.NART, r.ARTICULID});
    choices.laminationColourIndex = lamination.colourIndex;
    choices.laminationSideIndex = lamination.sideIndex;
    choices.trimPlacementIndex = lamination.overlayIndex;
    choices.laminationKind = lamination.sideIndex == 3 ? 2 : 1;
}

void ConstructionPanel::LoadProfiles() {
    expansionRows = services_.reference.expansionProfileRows();
    specialRows = services_.reference.specialProfileRows();
}

void ConstructionPanel::ComboBox2Change() {
    applyColourChange(lamination, services_.reference.throughColoured(lamination.colourText()),
                      settings.laminationTexts);
    choiceChanged();
    FilterP();
}

void ConstructionPanel::MenuItem1Click(int tag) {
    if (tag >= 0 && tag < glazingItems.size()) {
        choices.glazingIndex = tag;
        choices.glazingText = glazingItems[tag];
    }
    choiceChanged();
    FilterP();
}

void ConstructionPanel::ll1DoubleRightClick(int row) {
    if (row < 0 || row >= int(profileRows.size()))
        return;
    TakeArticleForAllRows(profileRows, passed, profileRows[std::size_t(row)].NART);
    choices.articles.clear();
    for (const ProfileRow& p : profileRows)
        choices.articles.push_back({p.PARENTTIP, p.NART, p.ARTICULID});
    choiceChanged();
}

void ConstructionPanel::chooseProfileSystem(int row) {
    if (row < 0 || row == services_.reference.profileSystemRow())
        return;
    services_.reference.chooseProfileSystemRow(row);
    choiceChanged();
    FilterP();
}

void ConstructionPanel::chooseHardware(int row) {
    if (row < 0 || row == services_.reference.hardwareRow())
        return;
    services_.reference.chooseHardwareRow(row);
    hardwareChanged();
}

std::vector<Article> ConstructionPanel::articlesOfRow(int row) const {
    std::vector<Article> out;
    if (row < 0 || row >= int(profileRows.size()))
        return out;
    for (const Article& a : passed)
        if (a.PARENTTIP == profileRows[std::size_t(row)].PARENTTIP)
            out.push_back(a);
    return out;
}

void ConstructionPanel::chooseArticle(int row, int articleId) {
    for (const Article& a : articlesOfRow(row))
        if (a.ID == articleId) {
            ProfileRow& r = profileRows[std::size_t(row)];
            r.NART = a.ARTICUL;
            r.ARTICULID = a.ID;
            choices.articles.clear();
            for (const ProfileRow& p : profileRows)
                choices.articles.push_back({p.PARENTTIP, p.NART, p.ARTICULID});
            choiceChanged();
            return;
        }
}

void ConstructionPanel::Apply() {
    ConstructionQuantity = choices.quantity;
    if (choices.glazingIndex < 0 && glazingItems.size() > 1) {
        choices.glazingIndex = 1;
        choices.glazingText = glazingItems[1];
    }
    if (choices.constructionKindIndex < 0 && !constructionKindItems.isEmpty())
        choices.constructionKindIndex = 0;
    ApplyInputs in;
    in.rows = &profileRows;
    in.articles = &passed;
    const std::vector<Article> all = services_.reference.allArticles();
    in.allArticles = &all;
    in.fictitiousFrame = choices.fictitiousFrame;
    in.fictitiousSash = choices.fictitiousSash;
    in.fictitiousBeads = choices.fictitiousBeads;
    in.glazingIndex = choices.glazingIndex;
    in.glazingText = choices.glazingText;
    in.glazingKindText =
        glazingKindItems.value(std::max(0, int(glazingKindItems.indexOf(choices.glazingVariantText))));
    ApplyProfiles(in, profiles, &model, [this](const QString& m) { services_.prompt.warning(m); });
    colours = RefreshColorInfo(lamination, profiles.SashPar4Set, LaminationText);
}

void ConstructionPanel::calculate() {
    PricesCalculated = false;
    Apply();
    if (services_.runCalculation)
        TotalMatList = services_.runCalculation(*this);
    ConstrCalculated = true;
    PricesCalculated = false;
}

void ConstructionPanel::PrizeCC() {
    if (PricesCalculated)
        return;
    calculate();
    if (markupsNeedAccess(priceRules)) {
        if (!services_.checkAccess || !services_.checkAccess(4))
            throw EMathError(QStringLiteral("Расчет с наценками требует пароля!"));
    }
    totals = SumTotals(TotalMatList, costByLastReceipts ? services_.receipts : ReceiptCost{});
    PricesCalculated = true;
}

void ConstructionPanel::Prize() {
    PrizeCC();
    services_.prompt.info(QStringLiteral("Себестоимость данной конструкции: ") +
                          formatMoneyValue(totals.CostTotal));
}

void ConstructionPanel::KomPred() {
    PrizeCC();
    if (services_.offer)
        services_.offer();
}

void ConstructionPanel::TransfPr() {
    panel::TransfPr(TotalMatList, priceRules);
}

void ConstructionPanel::Resul() {
    if (DrawingShiftClick && services_.checkAccess)
        services_.checkAccess(0); // a refusal raises; a cancelled prompt goes on
    if (batchDrawingRun)
        TabSheet7Show();
    FullCalcRequest = true;
    PrizeCC();
}

void ConstructionPanel::Normalize(const std::function<bool()>& equalOnce) {
    ConstrCalculated = false;
    // Recalculated until the cells come out equal; a fixed number of rounds guards a model that
    // never settles.
    for (int round = 0; round < 20; ++round) {
        calculate();
        if (!equalOnce || equalOnce())
            break;
    }
}

void ConstructionPanel::Rasb() {
    ConstrCalculated = false;
    calculate();
}

void ConstructionPanel::ChIntegrA() {
    FullCalcRequest = true;
    calculate();
}

void ConstructionPanel::Raspr() {
    if (services_.placeProfiles)
        services_.placeProfiles();
    AddProfilesReplay = false;
}

void ConstructionPanel::PricPr() {
    if (services_.placeSpecials)
        services_.placeSpecials();
    AddProfilesReplay = false;
}

void ConstructionPanel::BitBtn8Click() {
    if (services_.header && services_.headerVars)
        services_.header->SaveOfparamsToVars(*services_.headerVars);
    if (services_.viewBuffer)
        services_.viewBuffer();
}

QString ConstructionPanel::GetTempFEdit44Text() const {
    return services_.header ? services_.header->edit44 : QString();
}

void ConstructionPanel::SaveRedict() {
    if (services_.registry)
        panel::SaveRedict(*services_.registry, services_.clientNumber, dialogDiscounts);
}

void ConstructionPanel::LoadRedict() {
    if (services_.registry)
        panel::LoadRedict(*services_.registry, services_.clientNumber, dialogDiscounts);
}

bool ConstructionPanel::SaveToBmpA(const QString& path,
                                   const std::function<bool(const QString&)>& savePicture) {
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path) && !services_.prompt.question(QStringLiteral("Перезаписать файл?")))
        return false;
    FullCalcRequest = true;
    calculate();
    if (!savePicture || !savePicture(path)) {
        services_.prompt.error(QStringLiteral("Не удалось сохранить рисунок в файл ") + path);
        return false;
    }
    services_.prompt.info(QStringLiteral("Чертеж сохранен."));
    return true;
}

PriceDialogState::Actions ConstructionPanel::priceDialogActions(std::function<bool()> lastReceipts,
                                                                std::function<void()> moveInBuf) {
    PriceDialogState::Actions a;
    const auto takeOption = [this, lastReceipts] {
        if (lastReceipts)
            costByLastReceipts = lastReceipts();
    };
    a.komPred = [this, takeOption] {
        takeOption();
        KomPred();
    };
    a.price = [this] { return RoundTo2(totals.PriceTotal); };
    a.prize = [this, takeOption] {
        takeOption();
        Prize();
    };
    a.moveInBuf = std::move(moveInBuf);
    a.store = [] {}; // "Изготовить" has no work of its own
    a.invalidate = [this, takeOption] {
        takeOption();
        choiceChanged();
    };
    return a;
}

void ConstructionPanel::SpinEdit1Change(int quantity) {
    choices.quantity = std::clamp(quantity, 1, 10000);
    choiceChanged();
}

void ConstructionPanel::TabSheet7Show() {
    choiceChanged();
}

void ConstructionPanel::choiceChanged() {
    ConstrCalculated = false;
    PricesCalculated = false;
}

} // namespace panel
