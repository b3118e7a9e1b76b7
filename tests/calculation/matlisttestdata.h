/*
 * Builds small goods, link, parameter and value tables in memory and offers them as a repository
 * factory, beside a prompt that collects messages in lists. A test adds rows, passes the returned
 * ids to value, then takes the factory over the same shared tables.
 */
#pragma once
// Small reference tables built in code for the material-list tests.

#include "calculation/calcprompt.h"
#include "calculation/memorymatlistrepository.h"

#include <QStringList>
#include <memory>

struct TestCatalogue {
    std::shared_ptr<MemoryMatListData> data = std::make_shared<MemoryMatListData>();
    int nextLink = 1000;
    int nextParam = 5000;

    // Set further fields through the returned reference before adding another material, since
    // growth of the table may move its rows.
    GoodsRow& material(int id, const QString& name, const QString& formula = {}, double matType = 1) {
        GoodsRow g;
        g.ID = id;
        g.Mat_name = name;
        g.Mat_expr = formula;
        g.Mat_type = matType;
        g.EDIZM = QStringLiteral("шт");
        data->goods.push_back(g);
        return data->goods.back();
    }
    int link(int parent, int child, double qty = 1, const QString& condition = {}) {
        const int id = nextLink++;
        data->links.push_back({id, child, parent, qty, condition});
        return id;
    }
    int param(int material, const QString& name, const QString& expr = {}) {
        const int id = nextParam++;
        data->params.push_back({id, material, name, expr});
        return id;
    }
    void value(int link, int param, const QString& v) { data->prmvalues.push_back({link, param, v}); }

    MatListRepositoryFactory factory() const { return MemoryMatListRepository::factory(data); }
};

struct RecordingPrompt : CalcPrompt {
    QStringList warnings;
    QStringList errors;
    int progressHidden = 0;
    void warning(const QString& text) override { warnings << text; }
    void error(const QString& text) override { errors << text; }
    // A net count: hiding adds 1, showing takes 1 off, so a balanced pair gives 0.
    void setProgressVisible(bool visible) override { progressHidden += visible ? -1 : 1; }
};
