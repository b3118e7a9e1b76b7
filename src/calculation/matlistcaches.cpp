/*
 * Turns reference rows into look-up tables, one row per call: parameters are appended to their
 * link or material, and materials and tree rows go into vectors whose indexes the maps hold. Read
 * order therefore decides which duplicate is found.
 */
#include "calculation/matlistcaches.h"

void MatListCacheBuilder::addLinkParam(const LinkParamRow& r) {
    CachedParams& p = caches_.linkParams[r.linkId];
    p.names.append(r.name.toUpper());
    p.values.append(r.value.toUpper());
}

void MatListCacheBuilder::addGoodsParam(const GoodsParamRow& r) {
    CachedParams& p = caches_.goodsParams[r.goodsId];
    p.names.append(r.name.toUpper());
    p.values.append(r.expr.toUpper());
}

void MatListCacheBuilder::addGoods(const GoodsRow& r) {
    const int index = int(caches_.goods.size());
    caches_.goods.push_back(r);
    QString upperName = r.Mat_name.toUpper();
    // The first material of a name wins, as GOODS is read in ID order.
    if (!caches_.indexByUpperName.contains(upperName))
        caches_.indexByUpperName.insert(upperName, index);
    caches_.upperNames.push_back(std::move(upperName));
    caches_.upperRules.push_back(r.Mat_rule.toUpper());
    caches_.indexById.emplace(r.ID, index);
}

void MatListCacheBuilder::addTreeRow(const TreeRow& r) {
    TreeRow row = r;
    row.confexpr = row.confexpr.toUpper();
    row.mat_rule = row.mat_rule.toUpper();
    // emplace leaves an existing key alone, so a parent keeps the index of its first child.
    caches_.firstChildRow.emplace(row.G_PID, int(caches_.tree.size()));
    caches_.tree.push_back(std::move(row));
}
