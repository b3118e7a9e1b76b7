#pragma once
// The calculation data module: turns rule groups into material lists by expanding each group
// breadth-first through the material tree and evaluating every node.

#include "calculation/calcprompt.h"
#include "calculation/matlist.h"
#include "calculation/matlistcaches.h"
#include "calculation/cacheloader.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// How rule warnings are handled during a calculation.
struct MatListOptions {
    bool ShowCalcWarnings = true;
    // Access slot 0 granted since login, or a tolerant batch: a false rule warns instead of failing.
    bool WarningsOnly = false;
};

// Counters for the benchmark and for diagnostics.
struct MatListStats {
    long long requests = 0;
    long long nodes = 0;
    long long evaluations = 0;
};

// One node of a request: a material reached from a group through the tree.
struct MatNode {
    int materialId = 0;
    int parent = 0;
    int linkId = -1;
    int groupRow = 0; // the request row of the group it was reached from
    double quantity = 0;
    QString condition;
    QString name;
    QString rule;
    QString formula;
    bool active = false;
    bool formulaFlag = false;
    QStringList paramNames;
    QStringList paramExprs;
    QStringList paramValues;
    ttipr row;
    QString substitutedFormula;
    QString amountText;
};

class MatListData {
public:
    static constexpr int kRequestRows = 1001;
    static constexpr int kMaxNodes = 10000;

    // Starts the cache loader at once; requests wait for it.
    explicit MatListData(MatListRepositoryFactory factory, CalcPrompt* prompt = nullptr);
    ~MatListData();
    MatListData(const MatListData&) = delete;
    MatListData& operator=(const MatListData&) = delete;

    // Request tables shared by the callers; row i belongs to group i.
    QStringList CalcGroupNames;
    std::vector<QStringList> CalcParamLists;
    std::vector<ttipr> CalcParamRows;
    std::vector<double> CalcParamQty;
    // Construction-wide rule parameters appended to the parameters of every node.
    QStringList RuleParamNames;
    QStringList RuleParamValues;
    MatListOptions Options;

    // Appends the items of every group of GroupNames to Dest. Items appended before a failure stay.
    void _GetMatList(MaterialList& Dest, int MaxIndex, const QStringList& GroupNames,
                     const std::vector<QStringList>& ParamLists, std::vector<double> Qty,
                     std::vector<ttipr> Rows, bool CheckRules);
    // One group; overwrites row 0 of the request tables, keeping its flag text.
    void GetMatList(MaterialList& Dest, int MaxIndex, const QString& Group, const QStringList& Params,
                    double Qty, double Angle1, double Angle2, const QString& TypeText, const QString& Mark,
                    bool, const QString& Ids, const QString& Positions);

    // Whether a request for the group would find its material (waits for the loader like one).
    bool namesMaterial(const QString& group);

    // Cost price of a material, derived from its purchase price once and kept apart from GOODS.
    double GetInPriceFromTparts(int materialId);

    // Merges equal cut pieces: quantities summed into the first, ids and positions joined with ", ".
    static void GroupSpisok(MaterialList& Items);

    bool CacheLoading() const;
    // Waits for the loader; throws EMathError when the load failed.
    std::shared_ptr<const MatListCaches> waitForCaches();

    const MatListStats& stats() const { return stats_; }
    // True only the first time `what` is asked in this session: a warning about the reference data
    // is told once, not at every recalculation of the same construction.
    bool FirstTimeThisSession(const QString& what);
    // Nodes 1..nodeCount() of the last request.
    const MatNode& node(int i) const { return nodes_.at(std::size_t(i)); }
    int nodeCount() const { return nodeCount_; }

private:
    struct Request {
        MaterialList* dest = nullptr;
        bool checkRules = true;
        const QStringList* groupNames = nullptr;
        const MatListCaches* caches = nullptr;
    };

    void TreadDone(std::shared_ptr<const MatListCaches> caches, QString error);
    void CalcNodeParams(int n, const Request& request);
    void appendItem(const MatNode& node, double amount, const Request& request);
    double evaluate(const QString& text);
    // The value text of a parameter expression that names no other parameter.
    const QString& plainValue(const QString& expression);
    QString groupOf(const MatNode& node, const Request& request) const;
    int addNode(const Request& request, int groupRow);

    CalcPrompt* prompt_ = nullptr;
    std::unique_ptr<CacheLoader> loader_;

    mutable std::mutex mutex_;
    std::condition_variable loaded_;
    bool loading_ = true;
    std::shared_ptr<const MatListCaches> caches_;
    QString loadError_;

    bool costsReset_ = false;
    std::unordered_map<int, double> derivedCosts_;
    std::vector<MatNode> nodes_;
    int nodeCount_ = 0;
    MatListStats stats_;
    // Value texts of expressions without references by their text, worked out once per session: the
    // construction-wide parameters come again in every node of every request.
    QHash<QString, QString> plainValues_;
    QSet<QString> told_;
};
