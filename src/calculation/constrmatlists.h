#pragma once
// The material lists of a calculated construction: the rule groups named after the cut list, the
// parts, the sashes and the glazing cells are expanded pass by pass into the construction, profile
// accessory, sash, hardware, work and "OE" lists; then the cut list is rebuilt into the
// bill of materials and everything is merged into the store list.

#include "calculation/matlist.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class MatListData;

namespace calc {

class CalculationRun;

// What the calculation asks of the construction panel's pricing. The defaults leave prices as they
// are, so that a run without a panel still totals at sale prices.
class MatListPricing {
public:
    virtual ~MatListPricing() = default;
    virtual double ApplyMarkup(int /*priceGroup*/, double sale, double /*cost*/) { return sale; }
    virtual double ApplyDiscount(int /*priceGroup*/, double sale, double /*cost*/) { return sale; }
    // Orders the profile and sash lists by material id before the bill of materials is built.
    virtual void SortSp(MaterialList& pList, MaterialList& sashList);
    // Prices the store list.
    virtual void TransfPr(MaterialList& /*total*/) {}
};

// One glazing cell as the material passes read it: sizes in mm, from its glazing unit.
struct PaneInfo {
    bool rectangular = true;
    double width = 0;
    double height = 0;
    std::array<double, 10> sides{};
};

// Values the passes need besides the run's own inputs.
struct MatListInputs {
    QString hardwareName;           // FurnPrefix = hardwareName + "_"
    int secondLaminationColour = 0; // CT of the second lamination request
    QString glazingVariantText;     // text of the glass variant list
    double VCUTOFF = 0;             // of the profile system, mm
    double pairMullionValue = 0;    // mullion value of the profile system for a pair of sashes, mm
    double archRise = 0;            // arch height minus its side height, mm
    double CfgSmallGlassArea = 0, CfgLargeGlassArea = 1e9;
    std::array<double, 2> CfgSmallGlassSides{0, 0}, CfgLargeGlassSides{1e9, 1e9};
    QString CfgSmallGlassPrefix, CfgLargeGlassPrefix;
    // Glazing units by cell (index = cell number); missing cells are measured from their outline.
    std::vector<PaneInfo> panes;
    // Lamination substitution over a list; none by default.
    std::function<void(MaterialList&)> AutoChangeLam;
    MatListPricing* pricing = nullptr;
};

// What the bill of materials writes back into a component row.
struct ComponentResult {
    QString p1, p2, p3, p4, p5;
    double PPrice = 0;
    double PInPrice = 0;
};

struct ConstructionMatLists {
    // The glazing units' materials are the glazing passes' PaneMatList.
    MaterialList ConstrMatList, PMatList, SashMatList, FurnMatList, WorkMatList, OEMatList, KomplMatList,
        KomplScratchList;
    double OETotal = 0;
    std::vector<ComponentResult> components; // by row of the construction's components

    void clear();
};

// Two items may become one only when one's amount can be added to the other's without changing
// what either costs or sells for: the same name and the same prices, waste, divisor and price group.
bool SamePricedItem(const matlist& a, const matlist& b);

// The material passes of one run over a CalculationRun whose pieces are done.
class MatListPasses {
public:
    MatListPasses(CalculationRun& form, MatListData& dm);

    void CoefficientPass();
    void ConstructionPasses(); // ConstrMatList, PMatList, SashMatList
    // Articles of cut bars (frame, threshold, mullions, sashes, shtulps, the sash add-on, beads)
    // that name no material, each once; the calculation warns of them once per construction and
    // session.
    QStringList BarsWithoutMaterial() const;
    void WarnOfBarsWithoutMaterial();
    void HardwarePasses();     // FurnMatList, sash accessories, WorkMatList, OEMatList, folding
    void MakeSG1(bool Value);
    void MakeSklad();
    void GetAdsToFurn(int From);
    // All of them in the order of a run, up to the store list.
    void Run();

    // The request rows of the last pass, for tests.
    int lastRequestRows() const { return rows_; }

    static QString cellMark(const QString& mark);

private:
    struct Row;
    void start();
    int add(const QString& group, const QStringList& params, double qty, const ttipr& row);
    void copyReq(int from, int to);
    void fourForms(const QString& name, const QStringList& params, double qty, const ttipr& row);
    void run(MaterialList& dest);
    void changeLam(MaterialList& list);

    QString num(double v) const;
    QString integer(long long v) const;
    QStringList rowSet(int r) const;
    QStringList partSet(int i, bool withPsid) const;
    ttipr cutRow(int r, bool withIds, double angle1, double angle2) const;
    double cutQty(int r) const;
    QString sysPrefix() const;
    QString furnPrefix() const;
    QString sysFurnPrefix() const;
    PaneInfo pane(int k) const;
    QStringList cellParams8(int k) const;
    QStringList sashParams(int s) const;
    void mullionEndRows();
    void addSlantedSashRecords(std::vector<QStringList>& params);
    bool cellOpens(int c) const;
    int partOfCell(int c) const;
    int partOfLine(int i) const;

    CalculationRun& f;
    MatListData& dm;
    int rows_ = 0;
    int Q = 1;
};

} // namespace calc
