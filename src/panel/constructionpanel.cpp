/*
 * Keeps the choices made for one construction in step with the reference lists, and runs
 * calculation and pricing on them. An event stores its choice and calls choiceChanged to mark
 * earlier results stale; where other lists depend on the choice, FilterP rebuilds them. Apply
 * carries the choices into the profiles and the model, calculate runs Apply and then the
 * calculation service, and PrizeCC sums the prices unless PricesCalculated still holds. Additional
 * profiles exist both in choices and in record arrays, and pullProfileArrays and pushProfileArrays
 * move them between the two. Dialogs and other outside work are reached through callbacks in
 * services_.
 */
#include "panel/constructionpanel.h"

#include "base/errors.h"
#include "calculation/calculationrun.h"
#include "geometry/geometrykernel.h"
#include "geometry/modelgeometry.h"
#include "geometry/tolerance.h"

#include <QDate>
#include <algorithm>
#include <QFileInfo>

namespace panel {

namespace {

// Used when the reference supplies no lamination colours. White comes first, matching the list
// FormCreate builds from the reference, so index 0 means white in both cases.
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

// The result points into the run's own lists instead of copying them, so the run has to outlive
// it, and edits made through it change the run.
ChangeOfSetLists changeOfSetLists(calc::CalculationRun& f) {
    ChangeOfSetLists l;
    l.ConstrMatList = &f.lists.ConstrMatList;
    l.SashMatList = &f.lists.SashMatList;
    l.PMatList = &f.lists.PMatList;
    l.FurnMatList = &f.lists.FurnMatList;
    l.PaneMatList = &f.glazing.PaneMatList;
    l.glazingGrid = &f.glazing.SG2;
    for (int c = 1; c <= std::min(f.model.ContourCount, kMaxCells); ++c)
        l.glazedCells += f.model.FixedAllowed[c] != 0;
    return l;
}

// Selects `text` in `items`, or the first item when it is gone.
int reselect(const QStringList& items, const QString& text) {
    const int i = int(items.indexOf(text));
    // An empty list gives -1, for which the callers' value() returns an empty text.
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

// The equalise tab depends on kinds, which FilterP works out, so the answer is current only after
// FilterP has run.
bool ConstructionPanel::tabVisible(PanelTab tab) const {
    return tab != PanelTab::Equalise || EqualiseTabVisible(kinds, model.ModelCellCount);
}

void ConstructionPanel::BitBtn19Click(int tag) {
    // Tag 2 goes forward and tag 1 back; other tags do nothing. The loop below steps over hidden
    // tabs.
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

// Sets up a new construction. The colour lists and the lamination choice must be ready before
// FilterP, which builds texts from them, and Apply comes after FilterP because it works with the
// profile rows and passed articles FilterP leaves.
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

    // These three texts are carried over from keptTexts; the other choices set below start afresh.
    choices.position = kept.position;
    choices.offerConditions = kept.offerConditions;
    choices.drawingConditions = kept.drawingConditions;
    if (services_.header && services_.headerVars)
        services_.header->LoadOfParamsFromVars(*services_.headerVars);
    try {
        LoadRedict();
    } catch (const pricing::EConvertError& e) {
        services_.prompt.error(e.text); // the spins keep their values
    }

    currentTab = PanelTab::Systems;
    // Both the arrays and the lists in choices are emptied, because FilterP pulls the arrays from
    // choices and would otherwise bring the old profiles back.
    for (auto& r : ExpansionProfileArray)
        r.Used = false;
    for (auto& r : SpecialProfileArray)
        r.Used = false;
    ExpansionProfileCount = SpecialProfileCount = 0;
    choices.expansionProfiles.clear();
    choices.specialProfiles.clear();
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
        // A sash of a cell that is not right-angled is calculated without hardware. Only the opening
        // bits make a sash: a cell drawn and never given its openings (code 0) is glazing too.
        const int openingBits = 1 | 2 | 4 | 8;
        // Codes 9 and 10 contain bit 8, so tilt-turn sashes count; code 16 has none of the four
        // bits and does not warn. The first such cell is enough for the one warning.
        if ((model.OpeningCode[cell] & openingBits) != 0 && model.CellIsOrthogonal[cell] == 0) {
            warningLabel =
                QStringLiteral("Внимание! Расчет непрямоугольных створок производится без фурнитуры!");
            return;
        }
    }
}

KeptPanelTexts ConstructionPanel::keptTexts() const {
    return {choices.position, choices.offerConditions, choices.drawingConditions};
}

// Puts a stored construction's choices back. The colour index is fitted to the present list, and
// the system and hardware are chosen in the reference before FilterP, because FilterP reads names,
// ids and filtered lists from the chosen rows.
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
    // applyColourChange may have moved the side, so side 3 is put back if the side list now has a
    // fourth item. Otherwise the side stays where that call left it.
    if (side == 3 && lamination.sideItems.size() > 3)
        lamination.sideIndex = 3;
    // An id of 0 or less means none was stored. A system that cannot be found only warns: FilterP
    // then replaces the stored id with that of the row the reference stands on. The hardware below
    // follows the same rule.
    if (stored.profileSystemId > 0 && services_.chooseProfileSystem &&
        !services_.chooseProfileSystem(stored.profileSystemId))
        services_.prompt.warning(QStringLiteral("Профильная система конструкции не найдена в справочнике."));
    if (stored.hardwareId > 0 && services_.chooseHardware && !services_.chooseHardware(stored.hardwareId))
        services_.prompt.warning(QStringLiteral("Фурнитура конструкции не найдена в справочнике."));
    // These rows have to be in place before FilterP, which hands them to RebuildProfileList
    // together with the articles that pass the filters.
    profileRows.clear();
    for (const FictitiousArticleRow& a : stored.articles)
        profileRows.push_back({a.ARTICULID, a.PARENTTIP, a.ARTICULID, a.NART});
    FilterP();
    choiceChanged();
}

// FilterP is not run for a change of hardware, so the prefixes, the shown name and the stored id
// are refreshed here.
void ConstructionPanel::hardwareChanged() {
    prefixes = rulePrefixes(services_.reference.profileSystemName(), services_.reference.hardwareName());
    hardwareText = services_.reference.hardwareName();
    choices.hardwareId = services_.reference.hardwareId();
    choiceChanged();
}

// Discounts and the cost option live outside choices and are copied in here. The quantity is the
// one Apply last took over.
PanelChoices ConstructionPanel::storedChoices() const {
    PanelChoices c = choices;
    c.quantity = ConstructionQuantity;
    for (std::size_t i = 0; i < c.discounts.size() && i < dialogDiscounts.size(); ++i)
        c.discounts[i] = dialogDiscounts[i];
    c.costByLastReceipts = costByLastReceipts;
    return c;
}

// Nothing selected is -1 in the panel; the view turns it into 0, so a reader of the view gets no
// negative index.
ConstructionPanelView ConstructionPanel::view() const {
    ConstructionPanelView v;
    v.constructionKind = std::max(0, choices.constructionKindIndex);
    v.laminationColour = std::max(0, lamination.colourIndex);
    // Side index 3, the item offered for a through-coloured colour, is case 2; the other sides are
    // case 1.
    v.laminationCase = lamination.sideIndex == 3 ? 2 : 1;
    v.glassIndex = std::max(0, choices.glazingIndex);
    v.glazingText = choices.glazingText;
    v.sealColour = std::max(0, choices.sealColourIndex);
    v.allowedKinds = kinds;
    return v;
}

// Rebuilds what depends on the choices, in order of dependency: lamination texts and colours, the
// reference's filters, the lists read from the filtered reference, then the required kinds and the
// articles that pass. Selections survive by text and not by index, because refiltering can drop or
// move entries. Reading a list before refilter would pair it with the previous system.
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
    // The text finds the entry in the new list. If it is gone, the first entry takes over and its
    // text is stored on the next statement.
    choices.sealColourIndex = reselect(sealItems, choices.sealColourText);
    choices.sealColourText = sealItems.value(choices.sealColourIndex);
    // 9-10.
    LoadProfiles();
    // choices holds the stored form, so the arrays are loaded from it before their names are
    // repaired. Records are numbered from 1.
    pullProfileArrays();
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
            // An empty slot holds no profile: it has nothing to be renamed from.
            if (r.Name[std::size_t(s)].isEmpty() || listed(r.Name[std::size_t(s)]))
                continue;
            // A name missing from the new list is looked up by its description, ignoring case, and
            // takes the name listed there. Without a match the old name stays.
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
            if (r.Name[std::size_t(s)].isEmpty())
                continue;
            bool listed = false;
            for (const auto& row : expansionRows)
                listed = listed || row.NAME == r.Name[std::size_t(s)];
            if (listed)
                continue;
            // Expansion profiles are matched by width instead: a slot of width 40 takes the first
            // listed row whose W is 40. Again, no match leaves the old name.
            for (const auto& row : expansionRows)
                if (row.W == r.Width[std::size_t(s)]) {
                    r.Name[std::size_t(s)] = row.NAME;
                    break;
                }
        }
    }
    // Without this the repaired names would exist only in the arrays, and the next pull would
    // overwrite them.
    pushProfileArrays();
    // 11: glazing types.
    glazingItems = ref.glazingTypeNames();
    choices.glazingIndex = reselect(glazingItems, choices.glazingText);
    choices.glazingText = glazingItems.value(choices.glazingIndex);
    if (choices.constructionKindIndex < 0 && !constructionKindItems.isEmpty())
        choices.constructionKindIndex = 0;
    // 13-17: kinds and the profile list.
    kinds = RequiredProfileKinds(model, std::max(0, choices.constructionKindIndex));
    // The new kinds may just have hidden the tab the user is on, so the panel moves to one that is
    // shown.
    if (currentTab == PanelTab::Equalise && !tabVisible(PanelTab::Equalise))
        currentTab = PanelTab::Systems;
    // view() reads kinds and the glazing index, so both have to be settled by now.
    passed = ref.passedArticles(view());
    RebuildProfileList(profileRows, passed);
    // choices.articles mirrors profileRows because storing reads choices. Code that changes the
    // rows has to rebuild it the same way.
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
    // The side items depend on whether the colour is through-coloured, so they are settled before
    // FilterP forms the lamination text from the chosen side.
    applyColourChange(lamination, services_.reference.throughColoured(lamination.colourText()),
                      settings.laminationTexts);
    choiceChanged();
    FilterP();
}

void ConstructionPanel::MenuItem1Click(int tag) {
    // A tag outside the list leaves the glazing as it is, yet the results are still dropped and
    // the lists refreshed.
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
    // Choosing the current row again returns early, so it does not discard a finished calculation.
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
    // The id is sought among the articles that fit this row's kind, so an id of another kind or an
    // invalid row changes nothing.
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

// Carries the panel's choices into the profiles and the model. It works on the rows and passed
// articles as FilterP last left them and does not refilter.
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
    // The inputs hold pointers, so this local list has to live until ApplyProfiles returns.
    const std::vector<Article> all = services_.reference.allArticles();
    in.allArticles = &all;
    in.fictitiousFrame = choices.fictitiousFrame;
    in.fictitiousSash = choices.fictitiousSash;
    in.fictitiousBeads = choices.fictitiousBeads;
    in.glazingIndex = choices.glazingIndex;
    in.glazingText = choices.glazingText;
    // A variant text that is not in the list falls back to the first glazing kind; an empty list
    // gives an empty text.
    in.glazingKindText =
        glazingKindItems.value(std::max(0, int(glazingKindItems.indexOf(choices.glazingVariantText))));
    ApplyProfiles(in, profiles, &model, [this](const QString& m) { services_.prompt.warning(m); });
    // The colours depend on SashPar4Set, which ApplyProfiles may have just changed, so the values
    // from FilterP are worked out again.
    colours = RefreshColorInfo(lamination, profiles.SashPar4Set, LaminationText);
}

// Runs the calculation even when ConstrCalculated is set; callers that want to avoid repeated work
// test the flags themselves. Apply goes first so that the service sees the present choices.
void ConstructionPanel::calculate() {
    PricesCalculated = false;
    Apply();
    // The calculation prices the glazing bars by the materials of the chosen system.
    barSplit.materials = services_.reference.barMaterials();
    // A shorter list after a change of system can leave the index past its end; -1 means no
    // material is chosen.
    if (barSplit.material >= int(barSplit.materials.size()))
        barSplit.material = -1;
    if (services_.runCalculation)
        TotalMatList = services_.runCalculation(*this);
    ConstrCalculated = true;
    // TotalMatList is new at this point and has not been summed, so earlier totals must not pass
    // for its prices.
    PricesCalculated = false;
}

// The common way to prices; it returns at once while they are valid. The access check sits between
// the calculation and the summing, so a refusal leaves the construction calculated but unpriced,
// and the next call calculates and asks again.
void ConstructionPanel::PrizeCC() {
    if (PricesCalculated)
        return;
    calculate();
    if (pricing::markupsNeedAccess(priceRules)) {
        // An absent access service counts as a refusal.
        if (!services_.checkAccess || !services_.checkAccess(4))
            throw EMathError(QStringLiteral("Расчет с наценками требует пароля!"));
    }
    totals =
        pricing::SumTotals(TotalMatList, costByLastReceipts ? services_.receipts : pricing::ReceiptCost{});
    PricesCalculated = true;
}

void ConstructionPanel::Prize() {
    PrizeCC();
    services_.prompt.info(QStringLiteral("Себестоимость данной конструкции: ") +
                          pricing::formatMoneyValue(totals.CostTotal));
}

void ConstructionPanel::KomPred() {
    PrizeCC();
    if (services_.offer)
        services_.offer();
}

void ConstructionPanel::TransfPr() {
    pricing::TransfPr(TotalMatList, priceRules);
}

void ConstructionPanel::Resul() {
    if (DrawingShiftClick && services_.checkAccess)
        services_.checkAccess(0); // a refusal raises; a cancelled prompt goes on
    // In a batch run the earlier results are dropped first; otherwise PrizeCC could return at once
    // with the prices it already had.
    if (batchDrawingRun)
        TabSheet7Show();
    // Set before PrizeCC so that a calculation started there already sees the request.
    FullCalcRequest = true;
    PrizeCC();
}

void ConstructionPanel::TabSheet5Show() {
    for (int c = 1; c <= std::min(model.ModelCellCount, kMaxCells); ++c)
        CellSelected[std::size_t(c)] = 0;
}

// Toggles the picked state of the cell under the pointer and makes it current. Returns its number,
// or 0 when no cell was hit.
int ConstructionPanel::Image1DoubleClick(int x, int y) {
    const int cell = pickableCellAt(model, x, y);
    if (cell == 0)
        return 0;
    CellSelected[std::size_t(cell)] = CellSelected[std::size_t(cell)] ? 0 : 1;
    model.CurrentCell = cell;
    return cell;
}

void ConstructionPanel::ChOpenTypes() {
    model.CurrentCell = 0;
    // Whatever happens in the editor, the construction counts as changed.
    struct Changed {
        ConstructionPanel& p;
        ~Changed() { p.choiceChanged(); }
    } changed{*this};
    if (services_.openingTypes)
        services_.openingTypes();
    // The required profile kinds are worked out from the model, whose openings the editor may have
    // changed.
    FilterP();
}

// Brings the picked cells to a common size by shifting the lines between them. Glazing sizes come
// from the calculation, so each shift is followed by a full recalculation before the next cell is
// judged. A column is evened out by height, a row by width.
void ConstructionPanel::Normalize() {
    Apply();
    int picked = 0;
    for (int c = 1; c <= std::min(model.ContourCount, kMaxCells); ++c)
        picked += CellSelected[std::size_t(c)] != 0;
    if (picked < 2) {
        services_.prompt.error(QStringLiteral("Не выбраны створки !"));
        return;
    }
    const RowOrColumn layout = CheckSTVForNormalize(model, CellSelected, 10000);
    const bool column = layout.isColumn;
    // The loop works on the selection as it stands now, whatever a recalculation does to
    // CellSelected.
    const CellPicks picks = CellSelected;
    ConstrCalculated = false;
    calculate();
    const auto sizeOf = [&](int c) {
        if (c >= int(glazingUnits.size()))
            return 0.0;
        return column ? glazingUnits[std::size_t(c)].height : glazingUnits[std::size_t(c)].width;
    };
    double target = 0;
    for (int c = 1; c <= std::min(model.ContourCount, kMaxCells); ++c)
        if (picks[std::size_t(c)])
            target += sizeOf(c);
    // The average is taken once and kept, so successive passes aim at the same size: 600, 700 and
    // 800 give 700.
    target /= picked;

    const double scale = model.ModelScale > 0 ? model.ModelScale : 1.0;
    // Each move settles one cell to whole millimetres; a model that does not settle within this
    // many passes stops rather than recalculating for ever.
    const int maxPasses = 4 * picked + 4;
    bool settled = false;
    for (int pass = 0; pass < maxPasses && !settled; ++pass) {
        bool moved = false;
        // A move ends the loop, because it also changes a neighbour's size. The next pass starts
        // again from the first cell with fresh sizes.
        for (int c = 1; c <= std::min(model.ContourCount, kMaxCells) && !moved; ++c) {
            if (!picks[std::size_t(c)])
                continue;
            const auto box = cellBoxOf(model, c);
            if (!box)
                continue;
            const double size = sizeOf(c);
            // Shifts are whole millimetres, so a remaining difference of up to 1 mm counts as
            // equal.
            if (std::abs(size - target) <= 1)
                continue;
            for (const geometry::SegmentRow& l : model.t1.rows) {
                // A line belongs to the cell when one end lies on the near edge and the other on
                // the far edge. For a column these are the lines running from y1 to y2, and their
                // larger Y is the edge to move.
                const bool belongs = column
                                         ? ((geometry::cmp(l.Y1, box->y1) || geometry::cmp(l.Y2, box->y1)) &&
                                            (geometry::cmp(l.Y1, box->y2) || geometry::cmp(l.Y2, box->y2)))
                                         : ((geometry::cmp(l.X1, box->x1) || geometry::cmp(l.X2, box->x1)) &&
                                            (geometry::cmp(l.X1, box->x2) || geometry::cmp(l.X2, box->x2)));
                if (!belongs)
                    continue;
                const double e = column ? std::max(l.Y1, l.Y2) : std::max(l.X1, l.X2);
                const double outer = column ? geometry::GetMaxXY(model) : geometry::GetMaxXX(model);
                // The outer border stays put, so the overall size is kept. A cell touching it
                // changes size through its neighbour's moves.
                if (geometry::cmp(e, outer))
                    continue;
                // Sizes are in millimetres and the model in units of ModelScale millimetres: with
                // a target of 700, a size of 600 and a scale of 10, the edge moves by 10 units.
                const double to = e + std::round(target - size) / scale;
                if (column)
                    geometry::CYInBase(model, e, to);
                else
                    geometry::CXInBase(model, e, to);
                ConstrCalculated = false;
                calculate();
                moved = true;
                // The shift and the recalculation may have altered the rows being walked, so the
                // walk must not go on.
                break;
            }
        }
        // A pass without a move means no picked cell needs a shift that can be made.
        settled = !moved;
    }
    if (!settled)
        services_.prompt.warning(
            QStringLiteral("Створки не удалось уравнять: размеры не сошлись за %1 шагов. "
                           "Сделанные сдвиги оставлены, проверьте размеры створок.")
                .arg(maxPasses));
    // The numbered records are written anew from the shifted rows, so both forms of the geometry
    // agree. Records start at 1, and rows beyond MaxRecords are not taken.
    model.SegmentCount = 0;
    for (const geometry::SegmentRow& l : model.t1.rows) {
        if (model.SegmentCount >= geometry::MaxRecords)
            break;
        geometry::SegmentRecord& r = model.SegmentRecords[++model.SegmentCount];
        r.X1 = l.X1;
        r.Y1 = l.Y1;
        r.X2 = l.X2;
        r.Y2 = l.Y2;
        r.R = l.R;
        r.LL = model.LL(l);
        r.RASM = geometry::byte(l.RASM);
    }
    CellSelected.fill(0);
    TabSheet5Show();
}

void ConstructionPanel::TabSheet8Show() {
    barSplit.materials = services_.reference.barMaterials();
    if (barSplit.material >= int(barSplit.materials.size()))
        barSplit.material = -1;
    for (int c = 1; c <= std::min(model.ContourCount, kMaxCells); ++c)
        CellSelected[std::size_t(c)] = 0;
}

// Splits the picked cells with bars of one chosen material. The cheap checks and the dialog come
// before the calculation, which then supplies the glazing sizes SplitCellsWithBars needs.
void ConstructionPanel::Rasb() {
    Apply();
    if (barSplit.materials.empty())
        return;
    if (int(barSplit.materials.size()) > kMaxBarMaterials) {
        services_.prompt.error(
            QStringLiteral("Слишком много материалов шпроссов для этой профильной системы: не более %1.")
                .arg(kMaxBarMaterials));
        return;
    }
    barSplit.FormShow();
    // Without the dialog service the action ends as if it had been cancelled.
    if (!services_.askBarSplit || !services_.askBarSplit(barSplit) || barSplit.cancelled)
        return;
    const BarMaterial* material = barSplit.chosen();
    if (!material)
        return;
    const RowOrColumn layout = CheckSTVForNormalize(model, CellSelected, 2147483647.0);
    BarSplitRequest request{*material, barSplit.horizontal, barSplit.vertical, barSplit.reference};
    ConstrCalculated = false;
    calculate();
    // On a refusal the selection is left standing, so the user can correct it and try again.
    if (const auto refused = SplitCellsWithBars(model, CellSelected, glazingUnits, layout, request)) {
        services_.prompt.error(*refused);
        return;
    }
    // The bars were added after the calculation, so its results no longer describe the model.
    choiceChanged();
    if (services_.redrawEditor)
        services_.redrawEditor();
    CellSelected.fill(0);
    TabSheet8Show();
}

void ConstructionPanel::CalcelShA() {
    if (!services_.prompt.question(QStringLiteral("Отменить шпроссы?")))
        return;
    // Removal covers the whole model whatever cells are picked, hence the question beforehand.
    RemoveAllBars(model);
    choiceChanged();
    if (services_.redrawEditor)
        services_.redrawEditor();
    TabSheet8Show();
}

void ConstructionPanel::ChIntegrA() {
    FullCalcRequest = true;
    calculate();
    if (!lastRun || !services_.changeOfSet)
        return;
    // The state points into lastRun, so edits in the dialog go straight into that run's lists.
    ChangeOfSetState state(changeOfSetLists(*lastRun));
    // The callback rebuilds the total list from the edited run; calling calculate here would
    // replace it with a fresh calculation. TransfPr has to come before SumTotals, so that the
    // price rules are in the list when it is summed.
    services_.changeOfSet(state, [this] {
        if (rebuildLastRun)
            TotalMatList = rebuildLastRun();
        TransfPr();
        // Cleared while summing, so that an exception there does not leave old totals marked as
        // valid.
        PricesCalculated = false;
        totals = pricing::SumTotals(TotalMatList,
                                    costByLastReceipts ? services_.receipts : pricing::ReceiptCost{});
        PricesCalculated = true;
    });
}

// Overwrites the arrays from choices. Edits made in the arrays are lost at the next pull unless
// pushProfileArrays has stored them.
void ConstructionPanel::pullProfileArrays() {
    FromProfileRecords(choices.expansionProfiles, ExpansionProfileArray, ExpansionProfileCount);
    FromProfileRecords(choices.specialProfiles, SpecialProfileArray, SpecialProfileCount);
}

void ConstructionPanel::pushProfileArrays() {
    choices.expansionProfiles = ToProfileRecords(ExpansionProfileArray, ExpansionProfileCount);
    choices.specialProfiles = ToProfileRecords(SpecialProfileArray, SpecialProfileCount);
}

void ConstructionPanel::placeAdditionalProfiles(bool special) {
    LoadProfiles();
    const std::vector<AdditionalProfileRow>& rows = special ? specialRows : expansionRows;
    if (rows.empty()) {
        // The replay request is good for one run, so it is cleared on this early exit as well as
        // after placing.
        AddProfilesReplay = false;
        return;
    }
    pullProfileArrays();
    // Balcony sizes are used for expansion profiles here; special profiles get the lines without
    // them.
    const auto balcony = !special && services_.balconySizes ? services_.balconySizes() : std::nullopt;
    const std::vector<ProfileLine> lines = AdditionalProfileLines(model, balcony);
    ProfileDialog dialog;
    if (services_.askAddProfile)
        dialog = [this, special](int n, const ProfileLine& l, int preset) {
            return services_.askAddProfile(special, special ? specialRows : expansionRows, n, l, preset);
        };
    std::function<void(const ProfileLine&, bool)> mark;
    if (services_.markAddProfileLine)
        mark = [this, special](const ProfileLine& l, bool red) {
            services_.markAddProfileLine(special, l, red);
        };
    const auto refused =
        PlaceAdditionalProfiles({special ? &SpecialProfileArray : &ExpansionProfileArray,
                                 special ? &SpecialProfileCount : &ExpansionProfileCount},
                                lines, rows, special, model.ModelScale, AddProfilesReplay, dialog, mark);
    AddProfilesReplay = false;
    // A refused run is not pushed: choices keeps the earlier profiles, and the next pull replaces
    // what the run left in the arrays.
    if (refused) {
        services_.prompt.error(*refused);
        return;
    }
    pushProfileArrays();
    choiceChanged();
}

void ConstructionPanel::Raspr() {
    placeAdditionalProfiles(false);
}

void ConstructionPanel::PricPr() {
    placeAdditionalProfiles(true);
}

// Opening this tab offers special profiles on proposed edges, but only for the first construction
// kind and when the reference lists any.
void ConstructionPanel::TabSheet4Show() {
    LoadProfiles();
    if (choices.constructionKindIndex != 0 || specialRows.empty())
        return;
    pullProfileArrays();
    const auto balcony = services_.balconySizes ? services_.balconySizes() : std::nullopt;
    ProfileDialog dialog;
    if (services_.askAddProfile)
        dialog = [this](int n, const ProfileLine& l, int preset) {
            return services_.askAddProfile(true, specialRows, n, l, preset);
        };
    std::function<void(const ProfileLine&, bool)> mark;
    if (services_.markAddProfileLine)
        mark = [this](const ProfileLine& l, bool red) { services_.markAddProfileLine(true, l, red); };
    const int before = SpecialProfileCount;
    // The earlier records are kept for comparison, since one can change while the count stays the
    // same. If nothing changed, merely opening the tab leaves calculated results valid.
    const std::vector<ProfileRecord> stored = choices.specialProfiles;
    for (const ProposedEdge& e : ProposedSpecialEdges(model, balcony))
        Setprics({&SpecialProfileArray, &SpecialProfileCount}, model, specialRows, e.kind, e.x1, e.y1, e.x2,
                 e.y2, dialog, mark);
    pushProfileArrays();
    if (SpecialProfileCount != before || choices.specialProfiles != stored)
        choiceChanged();
}

// For model type 3 with known balcony sizes the widths of the sections present are added: 900 and
// 1200 give 2100. Otherwise the model's width in units is scaled to millimetres: 150 units at 10
// give 1500.
int ConstructionPanel::defaultComponentLength() const {
    if (model.ModelType == 3 && services_.balconySizes) {
        if (const auto b = services_.balconySizes()) {
            double w = 0;
            if (b->hasLeft())
                w += b->LeftWidth;
            if (b->hasRight())
                w += b->RightWidth;
            return geometry::RoundToInt(w);
        }
    }
    return geometry::RoundToInt(geometry::GetMaxXX(model) * model.ModelScale);
}

void ConstructionPanel::BitBtn13Click(const ComponentCatalogueRow& row) {
    if (row.NAME.isEmpty())
        return;
    if (placedOnSashOrPane(row.TIP)) {
        SetupStvKomplA(row);
        return;
    }
    ComponentDialogState d;
    // The dialog state is local, so a refused or cancelled dialog leaves the construction
    // unchanged.
    if (const auto refused = PrepareComponentDialog(d, row, defaultComponentLength())) {
        services_.prompt.error(*refused);
        return;
    }
    if (!services_.askComponent || !services_.askComponent(d))
        return;
    choices.accessories.push_back(ComponentRowFrom(d, row));
    choiceChanged();
}

void ConstructionPanel::SetupStvKomplA(const ComponentCatalogueRow& row) {
    // This takes the highest number with a width, not a count, because units can have gaps: widths
    // at 1 and 3 give 3.
    int units = 0;
    for (int c = 1; c < int(glazingUnits.size()); ++c)
        if (glazingUnits[std::size_t(c)].width > 0)
            units = c;
    // The contour count serves as a lower limit, so cells can still be chosen before a calculation
    // has filled the glazing units.
    ComponentPlacementState st(model, std::max(units, model.ContourCount));
    // For placed components MAXW and MAXL are not sizes: a nonzero MAXW selects panes instead of
    // cells, and MAXL is the kind that openingAllowed tests.
    st.start(row.NAME, geometry::RoundToInt(row.MAXW) != 0, geometry::RoundToInt(row.MAXL));
    st.extraVisible = placementExtraVisible(row);
    if (!services_.askPlacement || !services_.askPlacement(st))
        return;
    // The extra value is stored only if its field was shown; otherwise PAR2 is left unset.
    choices.accessories.push_back(
        PlacedComponentRow(row, st.number, st.extraVisible ? std::optional<int>(st.extra) : std::nullopt));
    choiceChanged();
}

void ConstructionPanel::BitBtn14Click(int row) {
    if (row < 0 || row >= int(choices.accessories.size()))
        return;
    choices.accessories.erase(choices.accessories.begin() + row);
    choiceChanged();
}

void ConstructionPanel::BitBtn8Click() {
    // The header is saved before the buffer view opens, into the same variables from which
    // FormCreate loads it.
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
        pricing::SaveRedict(*services_.registry, services_.clientNumber, dialogDiscounts);
}

// Discounts are kept per client number; without a registry they stay as they are. Stored text that
// cannot be converted raises an error, which FormCreate reports and survives.
void ConstructionPanel::LoadRedict() {
    if (services_.registry)
        pricing::LoadRedict(*services_.registry, services_.clientNumber, dialogDiscounts);
}

bool ConstructionPanel::SaveToBmpA(const QString& path,
                                   const std::function<bool(const QString&)>& savePicture) {
    if (path.isEmpty())
        return false;
    // The question comes before the calculation, so declining costs nothing and changes no
    // results.
    if (QFileInfo::exists(path) && !services_.prompt.question(QStringLiteral("Перезаписать файл?")))
        return false;
    FullCalcRequest = true;
    calculate();
    // A missing save function is reported as a failed save, not passed over.
    if (!savePicture || !savePicture(path)) {
        services_.prompt.error(QStringLiteral("Не удалось сохранить рисунок в файл ") + path);
        return false;
    }
    services_.prompt.info(QStringLiteral("Чертеж сохранен."));
    return true;
}

// The actions capture the panel itself, so the dialog must not use them after the panel is gone.
PriceDialogState::Actions ConstructionPanel::priceDialogActions(std::function<bool()> lastReceipts,
                                                                std::function<void()> moveInBuf) {
    PriceDialogState::Actions a;
    // Reads the cost option at the moment of the action, so the summing that follows uses the
    // costs chosen in the dialog.
    const auto takeOption = [this, lastReceipts] {
        if (lastReceipts)
            costByLastReceipts = lastReceipts();
    };
    a.komPred = [this, takeOption] {
        takeOption();
        KomPred();
    };
    // Reads the totals as last summed and starts no calculation.
    a.price = [this] { return pricing::RoundTo2(totals.PriceTotal); };
    a.prize = [this, takeOption] {
        takeOption();
        Prize();
    };
    a.moveInBuf = std::move(moveInBuf);
    a.store = [] {}; // "Изготовить" has no work of its own
    // Dropping the prices is what makes a changed cost option count: PrizeCC would otherwise keep
    // the totals summed with the previous costs.
    a.invalidate = [this, takeOption] {
        takeOption();
        choiceChanged();
    };
    return a;
}

void ConstructionPanel::SpinEdit1Change(int quantity) {
    // 0 becomes 1 and 20000 becomes 10000. ConstructionQuantity follows at the next Apply.
    choices.quantity = std::clamp(quantity, 1, 10000);
    choiceChanged();
}

void ConstructionPanel::TabSheet7Show() {
    choiceChanged();
}

// Clears only the flags. The totals and TotalMatList keep their old values until the next
// calculation, so they may be relied on only while PricesCalculated is set.
void ConstructionPanel::choiceChanged() {
    ConstrCalculated = false;
    PricesCalculated = false;
}

} // namespace panel
