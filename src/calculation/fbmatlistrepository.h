#pragma once
// The material-list repository over the global reference database: each instance holds its own
// connection and a read-only transaction, so the cache loader can read while the program works.

#include "calculation/matlistrepository.h"
#include "platform/fb/fb.h"

class FbMatListRepository : public MatListRepository {
public:
    explicit FbMatListRepository(const fb::ConnectParams& params);
    ~FbMatListRepository() override;

    void readLinkParams(const RowSink<LinkParamRow>& sink) override;
    void readGoodsParams(const RowSink<GoodsParamRow>& sink) override;
    void readGoods(const RowSink<GoodsRow>& sink) override;
    void readTree(const RowSink<TreeRow>& sink) override;
    PriceSettings readPriceSettings() override;

    static MatListRepositoryFactory factory(fb::ConnectParams params);

private:
    fb::Database database_;
    std::unique_ptr<fb::Transaction> transaction_;
};

// Adds the GOODS columns that older global databases lack; each statement runs by itself and a
// failure (the column is there already) is ignored.
void UpgradeGoodsTable(fb::Database& database);
