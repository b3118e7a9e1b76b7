#pragma once
// The bridge from a client dataset to a provider of the server data module: it fills the
// dataset from the provider's table or query and applies the dataset's changes through it.

#include "data/sqlprovider.h"
#include "platform/dataset/provider.h"

namespace data {

class TRMSRV;

// What the user is told when a change is refused because another user changed or deleted the row
// since it was read: orders and their constructions say so in the order's words.
QString changedByOthersMessage(const QString& table);

class FbDataSetProvider : public dataset::Provider {
public:
    FbDataSetProvider(TRMSRV& server, SqlProvider& provider) : server_(server), provider_(provider) {}

    QString name() const override { return provider_.name(); }
    bool allowsCommandText() const override { return provider_.allowCommandText(); }
    dataset::FetchResult fetch(const dataset::FetchRequest& request) override;
    std::vector<dataset::ApplyResult> apply(const std::vector<dataset::Change>& changes) override;
    int execute(const dataset::FetchRequest& request) override;

    // The dataset's view of a database column.
    static dataset::FieldDef fieldDef(const fb::ColumnInfo& column);

private:
    std::vector<dataset::ApplyResult> applyOnce(const std::vector<dataset::Change>& changes, bool& lostBeforeCommit);
    template <typename F> auto againOnANewConnection(F&& action) -> decltype(action());
    void takeCommandText(const dataset::FetchRequest& request);

    TRMSRV& server_;
    SqlProvider& provider_;
};

} // namespace data
