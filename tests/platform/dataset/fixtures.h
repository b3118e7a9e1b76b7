/*
 * Builds in-memory providers with fixed rows and reads a column of a dataset back as plain
 * integers. A test hands a provider to a DataSet, opens it, changes or filters it, and compares
 * the result of ids() with the expected keys. Each call makes a new provider, so tests share no
 * rows. The PID values 5, 7 and 9 of the orders are also the client keys, so a lookup from one
 * table into the other finds its row.
 */
#pragma once
// Small tables shared by the dataset tests.

#include "platform/dataset/dataset.h"
#include "platform/dataset/inmemoryprovider.h"

#include <memory>

namespace fixtures {

using namespace dataset;

// Orders: ID key, PID (client), NAME, SUM, DAY.
inline std::shared_ptr<InMemoryProvider> orders() {
    // Expected results elsewhere depend on these rows: 3 has no sum, 4 has neither name nor date,
    // and 2 and 5 tie at 250.
    return std::make_shared<InMemoryProvider>("dsp_offers",
                                              std::vector<FieldDef>{{"ID", FieldType::Integer, 0, true, true},
                                                                    {"PID", FieldType::Integer},
                                                                    {"NAME", FieldType::String, 20},
                                                                    {"ZSUM", FieldType::Double},
                                                                    {"ACTDATE", FieldType::Date}},
                                              std::vector<std::vector<QVariant>>{
                                                  {1, 5, "Окно", 100.5, QDate(2024, 1, 10)},
                                                  {2, 7, "окно балконное", 250.0, QDate(2024, 2, 1)},
                                                  {3, 5, "Дверь", QVariant(), QDate(2024, 1, 20)},
                                                  {4, 9, QVariant(), 80.0, QVariant()},
                                                  {5, 7, "Перегородка", 250.0, QDate(2024, 3, 5)},
                                              });
}

// Clients: ID key, NAME.
inline std::shared_ptr<InMemoryProvider> clients() {
    return std::make_shared<InMemoryProvider>(
        "dsp_clients",
        std::vector<FieldDef>{{"ID", FieldType::Integer, 0, true, true}, {"NAME", FieldType::String, 50}},
        std::vector<std::vector<QVariant>>{{5, "Иванов"}, {7, "Петров"}, {9, "Сидоров"}});
}

// Returns the rows in view order, so filters and sorting both show. Rows count from 0 here, while
// recNo() counts from 1; a null would read as 0.
inline std::vector<int> ids(DataSet& ds, const QString& field = "ID") {
    std::vector<int> out;
    for (int row = 0; row < ds.recordCount(); ++row)
        out.push_back(ds.valueAt(row, ds.fieldByName(field)).toInt());
    return out;
}

} // namespace fixtures
