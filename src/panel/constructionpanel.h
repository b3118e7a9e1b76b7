#pragma once
// The construction panel without its window: the eight tabs' choices, the wizard, the flags and
// the additional profile arrays, and the named actions that other windows and the construction
// loader run, shown or not. The calculation runs only from the calculating actions; a change of a
// choice only marks the construction as not calculated and not priced.

#include "base/prompt.h"
#include "calculation/matlist.h"
#include "panel/additionalprofiles.h"
#include "panel/barsplit.h"
#include "panel/cellpicks.h"
#include "panel/changeofset.h"
#include "panel/componentdialog.h"
#include "panel/componentplacement.h"
#include "pricing/money.h"
#include "panel/orderheader.h"
#include "calculation/panelchoices.h"
#include "panel/pricedialog.h"
#include "pricing/pricing.h"
#include "panel/profileapply.h"
#include "panel/profilefilter.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace geometry {
class ModelGeometry;
}
namespace calc {
class CalculationRun;
}
namespace settings {
class Registry;
}

namespace panel {

enum class PanelTab { Systems, Glazing, Parameters, AddProfiles, Equalise, Bars, Components, Summary };
inline constexpr int kPanelTabCount = 8;
QString panelTabCaption(PanelTab tab);

// The panel as the data module's filters see it.
struct ConstructionPanelView {
    int constructionKind = 0;
    int laminationColour = 0;
    int laminationCase = 1;
    int glassIndex = 0;
    QString glazingText;
    int sealColour = 0;
    ProfileKindSet allowedKinds;
};

class ConstructionPanel;

// What the panel reads of the reference data (the client data module in the program).
class PanelReference {
public:
    virtual ~PanelReference() = default;
    virtual int profileSystemId() const = 0;
    virtual QString profileSystemName() const = 0;
    virtual double profileSystemMont() const = 0;
    virtual QString hardwareName() const = 0;
    virtual int hardwareId() const { return 0; }
    virtual QStringList glazingTypeNames() const = 0;
    virtual QStringList sealColourNames() const = 0;
    virtual QStringList overlayColourNames() const = 0;
    // nullopt when the lamination colours cannot be read: the built-in list is used.
    virtual std::optional<QStringList> laminationColourNames() const = 0;
    virtual bool throughColoured(const QString& colourName) const = 0;
    // Articles of the chosen system that suit the panel's choices and kinds, in ID order.
    virtual std::vector<Article> passedArticles(const ConstructionPanelView& view) = 0;
    // The whole article table.
    virtual std::vector<Article> allArticles() = 0;
    virtual std::vector<AdditionalProfileRow> expansionProfileRows() = 0;
    virtual std::vector<AdditionalProfileRow> specialProfileRows() = 0;
    // Glazing-bar materials of the chosen system (t_inners), in list order.
    virtual std::vector<BarMaterial> barMaterials() { return {}; }
    // The component catalogue (kompl) as filtered for the chosen system.
    virtual std::vector<ComponentCatalogueRow> componentCatalogue() { return {}; }
    // Re-evaluates the filters of the other reference lists after the choices changed.
    virtual void refilter() {}
    // The grids of the "Системы" tab: the rows in their order and the current one (-1 none).
    virtual QStringList profileSystemNames() const { return {}; }
    virtual int profileSystemRow() const { return -1; }
    virtual void chooseProfileSystemRow(int row) { (void)row; }
    virtual QStringList hardwareNames() const { return {}; }
    virtual int hardwareRow() const { return -1; }
    virtual void chooseHardwareRow(int row) { (void)row; }
};

struct PanelSettings {
    bool allowOverlayColour = false;     // CfgAllowOverlayColour
    bool warnSashWithoutFittings = true; // CfgWarnSashWithoutFittings
    LaminationTexts laminationTexts;
    QStringList glazingKinds{QString()}; // configured glazing kinds
    QStringList constructionKindNames;   // ConstrTypeNames
};

// Texts the previous panel kept for the next construction.
struct KeptPanelTexts {
    QString position, offerConditions, drawingConditions;
};

// Runs Apply's results through the construction calculation; returns the merged material list.
using CalculationRunner = std::function<MaterialList(ConstructionPanel&)>;

class ConstructionPanel {
public:
    struct Services {
        Services(base::Prompt& p, PanelReference& r, CalculationRunner run = {})
            : prompt(p), reference(r), runCalculation(std::move(run)) {}
        base::Prompt& prompt;
        PanelReference& reference;
        CalculationRunner runCalculation;
        std::function<bool(int slot)> checkAccess; // throws EMathError for a refused right
        pricing::ReceiptCost receipts;             // with the last-receipts cost option
        std::function<void()> showPriceDialog;     // "Расчет цены"
        std::function<void()> offer;               // KomPred after the totals
        // The order header form and the values it is kept in between constructions.
        OrderHeaderForm* header = nullptr;
        OrderHeaderVars* headerVars = nullptr;
        // Where the price dialog's discounts are kept per firm.
        settings::Registry* registry = nullptr;
        int clientNumber = 0;
        std::function<void()> viewBuffer; // the offer buffer window
        std::function<QDate()> today;     // the clock by default
        // The expansion (special = false) or special profile dialog over `rows` for line n;
        // `preset` is the item preset in its first list.
        std::function<ProfileDialogAnswer(bool special, const std::vector<AdditionalProfileRow>& rows, int n,
                                          const ProfileLine& line, int preset)>
            askAddProfile;
        // Highlights (red) or restores the line on the additional profile pictures.
        std::function<void(bool special, const ProfileLine& line, bool red)> markAddProfileLine;
        // The sizes form's balcony block values (only read for a balcony block).
        std::function<std::optional<geometry::BalconySizes>()> balconySizes;
        // The split dialog; true when it ends with OK.
        std::function<bool(BarSplitDialogState&)> askBarSplit;
        // The opening type editor shown modally with its shtulp setup afterwards.
        std::function<void()> openingTypes;
        // Redraws the geometry editor's picture after the model changed.
        std::function<void()> redrawEditor;
        // The component dialog; true on OK.
        std::function<bool(ComponentDialogState&)> askComponent;
        // The placement dialog; true on OK.
        std::function<bool(ComponentPlacementState&)> askPlacement;
        // The change-of-set dialog over the last calculation's lists.
        std::function<void(ChangeOfSetState&, const std::function<void()>& reprice)> changeOfSet;
        // The program-wide colour names by colour index, read by the production transfer.
        QStringList* LaminationColourNames = nullptr;
        // Chooses the stored profile system and hardware in the reference data; false when gone.
        std::function<bool(int id)> chooseProfileSystem;
        std::function<bool(int id)> chooseHardware;
    };

    ConstructionPanel(geometry::ModelGeometry& model, PanelSettings settings, Services services);
    ConstructionPanel(const ConstructionPanel&) = delete;
    ConstructionPanel& operator=(const ConstructionPanel&) = delete;

    geometry::ModelGeometry& model;
    PanelSettings settings;

    // ---- The tabs' choices and lists
    PanelChoices choices;              // indexes, texts, flags and the summary values
    QStringList glazingItems;          // ComboBox1
    QStringList glazingKindItems;      // ComboBox7
    QStringList constructionKindItems; // ComboBox5
    QStringList sealItems;             // ComboBox9
    QStringList overlayColourItems;    // ComboBox8
    LaminationChoice lamination;       // ComboBox2, ComboBox3, ComboBox4
    bool overlayChoiceEnabled = false;
    bool glazingKindVisible() const { return glazingKindItems.size() > 1; }
    bool bufferButtonVisible = true;
    QString warningLabel;      // Label12
    QString profileSystemText; // "Профильная система" of the summary, read-only
    QString hardwareText;      // "Фурнитура" of the summary, read-only

    std::vector<ProfileRow> profileRows; // curarticuls
    std::vector<Article> passed;         // the articles the filter let through

    // ---- Flags
    bool PricesCalculated = false;
    bool ConstrCalculated = false;
    bool DrawingShiftClick = false;
    bool FullCalcRequest = false;
    bool AddProfilesReplay = false;
    bool editingOrderConstruction = false;
    bool batchDrawingRun = false;
    CellPicks CellSelected{};

    // ---- Profile arrays, entries 1..1000
    AddProfileEntries ExpansionProfileArray;
    AddProfileEntries SpecialProfileArray;
    int ExpansionProfileCount = 0;
    int SpecialProfileCount = 0;
    std::vector<AdditionalProfileRow> expansionRows, specialRows; // the dialogs' lists
    // The arrays are the working copy of choices.expansionProfiles and choices.specialProfiles,
    // which the calculation and the construction file read.
    void pullProfileArrays();
    void pushProfileArrays();

    // ---- Results of the last calculation
    std::vector<GlazingUnitBox> glazingUnits; // by cell
    calc::CalculationRun* lastRun = nullptr;          // owned by the panel's calculation, alive while the panel is
    // Rebuilds the last run's cut list and merged list after its lists were changed.
    std::function<MaterialList()> rebuildLastRun;

    // ---- Glazing bars
    BarSplitDialogState barSplit;

    // ---- What FilterP and Apply leave
    ProfileKindSet kinds;
    RulePrefixes prefixes;
    QString LaminationText;
    MountPercents mount;
    ColourInfo colours;
    AppliedProfiles profiles;
    int ConstructionQuantity = 1;

    // ---- Pricing
    pricing::PriceRules priceRules;
    bool costByLastReceipts = false; // the price dialog's CheckBox4
    pricing::PriceTotals totals;
    MaterialList TotalMatList;

    // ---- Wizard
    PanelTab currentTab = PanelTab::Systems;
    bool tabVisible(PanelTab tab) const;
    void BitBtn19Click(int tag); // 2 "Дальше", 1 "Назад"

    // ---- Lifecycle
    void FormCreate(const KeptPanelTexts& kept);
    void FormShow();
    KeptPanelTexts keptTexts() const;
    // A construction read from a file or an order: its stored choices replace the panel's, its
    // profile system and hardware are chosen again, and the lists are filtered for them.
    void restoreChoices(const PanelChoices& stored);
    // The hardware set changed: only the rule-group prefixes follow (no filtering).
    void hardwareChanged();
    // What the construction file and the loader read back: the panel's choices with its lists.
    PanelChoices storedChoices() const;

    // ---- Actions
    void FilterP();
    void LoadProfiles();
    void ComboBox2Change();
    void MenuItem1Click(int tag);
    void ll1DoubleRightClick(int row);
    // The "Системы" tab: a row of a grid chosen.
    void chooseProfileSystem(int row);
    void chooseHardware(int row);
    // The article list under the profile grid: the passed articles of the row's kind, and a click
    // on one of them that makes it the row's article.
    std::vector<Article> articlesOfRow(int row) const;
    void chooseArticle(int row, int articleId);
    PanelReference& reference() { return services_.reference; }
    const PanelReference& reference() const { return services_.reference; }
    void Apply();
    void Resul();
    void PrizeCC();
    void Prize();
    void KomPred();
    void TransfPr();
    // Equalise tab: picks, opening types and the equalisation of the picked sashes.
    void TabSheet5Show();
    // A double click at picture pixel (x, y) of the equalise or bars picture; the picked cell or 0.
    int Image1DoubleClick(int x, int y);
    void ChOpenTypes();
    void Normalize();
    // Bars tab.
    void TabSheet8Show();
    void Rasb();
    void CalcelShA();
    void ChIntegrA();
    // Additional profiles tab.
    void TabSheet4Show();
    void Raspr();
    void PricPr();
    // Components tab: "Добавить" for a catalogue row, "Удалить" for a construction row.
    void BitBtn13Click(const ComponentCatalogueRow& row);
    void SetupStvKomplA(const ComponentCatalogueRow& row);
    void BitBtn14Click(int row);
    // The catalogue the components tab offers.
    std::vector<ComponentCatalogueRow> componentCatalogue() const {
        return services_.reference.componentCatalogue();
    }
    void BitBtn8Click(); // "Буфер"
    QString GetTempFEdit44Text() const;
    void SaveRedict();
    void LoadRedict();

    // The price dialog's discounts by group (its SpinEdit1..SpinEdit6).
    std::array<int, pricing::kPriceGroupEntries> dialogDiscounts{};
    // "Сохранить рисунок": an existing file is replaced only when the user confirms; then the
    // construction is calculated and its picture written by savePicture (false: not written).
    bool SaveToBmpA(const QString& path, const std::function<bool(const QString&)>& savePicture);

    // Changes that need a new calculation.
    void SpinEdit1Change(int quantity);
    void TabSheet7Show();
    void choiceChanged(); // any combo or check box of the tabs

    ConstructionPanelView view() const;

    // The price dialog's buttons bound to this panel. The price is the rounded price total until
    // the commercial offer gives its own; lastReceipts reads the dialog's cost option.
    PriceDialogState::Actions priceDialogActions(std::function<bool()> lastReceipts,
                                                 std::function<void()> moveInBuf = {});

    // Apply and the calculation, without pricing (production reads only the calculation).
    void calculate();

private:
    void placeAdditionalProfiles(bool special);
    int defaultComponentLength() const;
    Services services_;
};

} // namespace panel
