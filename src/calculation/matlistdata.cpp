/*
 * Keeps the reference data of the material list and expands requested groups into a tree of
 * material nodes. A loader started in the constructor reports to TreadDone, which stores the
 * caches or an error and wakes those blocked in waitForCaches. GetMatList puts its arguments into
 * request row 0 and calls _GetMatList, which creates the root nodes and then appends children
 * while walking the same node array. Nodes and request rows are members overwritten by the next
 * request, so requests must not overlap. GroupSpisok works apart from this, on a list already
 * filled.
 */
#include "calculation/matlistdata.h"

#include "calculation/calclog.h"

MatListData::MatListData(MatListRepositoryFactory factory, CalcPrompt* prompt)
    : CalcParamLists(kRequestRows), CalcParamRows(kRequestRows), CalcParamQty(kRequestRows), prompt_(prompt) {
    nodes_.resize(1); // node 0: the parent of the roots, its lists stay empty
    loader_ = std::make_unique<CacheLoader>(
        std::move(factory), [this](std::shared_ptr<const MatListCaches> caches, QString error) {
            TreadDone(std::move(caches), std::move(error));
        });
    loader_->start();
}

MatListData::~MatListData() {
    // Stop the loader before anything it reports to goes away.
    loader_.reset();
}

void MatListData::TreadDone(std::shared_ptr<const MatListCaches> caches, QString error) {
    {
        const std::lock_guard lock(mutex_);
        caches_ = std::move(caches);
        loadError_ = std::move(error);
        loading_ = false;
    }
    // Notified after the lock is released, so a woken thread can take the mutex at once.
    loaded_.notify_all();
}

bool MatListData::CacheLoading() const {
    const std::lock_guard lock(mutex_);
    return loading_;
}

std::shared_ptr<const MatListCaches> MatListData::waitForCaches() {
    std::unique_lock lock(mutex_);
    if (loading_) {
        // The mutex is free during raisePriority, so TreadDone can finish in between; the wait
        // condition then holds already and the wait returns immediately.
        lock.unlock();
        loader_->raisePriority();
        lock.lock();
        loaded_.wait(lock, [this] { return !loading_; });
    }
    // Loading is over but left no caches, so each later request throws this again with the stored
    // error.
    if (!caches_)
        throw EMathError(QStringLiteral("Расчетная база данных недоступна! Продолжение невозможно!\n\r\r\n") +
                         loadError_);
    return caches_;
}

bool MatListData::FirstTimeThisSession(const QString& what) {
    if (told_.contains(what))
        return false;
    told_.insert(what);
    return true;
}

bool MatListData::namesMaterial(const QString& group) {
    return waitForCaches()->findByName(group) >= 0;
}

double MatListData::GetInPriceFromTparts(int materialId) {
    const auto known = derivedCosts_.find(materialId);
    if (known != derivedCosts_.end())
        return known->second;
    const auto caches = waitForCaches();
    const GoodsRow* g = caches->findGoods(materialId);
    // The cost price is the purchase price; stored GoodP_i values are neither read nor written.
    const double cost = g && g->GoodP_IN ? *g->GoodP_IN : 0.0;
    // A cost of 0 for an unknown material or a missing purchase price is remembered too, and the
    // look-up is not repeated.
    derivedCosts_.emplace(materialId, cost);
    return cost;
}

// Node slots are reused between requests, so the texts and lists of the former node are emptied
// here. Material, parent, quantity and the remaining fields are left for the caller to set.
int MatListData::addNode(const Request& request, int groupRow) {
    if (nodeCount_ >= kMaxNodes)
        throw EMathError(QStringLiteral("Группа «%1»: дерево материалов больше %2 узлов")
                             .arg(request.groupNames->value(groupRow))
                             .arg(kMaxNodes));
    ++nodeCount_;
    if (std::size_t(nodeCount_) >= nodes_.size())
        nodes_.emplace_back();
    MatNode& node = nodes_[std::size_t(nodeCount_)];
    node.groupRow = groupRow;
    node.paramNames.clear();
    node.paramExprs.clear();
    node.paramValues.clear();
    node.substitutedFormula.clear();
    node.amountText.clear();
    node.active = true;
    return nodeCount_;
}

QString MatListData::groupOf(const MatNode& node, const Request& request) const {
    return request.groupNames->value(node.groupRow);
}

void MatListData::_GetMatList(MaterialList& Dest, int MaxIndex, const QStringList& GroupNames,
                       const std::vector<QStringList>& ParamLists, std::vector<double> Qty,
                       std::vector<ttipr> Rows, bool CheckRules) {
    const std::shared_ptr<const MatListCaches> caches = waitForCaches();
    // Costs cached before the first expansion are dropped once; later requests keep the cache.
    if (!costsReset_) {
        derivedCosts_.clear();
        costsReset_ = true;
    }
    if (MaxIndex >= 0)
        Dest.setMaxIndex(MaxIndex);
    ++stats_.requests;
    const Request request{&Dest, CheckRules, &GroupNames, caches.get()};
    nodeCount_ = 0;

    // Roots: one per group that names a material.
    for (int i = 0; i < GroupNames.size(); ++i) {
        // A group that names no material is skipped without an error and simply gets no root.
        const int index = caches->findByName(GroupNames[i]);
        if (index < 0)
            continue;
        const GoodsRow& g = caches->goods[std::size_t(index)];
        const int n = addNode(request, i);
        MatNode& node = nodes_[std::size_t(n)];
        node.materialId = g.ID;
        node.parent = 0;
        node.linkId = -1;
        node.quantity = std::size_t(i) < Qty.size() ? Qty[std::size_t(i)] : 0.0;
        node.name = g.Mat_name;
        node.rule = caches->upperRules[std::size_t(index)];
        node.formulaFlag = g.Mat_type != 0;
        node.formula = node.formulaFlag ? g.Mat_expr.toUpper() : g.Mat_expr;
        node.condition.clear();
        if (std::size_t(i) < ParamLists.size())
            node.paramExprs = ParamLists[std::size_t(i)];
        node.row = std::size_t(i) < Rows.size() ? Rows[std::size_t(i)] : ttipr{};
        node.paramNames = caches->goodsParamsOf(g.ID).names;
        CalcNodeParams(n, request);
    }

    // Breadth first: the children of a node follow in tree order, a level before the next.
    for (int c = 1; c <= nodeCount_; ++c) {
        if (!nodes_[std::size_t(c)].active)
            continue;
        const int parentMaterial = nodes_[std::size_t(c)].materialId;
        const auto first = caches->firstChildRow.find(parentMaterial);
        if (first == caches->firstChildRow.end())
            continue;
        // Relies on the tree rows of one parent lying next to each other, starting at the first
        // one.
        for (std::size_t k = std::size_t(first->second);
             k < caches->tree.size() && caches->tree[k].G_PID == parentMaterial; ++k) {
            const TreeRow& link = caches->tree[k];
            // Climbs from the node itself to its root and stops at node 0. A material below itself
            // would expand forever; the same material in two separate branches is allowed.
            for (int a = c; a != 0; a = nodes_[std::size_t(a)].parent) {
                if (nodes_[std::size_t(a)].materialId == link.G_ID)
                    throw EMathError(
                        QStringLiteral(
                            "Группа «%1»: цикл в дереве материалов, материал «%2» входит сам в себя")
                            .arg(groupOf(nodes_[std::size_t(c)], request), link.mat_name));
            }
            const int n = addNode(request, nodes_[std::size_t(c)].groupRow);
            // References are taken only after addNode, which may have enlarged nodes_.
            MatNode& node = nodes_[std::size_t(n)];
            const MatNode& parent = nodes_[std::size_t(c)];
            node.materialId = link.G_ID;
            node.parent = c;
            node.linkId = link.ID;
            // Quantities multiply down the tree: a root of 2 with links of 3 and 4 below it gives
            // 24.
            node.quantity = link.QTY * parent.quantity;
            node.condition = link.confexpr;
            node.name = link.mat_name;
            node.rule = link.mat_rule;
            const GoodsRow* child = caches->findGoods(link.G_ID);
            node.formulaFlag = child && child->Mat_type != 0;
            node.formula = node.formulaFlag ? link.mat_expr.toUpper() : link.mat_expr;
            node.row = parent.row;
            const CachedParams& params = caches->linkParamsOf(link.ID);
            node.paramNames = params.names;
            node.paramExprs = params.values;
            CalcNodeParams(n, request);
        }
    }
    stats_.nodes += nodeCount_;
}

void MatListData::GetMatList(MaterialList& Dest, int MaxIndex, const QString& Group, const QStringList& Params,
                      double Qty, double Angle1, double Angle2, const QString& TypeText, const QString& Mark,
                      bool, const QString& Ids, const QString& Positions) {
    CalcParamQty[0] = Qty;
    // Fields are set one by one and flag is left untouched, because the lamination code sets it in
    // this row before calling.
    ttipr& row = CalcParamRows[0];
    row.typeText = TypeText;
    row.mark = Mark;
    row.ids = Ids;
    row.positions = Positions;
    row.angle1 = Angle1;
    row.angle2 = Angle2;
    // Only row 0 belongs to the one group; the other rows are not read.
    _GetMatList(Dest, MaxIndex, QStringList{Group}, std::vector<QStringList>{Params}, {Qty}, {row}, true);
}

// Items alike in name, amount, mark and angles are added into the earliest one, which keeps its
// other fields. Absorbed items stay in the list with quantity 0, so readers must expect them.
void MatListData::GroupSpisok(MaterialList& Items) {
    auto& items = Items.items();
    auto join = [](QString& to, const QString& more) {
        if (more.isEmpty())
            return;
        to = to.isEmpty() ? more : to + QStringLiteral(", ") + more;
    };
    // Each merge turns one positive quantity into 0, so the passes come to an end.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!(items[i].quantity > 0))
                continue;
            for (std::size_t j = 0; j < items.size(); ++j) {
                matlist& a = items[i];
                matlist& b = items[j];
                if (j == i || !(b.quantity > 0) || a.name != b.name || a.amount != b.amount ||
                    a.mark != b.mark || a.angle1 != b.angle1 || a.angle2 != b.angle2)
                    continue;
                a.quantity += b.quantity;
                join(a.ids, b.ids);
                join(a.positions, b.positions);
                b.quantity = 0;
                merged = true;
            }
        }
    }
}
