#pragma once
// The report centre: every printable template with its per-installation overrides, the collectors
// into which prepared pages are gathered, and the streams that reports and scripts share with the
// rest of the program. One instance per session, created after login.

#include "platform/report/preparedreport.h"
#include "platform/report/reportengine.h"
#include "platform/report/reporttemplate.h"
#include "reports/templatescript.h"

#include <QByteArray>
#include <QImage>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcReports)

namespace data {
class TRMSRV;
}
namespace settings {
class Registry;
}
namespace dataset {
class DataSet;
}

namespace reports {

// Template files are our JSON templates.
inline const QString kTemplateSuffix = QStringLiteral(".json");
// Installations keep their templates in the report engine's XML format: such a file or row is read
// and prints with its script; one that cannot be read is told and the template prints as it stood.
inline const QString kOtherFormatSuffix = QStringLiteral(".fr3");
// True for the XML text of that format (a "<" first, after a byte order mark and blanks).
bool isOtherFormatTemplate(const QByteArray& bytes);
// The names an override file of a template may have: its own, and for the item sheet also the name
// the installations gave it.
QStringList overrideFileStems(const QString& templateName);

struct BuiltInTemplate {
    int tag; // 0: a collector without overrides
    QString name;
};
// The templates the program ships, by Tag, and the three collectors.
const std::vector<BuiltInTemplate>& builtInTemplates();

// Ids of the override rows besides the Tags.
inline constexpr int kOfferGroupVariantId = 664;
inline constexpr int kDrawingVariantBaseId = 800;

// Stored user content by ID (table USERPARAMS, field ZRES).
class UserParamsSource {
public:
    virtual ~UserParamsSource() = default;
    // nullopt when the table has no ZRES field, no row with this ID, or the row's ZRES is null.
    virtual std::optional<QByteArray> userParam(int id) = 0;
};

// USERPARAMS of the global database through the server data module.
class UserParamsTable : public UserParamsSource {
public:
    explicit UserParamsTable(data::TRMSRV& srv) : srv_(srv) {}
    std::optional<QByteArray> userParam(int id) override;

private:
    data::TRMSRV& srv_;
    std::optional<bool> hasZres_;
};

struct ReportFolders {
    QString reportsFolder; // REPORTS below the working folder
    // Root of the firms' client folders, each named by the three-digit client number; empty for none.
    QString clientsFolder;
    int clientNumber = 0;

    // clientsFolder/NNN/reports, empty when there is no clients folder.
    QString clientReportsFolder() const;
    // The clients folder configured under "\Software\K\Ramoset", value "ClientsFolder".
    static QString clientsFolderFromRegistry(const settings::Registry& registry);
};

enum class Collector { TREP1, TREP2, TREP3 };

// What a print hands the engine: the template's value handler, the row counts the caller set for
// its datasets, and pictures. The handler reads the current row of any dataset through currentRow.
class HandlerDataSource : public report::ReportDataSource {
public:
    using ValueHandler = std::function<std::optional<QString>(const QString& name)>;
    explicit HandlerDataSource(ValueHandler handler = {}) : handler_(std::move(handler)) {}

    void setHandler(ValueHandler handler) { handler_ = std::move(handler); }
    void setRowCount(const QString& dataset, int count) { rowCounts_[dataset.toLower()] = count; }
    int currentRow(const QString& dataset) const;
    void setPicture(const QString& name, const QImage& image) { pictures_[name.toUpper()] = image; }
    // Called on each row before it prints (the first and next row events).
    std::function<void(const QString& dataset, int row)> onRow;
    // Called when the engine goes back to a row it printed, and forward again (a group's footer
    // reads its group's last row): a print that fills its values in the row event sets that row's
    // values again here, without counting the row a second time.
    std::function<void(const QString& dataset, int row)> onReturn;
    // Asked after each row; true ends the report.
    std::function<bool()> onStop;

    std::optional<QString> value(const QString& name) override {
        return handler_ ? handler_(name) : std::nullopt;
    }
    // Fields of the datasets templates bind by name, at the dataset's current row; without it a
    // field is asked of the handler as "DATASET.FIELD".
    std::function<std::optional<QVariant>(const QString& dataset, const QString& field, int row)> fields;
    std::optional<QVariant> fieldValue(const QString& dataset, const QString& field) override {
        if (fields)
            if (std::optional<QVariant> v = fields(dataset, field, currentRow(dataset)))
                return v;
        return report::ReportDataSource::fieldValue(dataset, field);
    }
    int rowCount(const QString& dataset) override;
    // The datasets the caller set a row count for.
    bool hasDataSet(const QString& dataset) override { return rowCounts_.count(dataset.toLower()) > 0; }
    void moveTo(const QString& dataset, int row) override;
    // The row event does not run again; onReturn does.
    void returnTo(const QString& dataset, int row) override;
    QImage picture(const QString& name) override;
    bool stopRequested() override { return onStop && onStop(); }

private:
    ValueHandler handler_;
    std::map<QString, int> rowCounts_;
    std::map<QString, int> rows_;
    std::map<QString, QImage> pictures_;
};

// What the print log of a grouped offer records.
struct GroupedOfferPrint {
    int offerId = 0;
    int groupedCount = 0; // rows of grouprep
    QString noNakl;
    QString clientName;
    QString computerName;
};

// Writes one audit row: order, construction field, name text, action code.
using AuditLogWriter = std::function<void(int offerId, int constructionId, const QString& name, int kind)>;
AuditLogWriter auditLogThrough(data::TRMSRV& srv);

class TReportsF {
public:
    // Loads the built-in templates, empties custdocuments and custdocuments1 and creates the shared
    // streams and script slots.
    explicit TReportsF(ReportFolders folders, UserParamsSource* userParams = nullptr);

    ReportFolders folders;
    int OfferGroupVariant = 0;
    int DrawingVariant = 0;
    // The firm's logo: every report whose data give no picture "LOGO" prints this one; a null
    // image prints none.
    QImage firmLogo;
    // Set while the offer buffer window prints: grouped offers are not logged then.
    bool BufferPrintMode = false;

    QStringList templateNames() const;
    bool hasTemplate(const QString& name) const;
    // The template as it stands now (built-in or last loaded). Unknown names raise EReportError.
    report::ReportTemplate& Template(const QString& name);
    int tagOf(const QString& name) const;

    // Applies the override sources in order, each found replacing the previous: the USERPARAMS row
    // `Id`, REPORTS/fileName, the client folder's reports/fileName. A damaged source of our JSON
    // format raises and leaves the template as it was before that source. A source in the report
    // engine's XML format (the row's text, or a file with ".fr3" in place of ".json") is read; one
    // that cannot be read is passed over and the user is told why once per source, through the
    // notice.
    void LoadTemplate(int Id, report::ReportTemplate& report, const QString& fileName);
    // Where messages to the user go (the program's prompt); without one they only reach the log.
    void setNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }
    // What the scripts of templates in the XML format may use besides the report's own objects.
    void setTemplateScriptSetup(TemplateScriptSetup setup) { scriptSetup_ = std::move(setup); }
    // The bounds and the watching window of those scripts, asked at each print (the stored scripts'
    // runner gives its own).
    void setTemplateScriptBounds(std::function<TemplateScriptBounds()> bounds) {
        scriptBounds_ = std::move(bounds);
    }
    // The program's datasets by their own names ("frst", "grouprep"): a template's field of a
    // dataset its print does not answer for is read from the current row of the dataset the
    // report name stands for (ds_first = frst, ds_sec = scnd, ds_grouprep = grouprep, ...).
    void setDataSets(std::function<dataset::DataSet*(const QString& name)> dataSets) {
        dataSets_ = std::move(dataSets);
    }

    // What runs at the start of every preparation: the template's overrides, then its variant.
    // Returns the template to prepare.
    report::ReportTemplate offerBeginDoc(const QString& name);
    // A template with a script that fails (it does not compile, or a handler raises) is told and
    // the built-in template prints instead. What a template holds that does not print as drawn (a
    // barcode kind the program does not draw, a value its barcode refuses) is told once per
    // template and source.
    report::PreparedReport Prepare(const QString& name, report::ReportDataSource& data);

    // Appends source's pages to target; into an empty target through the page stream.
    void AppendPreparedPages(report::PreparedReport& target, const report::PreparedReport& source);
    report::PreparedReport& collector(Collector c) { return collectors_[size_t(c)]; }

    // Print log of the grouped offer; returns whether a row was written.
    void setAuditLog(AuditLogWriter writer) { audit_ = std::move(writer); }
    bool offer_gPrintReport(const GroupedOfferPrint& print);

    // Shared stores.
    enum WorkStreamIndex { ModelStream, WorkStream, CompressionStream, LoaderStream, PageStream };
    std::array<QByteArray, 5> ReportWorkStreams;
    struct PreparedPageSlot {
        QByteArray data;
        quint8 filled = 0;
    };
    std::array<PreparedPageSlot, 100> PreparedPageStreams;
    std::array<QStringList, 101> ScriptTable;

    // Keeps prepared pages in a slot for a later combined print (compressed); slot outside 0..99 raises.
    void StorePreparedPages(int slot, const report::PreparedReport& pages);
    // The pages of a filled slot; an empty report for an unfilled one.
    report::PreparedReport LoadPreparedPages(int slot) const;

    // Prepared pages as stored: the page model compressed with zlib.
    static QByteArray PackPreparedPages(const report::PreparedReport& pages);
    static report::PreparedReport UnpackPreparedPages(const QByteArray& bytes);
    static void SavePreparedFile(const report::PreparedReport& pages, const QString& fileName);
    static report::PreparedReport LoadPreparedFile(const QString& fileName);

private:
    // Reads the folder's overrides of one file stem, the XML format's file first; an XML file that
    // cannot be read is added to `unreadable` with the reason.
    std::vector<report::ReportTemplate>
    readFolderOverrides(const QString& folder, const QString& stem,
                        std::vector<std::pair<QString, QString>>& unreadable);
    std::optional<report::ReportTemplate>
    readXmlTemplate(const QByteArray& bytes, const QString& name, const QString& source,
                    std::vector<std::pair<QString, QString>>& unreadable);
    void tell(const QString& key, const QString& message);
    std::function<void(const QString&)> notice_;
    TemplateScriptSetup scriptSetup_;
    std::function<TemplateScriptBounds()> scriptBounds_;
    std::function<dataset::DataSet*(const QString& name)> dataSets_;
    std::set<QString> told_; // sources already reported

    UserParamsSource* userParams_;
    std::map<QString, report::ReportTemplate> templates_; // key: lower-case name
    std::map<QString, int> tags_;
    std::array<report::PreparedReport, 3> collectors_;
    AuditLogWriter audit_;
};

// Row events of the drawing template's picture bands: glazing unit `row` goes into picture I2,
// arc picture `row` into I4; rows beyond the arc pictures leave I4 as it is.
void drawing_u5First(HandlerDataSource& data, int row, const std::function<QImage(int unit)>& drawPanes);
void drawing_u6First(HandlerDataSource& data, int row, const std::vector<QImage>& ArcImageList);

// The firm's logo of a folder (see firmLogoFile). A missing file gives a null image; so does a
// file that cannot be read as a picture, which is only noted in the log: reports then print
// without the logo.
QImage loadFirmLogo(const QString& folder);

// A built-in template from the program's resources.
report::ReportTemplate builtInTemplate(const QString& name);

} // namespace reports
