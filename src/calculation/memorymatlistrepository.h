#pragma once
// Reference tables held in memory: for tests, benchmarks and batch tools without a database.
// The reads join and order the tables as the database queries do.

#include "calculation/matlistrepository.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

struct MemoryMatListData {
    struct Link {
        int ID = 0;
        int G_ID = 0;
        int G_PID = 0;
        double QTY = 1;
        QString confexpr;
    };
    struct Param {
        int ID = 0;
        int P_ID = 0; // material
        QString NAME;
        QString EXPR;
    };
    struct PrmValue {
        int L_PID = 0; // link
        int P_PID = 0; // parameter
        QString ZVALUE;
    };

    std::vector<GoodsRow> goods;
    std::vector<Link> links;
    std::vector<Param> params;
    std::vector<PrmValue> prmvalues;
    PriceSettings prices;

    // Test hooks: a pause after every row read, a count of the rows read, and a failure at a given
    // GOODS row (counted from 1).
    std::chrono::microseconds rowDelay{0};
    std::shared_ptr<std::atomic<int>> rowsRead;
    int failAtGoodsRow = 0;
};

class MemoryMatListRepository : public MatListRepository {
public:
    explicit MemoryMatListRepository(std::shared_ptr<const MemoryMatListData> data)
        : data_(std::move(data)) {}

    void readLinkParams(const RowSink<LinkParamRow>& sink) override;
    void readGoodsParams(const RowSink<GoodsParamRow>& sink) override;
    void readGoods(const RowSink<GoodsRow>& sink) override;
    void readTree(const RowSink<TreeRow>& sink) override;
    PriceSettings readPriceSettings() override { return data_->prices; }

    static MatListRepositoryFactory factory(std::shared_ptr<const MemoryMatListData> data);

private:
    void pause() const;
    std::shared_ptr<const MemoryMatListData> data_;
};
