#pragma once
// Production data of a construction calculated for production: the machining operations of every
// straight bar (from the rule groups "<article>_fub_N") and the records that tie the cut pieces to
// their identifiers. The production transfer reads both after each recalculation.

#include "calculation/cutimages.h"
#include "calculation/matlist.h"
#include "calculation/calculationrun.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace calc {

// The operations of one bar: names and positions (mm from the bar's first end) as texts.
struct BaseProgram {
    QStringList names;
    QStringList positions;
    int direction = 1; // 1 positions run forward along the bar, 2 backward
};

struct BaseProgramStore {
    QStringList keys;
    std::vector<BaseProgram> programs;

    void clear() {
        keys.clear();
        programs.clear();
    }
    const BaseProgram* find(const QString& key) const {
        const qsizetype i = keys.indexOf(key);
        return i < 0 ? nullptr : &programs[std::size_t(i)];
    }
};

struct ProductionItem {
    QStringList ids;
    int horizontalValue = 0;
    int verticalValue = 0;
    int colour1 = 0; // C - 1
    int colour2 = 0; // CT - 1
    QString text;
};

// "Запрет на близкие операции": an operation ("D-50": name and least distance) kept clear of the
// zones around other operations ("H-20,K-10": names and half widths).
struct CloseOperationRule {
    QString rule;
    QString zones;
};

struct ProductionSettings {
    bool CfgUnfoldImpost = false; // "Разварачивать импост"
    bool CfgUnfoldHorizontalImpost = false; // "Разварачивать всегда горизонтальный импост"
    std::array<CloseOperationRule, 10> rules;
    int ClientNumber = 0;
};

class ProductionData : public PieceRecorder {
public:
    // The form gives the model, the choices and the material-list module (dmr) of the run.
    explicit ProductionData(CalculationRun& form);

    ProductionSettings settings;
    BaseProgramStore store;
    std::vector<ProductionItem> ProductionItems; // record i at index i - 1
    // Where the cut images of the pieces go; none without it.
    CutImages* cutImages = nullptr;

    void MakeBaseProgsForRama(const QString& article, const QString& key, int copyFlag,
                              const geometry::Segment& first, const geometry::Segment& second, double length,
                              int onSash, int mullion) override;
    void AddIDToCntrs(int index, const QString& id, const QString& text, int value, bool horizontal) override;
    // The piece is the one whose bar was handed over just before, in the same call order as the
    // piece passes use.
    void MakeCutImage(int kind, const QString& id) override;
    int productionRecordCount() const override { return int(ProductionItems.size()); }
    void ClearProductionData() override;

    // The list cleaning after the requests, public so that each rule can be checked alone.
    static void RemoveDuplicates(BaseProgram& p);
    static void RemoveOpposites(BaseProgram& p);
    static void ApplyCloseOperationRule(BaseProgram& p, const CloseOperationRule& rule);

private:
    enum class Side { Both, A, B };
    struct Bar;
    bool making() const;
    void request(BaseProgram& p, const QString& group, const QStringList& params);
    void MakeBarFubProgram(BaseProgram& p, const Bar& bar, const QString& group);
    void MakeSashFubPrograms(BaseProgram& p, const Bar& bar, const QString& name1, const QString& name2,
                             Side side, bool vertical);

    CalculationRun& f;
    MaterialList scratch_;
    geometry::Segment lastBar_;
    int lastCopy_ = 0;
};

} // namespace calc
