#pragma once
// The in-memory reference data of the material-list service, built once by the cache loader and
// read only afterwards. Look-ups by name and by parent return the first match in read order.

#include "calculation/matlistrepository.h"

#include <QHash>
#include <QStringList>
#include <unordered_map>
#include <vector>

struct CachedParams {
    QStringList names;  // upper case
    QStringList values; // values (links) or expressions (materials), upper case
};

struct MatListCaches {
    // Materials in ID order, with their upper-case name and rule.
    std::vector<GoodsRow> goods;
    std::vector<QString> upperNames;
    std::vector<QString> upperRules;
    QHash<QString, int> indexByUpperName; // first material of each name
    std::unordered_map<int, int> indexById;

    // Tree rows in parent order; confexpr and mat_rule in upper case.
    std::vector<TreeRow> tree;
    std::unordered_map<int, int> firstChildRow; // parent material -> first tree row

    std::unordered_map<int, CachedParams> linkParams;  // link id -> names and values
    std::unordered_map<int, CachedParams> goodsParams; // material id -> names and expressions

    PriceSettings prices;

    const GoodsRow* findGoods(int id) const {
        const auto it = indexById.find(id);
        return it == indexById.end() ? nullptr : &goods[std::size_t(it->second)];
    }
    int findByName(const QString& name) const { return indexByUpperName.value(name.toUpper(), -1); }
    const CachedParams& linkParamsOf(int linkId) const { return lookup(linkParams, linkId); }
    const CachedParams& goodsParamsOf(int goodsId) const { return lookup(goodsParams, goodsId); }

private:
    static const CachedParams& lookup(const std::unordered_map<int, CachedParams>& m, int key) {
        static const CachedParams empty;
        const auto it = m.find(key);
        return it == m.end() ? empty : it->second;
    }
};

// Fills the caches one row at a time, in the order the loader reads them.
class MatListCacheBuilder {
public:
    void addLinkParam(const LinkParamRow& r);
    void addGoodsParam(const GoodsParamRow& r);
    void addGoods(const GoodsRow& r);
    void addTreeRow(const TreeRow& r);
    void setPrices(const PriceSettings& p) { caches_.prices = p; }
    MatListCaches finish() { return std::move(caches_); }

private:
    MatListCaches caches_;
};
