#pragma once
// The schema upgrade that runs at every start: it brings older databases to the current schema
// (tables, columns, generators, indexes, column domains), seeds reference tables that are empty,
// migrates old data, reads the legacy settings table and loads the settings catalogue.
//
// Nothing records which steps were done: every step looks at the database first and does only
// what is missing, so a second run changes nothing. Steps whose failure the start survives are
// logged with the reason; the others raise and end the start.

#include "data/settingsrows.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace data {

class TRMSRV;

// A field of the order dataset as the order grid shows it.
struct OfferField {
    QString name;
    QString label;
    bool visible = true;
};

// The order dataset's fields in their design order, with their labels and visibility.
std::vector<OfferField> defaultOfferFields();

// Index of the field with this name (ignoring case), -1 when there is none.
int findOfferField(const std::vector<OfferField>& fields, const QString& name);

// The order grid layout kept in USERCONFIGO, rows 600 + field index: S1 label, S2 field name,
// I1 position, I2 visible. Missing rows are written from the fields; then labels and visibility
// are taken from the rows and the visible fields move to their positions.
void applyOffersLayout(SettingsTable& userconfigo, std::vector<OfferField>& fields);

// The legacy layout text: one line per field, "visible_label_position". Raises on a line that
// cannot be read; the lines before it stay applied.
void applyLegacyOffersLayout(const QString& text, std::vector<OfferField>& fields);

// An order's old readiness text read as a date in the user's short date format; nullopt when
// the text is not a date.
std::optional<QDate> parseShortDate(const QString& text, const QString& shortDateFormat);

// The message that ends a start the database cannot serve.
QString startFailureMessage(const QString& error);

class SchemaUpgrade {
public:
    SchemaUpgrade(TRMSRV& srv, SettingsValues& values);

    // The user's short date format for old readiness texts; the system's by default.
    QString shortDateFormat;
    // The day the leftover history is kept back from (30 days); today by default.
    QDate today;
    // The order dataset's fields: the legacy settings and the layout rows change their labels,
    // visibility and order for the client data module to apply.
    std::vector<OfferField> offersFields;
    // Progress of the login window's gauge: 30, 40, 50, 60, 70 and 80.
    std::function<void(int)> onProgress;

    // Runs every step in order. A step that must succeed raises its database error; the caller
    // ends the start with startFailureMessage.
    void run();

    // Guarded steps that failed for a real reason, as "what: error", in order.
    const QStringList& failures() const { return failures_; }

    // The steps, in the order run() takes them.
    void readLegacySettings();
    void setUpSettings();
    void convertReadyDate();
    void applyLayout();
    void upgradeReferenceTables(); // user types, construction kinds, goods, articles, domains
    void upgradeOrderTables();     // constructions, statuses, order types, clients, orders
    void migrateClients();
    void upgradeCatalogueTables(); // reports, profile systems, components, colours, glazing
    void upgradeOptimiserTables();
    void upgradeLeftoverTables();
    void upgradeOfferSideTables(); // waybills, compressed tables, report values, holidays

private:
    template <class F> bool guarded(const QString& what, F&& step);
    void report(const QString& what, const std::exception& e);
    void progress(int value);

    bool tableExists(int db, const QString& table);
    std::optional<QString> columnDomain(int db, const QString& table, const QString& column);
    bool generatorExists(int db, const QString& generator);
    bool indexExists(int db, const QString& index);
    long long rowCount(int db, const QString& table);

    void ddl(int db, const QString& sql);
    void dml(int db, const QString& sql, const std::vector<QVariant>& values = {});
    // Each returns true when it made the object.
    bool createTable(int db, const QString& table, const QString& sql);
    bool addColumn(int db, const QString& table, const QString& column, const QString& domain);
    bool createGenerator(int db, const QString& generator);
    bool createIndex(int db, const QString& index, const QString& sql);
    void setColumnDomain(int db, const QString& table, const QString& column, const QString& domain);

    // Makes sure a client dataset's table answers: through the provider of its own name on the
    // database (registered when new) or through a fixed provider.
    void openTable(int db, const QString& dataSetName, const QString& providerName = {});
    void openFixed(const QString& providerName);

    void fillDatesFromText(const QString& sourceColumn, const QString& targetColumn);
    void deriveOptimiserProfiles();

    TRMSRV& srv_;
    SettingsValues& values_;
    QStringList failures_;
};

} // namespace data
