/*
 * Builds datasets over rows written in the code, so the tests need no database. makeTable wraps
 * the rows in a provider, hands it to a DataSet and opens that unless told not to; clientsTable is
 * one ready table made this way. Table keeps the two objects together, and its operators reach the
 * DataSet, so a test uses it like a pointer to one.
 */
#pragma once
// Small in-memory tables for the component tests.

#include "platform/dataset/dataset.h"
#include "platform/dataset/inmemoryprovider.h"

#include <QString>
#include <memory>
#include <ostream>

// Global like QString itself, where GoogleTest finds it by argument-dependent lookup and prints
// readable text in failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

struct Table {
    std::shared_ptr<dataset::InMemoryProvider> provider;
    std::unique_ptr<dataset::DataSet> ds;
    dataset::DataSet* operator->() const { return ds.get(); }
    dataset::DataSet& operator*() const { return *ds; }
};

inline Table makeTable(const QString& name, std::vector<dataset::FieldDef> fields,
                       std::vector<std::vector<QVariant>> rows, bool open = true) {
    Table t;
    t.provider = std::make_shared<dataset::InMemoryProvider>(name, std::move(fields), std::move(rows));
    t.ds = std::make_unique<dataset::DataSet>(name);
    t.ds->setProvider(t.provider);
    // A table left closed can still be given fields and lookups.
    if (open)
        t.ds->open();
    return t;
}

// Clients: id, NAME, CITY.
inline Table clientsTable() {
    using dataset::FieldType;
    return makeTable(QStringLiteral("clients"),
                     {{QStringLiteral("id"), FieldType::Integer, 0, true, true},
                      {QStringLiteral("NAME"), FieldType::String, 40},
                      {QStringLiteral("CITY"), FieldType::String, 40}},
                     {{1, QStringLiteral("Петров"), QStringLiteral("Омск")},
                      {2, QStringLiteral("Алексеев"), QStringLiteral("Тула")},
                      {3, QStringLiteral("Сидоров"), QStringLiteral("Омск")},
                      {4, QStringLiteral("Борисов"), QStringLiteral("Абакан")}});
}

inline QString currentName(const dataset::DataSet& ds) {
    return ds.fieldByName(QStringLiteral("NAME")).asString();
}
