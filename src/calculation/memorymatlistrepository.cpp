/*
 * Serves the repository reads from tables held in memory. A read joins its tables through
 * temporary id maps, sorts the joined rows and streams them to the sink, calling pause() before
 * each row; a false from the sink ends the read. The maps and pointer lists refer into the shared
 * constant data, so no row of it may move while a read runs.
 */
#include "calculation/memorymatlistrepository.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <unordered_map>

// Const although it counts: the counter lies behind a pointer in the shared data, so repositories
// made from one data set add to the same count.
void MemoryMatListRepository::pause() const {
    if (data_->rowsRead)
        ++*data_->rowsRead;
    if (data_->rowDelay.count() > 0)
        std::this_thread::sleep_for(data_->rowDelay);
}

void MemoryMatListRepository::readLinkParams(const RowSink<LinkParamRow>& sink) {
    // emplace keeps the first entry of a repeated ID, so later duplicates are ignored in the join.
    std::unordered_map<int, const MemoryMatListData::Param*> paramById;
    for (const auto& p : data_->params)
        paramById.emplace(p.ID, &p);
    std::unordered_map<int, const MemoryMatListData::Link*> linkById;
    for (const auto& l : data_->links)
        linkById.emplace(l.ID, &l);
    std::vector<LinkParamRow> rows;
    for (const auto& v : data_->prmvalues) {
        const auto p = paramById.find(v.P_PID);
        const auto l = linkById.find(v.L_PID);
        // A value counts only when its parameter belongs to the child material of its link; values
        // with an unknown parameter or link are dropped too.
        if (p == paramById.end() || l == linkById.end() || p->second->P_ID != l->second->G_ID)
            continue;
        rows.push_back({p->second->ID, p->second->NAME, v.ZVALUE, l->second->ID});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LinkParamRow& a, const LinkParamRow& b) {
        return std::tie(a.linkId, a.paramId) < std::tie(b.linkId, b.paramId);
    });
    for (const auto& r : rows) {
        pause();
        if (!sink(r))
            return;
    }
}

void MemoryMatListRepository::readGoodsParams(const RowSink<GoodsParamRow>& sink) {
    std::unordered_map<int, bool> goodsIds;
    for (const auto& g : data_->goods)
        goodsIds.emplace(g.ID, true);
    std::vector<GoodsParamRow> rows;
    for (const auto& p : data_->params)
        if (goodsIds.contains(p.P_ID))
            rows.push_back({p.ID, p.NAME, p.EXPR, p.P_ID});
    std::stable_sort(rows.begin(), rows.end(), [](const GoodsParamRow& a, const GoodsParamRow& b) {
        return std::tie(a.goodsId, a.paramId) < std::tie(b.goodsId, b.paramId);
    });
    for (const auto& r : rows) {
        pause();
        if (!sink(r))
            return;
    }
}

void MemoryMatListRepository::readGoods(const RowSink<GoodsRow>& sink) {
    std::vector<const GoodsRow*> rows;
    rows.reserve(data_->goods.size());
    for (const auto& g : data_->goods)
        rows.push_back(&g);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const GoodsRow* a, const GoodsRow* b) { return a->ID < b->ID; });
    int n = 0;
    for (const GoodsRow* r : rows) {
        pause();
        // The failure comes before the sink sees the row: with 3, the sink gets two rows. The
        // default 0 never matches, because n is already 1 at the first test.
        if (++n == data_->failAtGoodsRow)
            throw std::runtime_error("GOODS read failed");
        if (!sink(*r))
            return;
    }
}

void MemoryMatListRepository::readTree(const RowSink<TreeRow>& sink) {
    std::unordered_map<int, const GoodsRow*> goodsById;
    for (const auto& g : data_->goods)
        goodsById.emplace(g.ID, &g);
    std::vector<TreeRow> rows;
    for (const auto& l : data_->links) {
        const auto g = goodsById.find(l.G_ID);
        // A link whose child is not in goods is dropped; its parent is not looked up.
        if (g == goodsById.end())
            continue;
        rows.push_back({l.G_ID, l.G_PID, l.ID, l.QTY, l.confexpr, g->second->Mat_name, g->second->Mat_rule,
                        g->second->Mat_expr});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TreeRow& a, const TreeRow& b) {
        return std::tie(a.G_PID, a.ID) < std::tie(b.G_PID, b.ID);
    });
    for (const auto& r : rows) {
        pause();
        if (!sink(r))
            return;
    }
}

MatListRepositoryFactory MemoryMatListRepository::factory(std::shared_ptr<const MemoryMatListData> data) {
    // The lambda shares ownership of the tables, so they outlive the caller's pointer.
    return [data = std::move(data)]() -> std::unique_ptr<MatListRepository> {
        return std::make_unique<MemoryMatListRepository>(data);
    };
}
