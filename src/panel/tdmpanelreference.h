#pragma once
// The construction panel's reference data read from the client data module: the current profile
// system and hardware rows, the reference lists and the article filter, which asks the panel for
// its choices while the panel is attached.

#include "data/tdm.h"
#include "panel/constructionpanel.h"
#include "panel/offertable.h"

#include <functional>
#include <optional>
#include <vector>

namespace panel {

class TdmPanelReference : public PanelReference, public data::TDMConstructionPanel {
public:
    explicit TdmPanelReference(data::TDM& dm);
    ~TdmPanelReference() override;
    TdmPanelReference(const TdmPanelReference&) = delete;
    TdmPanelReference& operator=(const TdmPanelReference&) = delete;

    // The panel whose choices the filters read; nullptr detaches it.
    void attach(ConstructionPanel* panel);

    // PanelReference
    int profileSystemId() const override;
    QString profileSystemName() const override;
    double profileSystemMont() const override;
    QString hardwareName() const override;
    int hardwareId() const override;
    QStringList glazingTypeNames() const override;
    QStringList sealColourNames() const override;
    QStringList overlayColourNames() const override;
    std::optional<QStringList> laminationColourNames() const override;
    bool throughColoured(const QString& colourName) const override;
    std::vector<Article> passedArticles(const ConstructionPanelView& view) override;
    std::vector<Article> allArticles() override;
    std::vector<AdditionalProfileRow> expansionProfileRows() override;
    std::vector<AdditionalProfileRow> specialProfileRows() override;
    std::vector<BarMaterial> barMaterials() override;
    std::vector<ComponentCatalogueRow> componentCatalogue() override;
    void refilter() override;
    QStringList profileSystemNames() const override;
    int profileSystemRow() const override;
    void chooseProfileSystemRow(int row) override;
    QStringList hardwareNames() const override;
    int hardwareRow() const override;
    void chooseHardwareRow(int row) override;
    // The stored keys of a construction; false when the row is not there.
    bool chooseProfileSystemId(int id);
    bool chooseHardwareId(int id);

    // data::TDMConstructionPanel
    void FilterP() override;
    bool PanelFilterDone() const override { return filterDone_; }
    int constructionKind() const override { return view_.constructionKind; }
    data::PanelChoice articleChoice() const override;
    QString glazingText() const override { return view_.glazingText; }
    void setArticleKindCaption(const QString& caption) override { kindCaption = caption; }
    // The panel's item lists: while the combined waybill reads an order, the lines its runs collect.
    QString itemListEntry(int list, int item) const override;
    // The waybill lines being collected, or null; set by the panel's owner.
    std::function<const WaybillLists*()> itemLists;

    QString kindCaption; // Panel3

private:
    static std::vector<Article> readArticles(const dataset::DataSet& ds);
    data::TDM& dm_;
    ConstructionPanel* panel_ = nullptr;
    ConstructionPanelView view_;
    bool filterDone_ = false;
    // The articles read at the last pass and the version of the table they were read from: a
    // table of the same version shows the same rows with the same values.
    struct ReadArticles {
        const dataset::DataSet* table = nullptr;
        quint64 version = 0;
        std::vector<Article> articles;
    };
    std::optional<ReadArticles> lastRead_;
    bool inFilter_ = false;
};

} // namespace panel
