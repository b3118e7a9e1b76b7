#pragma once
// The construction panel of one model as the program runs it: the panel's state on the client
// data module's reference rows, its calculation (alive as long as the panel), the price dialog,
// the commercial offer printed through the report centre, the offer buffer and the window. The
// per-model windows create one for each model and free it when the model is done.

#include "calculation/ruleparams.h"
#include "constructionfile/constructionfile.h"
#include "catalogue/constructionreload.h"
#include "drawing/constructiondrawing.h"
#include "panel/calculationrunner.h"
#include "panel/constructionpanel.h"
#include "panel/offerbuffer.h"
#include "panel/offerrun.h"
#include "panel/orderheader.h"
#include "panel/panelclose.h"
#include "panel/panelsession.h"
#include "panel/pricedialog.h"
#include "panel/tdmpanelreference.h"
#include "panel/ui/panelparttabs.h"
#include "platform/report/preparedreport.h"

#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class MatListData;
class CalcPrompt;
class QLabel;
class QTableWidget;
class QWidget;

namespace data {
class TDM;
class TRMSRV;
} // namespace data
namespace geometry {
class ModelGeometry;
class SizesFormState;
} // namespace geometry
namespace reports {
class TReportsF;
class ReportVariables;
} // namespace reports
namespace settings {
class Registry;
}

namespace panel {

class FittedPicture;
class ConstructionPanelWindow;
class OrderHeaderWindow;

// What the session hands every panel.
struct PanelWindowServices {
    data::TDM& dm;
    data::TRMSRV& server;
    base::Prompt& prompt;
    settings::Registry& registry;
    PanelSessionState& session;
    MatListData* dmr = nullptr;
    std::function<bool(int slot)> checkAccess{};
    // The session's switches for the calculation (the slot-0 grant lets some checks only warn).
    std::function<calc::CalcFlags()> calcFlags{};
    reports::TReportsF* reports = nullptr;
    reports::ReportVariables* reportVars = nullptr;
    // The main window's "GR1".."GR6" and "GI1".."GI6", read at every pricing: "Настройки" changes
    // them while a panel is open. None: all 0.
    const std::array<int, 6>* groupDiscounts = nullptr;
    const std::array<int, 6>* groupMarkups = nullptr;
    int clientNumber = 0;
    int buildNo = 0;
    QString referenceUpdate = QStringLiteral("N/A");
    std::function<void()> viewBuffer{}; // the offer buffer window
    std::function<void()> currency{};   // the main window's "Валюта"
    std::function<void()> settings{};   // the main window's "Настройки"
    // Shows the prepared commercial offer; the report preview by default.
    std::function<void(const report::PreparedReport&)> showReport{};
    // Asks for a file name to save to (construction or picture); empty when cancelled.
    std::function<QString(const QString& caption, const QString& filter)> saveFileName{};
    // The program's close hooks, run as the panel is freed. A failure they raise is shown.
    std::function<void(ClosingPanel&)> closing{};
    QWidget* parent = nullptr;
};

// The model the panel works on and where its sizes come from: the editor's sizes form, or the
// side values of a construction read from a file.
struct PanelModel {
    geometry::ModelGeometry& model;
    const geometry::SizesFormState* sizesForm = nullptr;
    const catalogue::ConstructionSideValues* side = nullptr;
    // The model's editor starts drawing glazing bars by hand (material name, width in mm).
    std::function<void(const QString&, double)> startBarDrawing{};
    std::function<void()> redrawEditor{}; // after the panel changed the model's glazing bars
};

class PanelWindow : public catalogue::ConstructionPanelHost, public ClosingPanel {
public:
    PanelWindow(PanelModel model, PanelWindowServices services);
    // Freeing the panel keeps its price-dialog discounts, its summary texts and the order header
    // for the next construction.
    ~PanelWindow() override;
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // catalogue::ConstructionPanelHost
    void showModal() override;
    void run(Action action) override;
    // Holds until turned off: every re-fit meanwhile keeps its placements without asking.
    void setSilentRefit(bool on) override {
        silentRefit_ = on;
        state_->AddProfilesReplay = on;
    }
    bool hasGlazing(const QString& text) const override { return state_->glazingItems.contains(text); }
    bool hasSealColour(const QString& text) const override { return state_->sealItems.contains(text); }
    int pieceCounter() const override;
    std::optional<geometry::EditorPicture> drawEditorPicture() override;
    void setPieceCounter(int value) override;

    // A construction read from a file: the loader reads its choices into the panel's own, then
    // the panel takes them.
    PanelChoices* loadedChoices() override { return &state_->choices; }
    void restoreLoaded() override;
    // A batch change of discounts: the price dialog without its buttons, with OK and "Отмена".
    bool askPrices() override;
    void takeChoicePrices() override;
    // Freeing at the end of a load: a construction loaded for the offer buffer is priced into it.
    void release(bool recalculate, bool storeBack) override;

    ConstructionPanel& state() { return *state_; }
    // The window, built now if the panel has had none so far.
    ConstructionPanelWindow& window() {
        buildWindow();
        return *window_;
    }
    PriceDialogState& priceDialog() { return *price_; }
    const CalculationRun& calculation() const { return *run_; }
    // What every calculation of the panel reads of the reference data.
    calc::CalcReference calculationReference() const;
    // The price of the last offer run (discounts and mounting included).
    double lastPrice() const { return lastPrice_.value_or(0); }

    // The price dialog's buttons and the panel's actions.
    void showPriceDialog();
    void offer();     // the commercial offer in the mode the flags give
    void MoveInBufA(); // "В буфер"
    void saveConstruction(const QString& fileName);
    void savePicture(const QString& fileName);

    // The construction file of the construction as it stands.
    QByteArray constructionFile() const;
    calc::ConstructionSizes sizes() const;
    catalogue::ConstructionSideValues sideValues() const;

    // ClosingPanel
    Facts facts() const override;
    void setPositionText(const QString& text) override;
    void setReadyDate(const QDate& date) override;
    void offerIntoEditSlot() override;
    QByteArray storedModel() const override;
    std::vector<matlist> totalMaterials() const override;
    std::vector<QString> componentNames() const override;
    void addFixComponent(int col) override;
    void markAllCellsWithBars() override;
    std::array<int, 6> discounts() const override;
    std::array<int, 6> markups() const override { return groupMarkups(); }
    std::array<int, 6> loadedMarkups() const override;
    QString profileSystemName() const override;
    QString hardwareName() const override;
    QString colourText() const override;

private:
    std::array<int, 6> groupDiscounts() const;
    std::array<int, 6> groupMarkups() const;
    void buildWindow();
    OfferReference offerReference() const;
    void fillPriceRules();
    void syncDialog();
    void dialogFromChoices(); // the reverse of syncDialog
    void showResults();
    void showPrice(); // the summary's "Цена:" line
    // The summary's price: what the price dialog's "Цена" gives for the dialog as it stands.
    QString priceText() const;
    double priceOnly() const;
    // What an offer run reads, the price dialog's values taken from `dialog`.
    OfferInputs offerInputs(const PriceDialogState& dialog) const;
    void printOffer(const OfferRun& run);
    void drawSmallPicture(QImage& image);
    // Closed while the program ends: a construction of the user's own that changed since the panel
    // was first shown, or since it was last buffered, goes into the buffer.
    void keepOnEnding();
    // The construction file as the panel's choices stand now (the quantity typed included).
    QByteArray chosenConstructionFile() const;
    QByteArray constructionFileOf(const PanelChoices& choices) const;

    PanelModel model_;
    PanelWindowServices services_;
    std::unique_ptr<TdmPanelReference> reference_;
    OrderHeaderForm header_;
    std::unique_ptr<ConstructionPanel> state_;
    drawing::ConstructionDrawing drawing_;
    drawing::ConstructionDrawing editorDrawing_; // the editor's picture keeps its own scale
    std::unique_ptr<CalcPrompt> calcMessages_;
    std::unique_ptr<CalculationRun> run_;
    std::unique_ptr<PriceDialogState> price_;
    OfferModeFlags flags_;
    std::optional<double> lastPrice_;
    std::optional<QByteArray> keptFile_; // the construction file as first shown or last buffered
    std::unique_ptr<ConstructionPanelWindow> window_;
    // After the window: freed first, while the window still holds the borrowed panels.
    std::unique_ptr<OrderHeaderWindow> headerForm_;
    QPointer<QWidget> results_;
    FittedPicture* picture_ = nullptr;
    QLabel* priceLabel_ = nullptr;
    QTableWidget *cutList_ = nullptr, *units_ = nullptr, *materials_ = nullptr;
    PanelPartTabs partTabs_; // "Доп. профили", "Уравнять", "Шпроссы", "Комплектующие"
    bool silentRefit_ = false;
};

} // namespace panel
