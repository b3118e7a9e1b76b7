/*
 * Keeps the program's report templates, replaces them with what an installation supplies and turns
 * them into prepared pages. A print goes through Prepare, which has offerBeginDoc load the
 * overrides (the USERPARAMS row, the common reports folder, then the client's folder, the last
 * found winning) and then runs the template with or without its script. Problems in XML templates
 * and notes on the printing go through tell, while a broken JSON template throws. The rest stores
 * prepared pages compressed in slots or files, writes the audit entry of a grouped offer and
 * supplies the data sources that reports read from.
 */
#include "reports/reportcentre.h"
#include "platform/dataset/dataset.h"
#include "platform/report/fr3reader.h"
#include "platform/text/savefile.h"
#include "platform/text/text.h"
#include "reports/reportvariables.h"
#include "reports/scripttable.h"

#include "constructionfile/streamcompression.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "platform/settings/registry.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcReports, "ramoset.reports")

namespace reports {

namespace {

// Both templates_ and tags_ are keyed by this form, so "Panes" and "panes" reach the same
// template.
QString key(const QString& name) {
    return name.toLower();
}

QByteArray readResource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

// The tag is also the ID of the USERPARAMS row that may replace the template: offerBeginDoc passes
// it to LoadTemplate.
const std::vector<BuiltInTemplate>& builtInTemplates() {
    static const std::vector<BuiltInTemplate> list{
        {650, QStringLiteral("offer")},         {651, QStringLiteral("drawing")},
        {652, QStringLiteral("offer_g")},       {653, QStringLiteral("totnakl")},
        {654, QStringLiteral("Panes")},         {655, QStringLiteral("ProfReq")},
        {656, QStringLiteral("imagegroup")},    {657, QStringLiteral("constrlist")},
        {658, QStringLiteral("itemsheet")}, {659, QStringLiteral("calculation")},
        {660, QStringLiteral("custdocuments")}, {661, QStringLiteral("labels")},
        {662, QStringLiteral("constrlabels")},  {663, QStringLiteral("custdocuments1")},
    };
    return list;
}

// A missing resource gives an empty template rather than an error. The name is set last because
// fromJson replaces the whole object.
report::ReportTemplate builtInTemplate(const QString& name) {
    const QByteArray json = readResource(QStringLiteral(":/reports/templates/%1.json").arg(name));
    report::ReportTemplate t;
    if (!json.isEmpty())
        t = report::ReportTemplate::fromJson(json);
    t.name = name;
    return t;
}

// Gives the stored template bytes of a row, or nullopt when the column, the row or its value is
// missing; LoadTemplate then goes on to the files.
std::optional<QByteArray> UserParamsTable::userParam(int id) {
    fb::Transaction& tr = srv_.transaction(data::DbGlobal);
    // The answer is kept after the first call, so the system table is asked once per object.
    // Without this check the select below would fail on a database that lacks the column.
    if (!hasZres_)
        hasZres_ =
            fb::selectValue(tr, "select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'USERPARAMS' "
                                "and RDB$FIELD_NAME = 'ZRES'")
                .has_value();
    if (!*hasZres_)
        return std::nullopt;
    const std::optional<QVariant> v = fb::selectValue(tr, "select ZRES from USERPARAMS where ID = ?", {id});
    if (!v || v->isNull())
        return std::nullopt;
    // A text value arrives as a string; UTF-8 makes it the same kind of bytes a binary value
    // gives.
    if (v->typeId() == QMetaType::QString)
        return v->toString().toUtf8();
    return v->toByteArray();
}

// The client number is padded to three digits: 7 gives "007/reports" below the clients folder.
// Without a clients folder the result is empty, which readFolderOverrides takes as nothing to
// read.
QString ReportFolders::clientReportsFolder() const {
    if (clientsFolder.isEmpty())
        return {};
    return QDir(clientsFolder)
        .filePath(QStringLiteral("%1/reports").arg(clientNumber, 3, 10, QLatin1Char('0')));
}

QString ReportFolders::clientsFolderFromRegistry(const settings::Registry& registry) {
    return registry.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("ClientsFolder"))
        .value_or(QString());
}

// The writer holds a reference to srv, so srv must outlive it.
AuditLogWriter auditLogThrough(data::TRMSRV& srv) {
    return [&srv](int offerId, int constructionId, const QString& name, int kind) {
        srv.LogOfferChange(offerId, constructionId, kind, {}, {}, {}, {}, name, 0.0);
    };
}

// Dataset names are compared in lower case; one that was never moved counts as standing on row 0.
int HandlerDataSource::currentRow(const QString& dataset) const {
    const auto it = rows_.find(dataset.toLower());
    return it == rows_.end() ? 0 : it->second;
}

int HandlerDataSource::rowCount(const QString& dataset) {
    const auto it = rowCounts_.find(dataset.toLower());
    return it == rowCounts_.end() ? 0 : it->second;
}

// The row is stored before the handler runs, so a handler that asks currentRow gets the new row.
void HandlerDataSource::moveTo(const QString& dataset, int row) {
    rows_[dataset.toLower()] = row;
    if (onRow)
        onRow(dataset, row);
}

// Like moveTo, but it calls onReturn, so a handler can tell a step back to an earlier row from a
// fresh one.
void HandlerDataSource::returnTo(const QString& dataset, int row) {
    rows_[dataset.toLower()] = row;
    if (onReturn)
        onReturn(dataset, row);
}

// An unknown name gives a null image, which WithFirmLogo takes as leave to put the firm's logo in
// for "LOGO".
QImage HandlerDataSource::picture(const QString& name) {
    const auto it = pictures_.find(name.toUpper());
    return it == pictures_.end() ? QImage() : it->second;
}

// The row number serves as the unit number for the drawing function. Without that function the
// picture set before stays.
void drawing_u5First(HandlerDataSource& data, int row, const std::function<QImage(int unit)>& drawPanes) {
    if (drawPanes)
        data.setPicture(QStringLiteral("I2"), drawPanes(row));
}

// A row outside the list leaves the picture as it was.
void drawing_u6First(HandlerDataSource& data, int row, const std::vector<QImage>& ArcImageList) {
    if (row >= 0 && row < int(ArcImageList.size()))
        data.setPicture(QStringLiteral("I4"), ArcImageList[size_t(row)]);
}

// Every built-in template is read up front, so later lookups need no resource access. Overrides
// are not read here but at each print, in offerBeginDoc.
TReportsF::TReportsF(ReportFolders f, UserParamsSource* userParams)
    : folders(std::move(f)), userParams_(userParams) {
    for (const BuiltInTemplate& b : builtInTemplates()) {
        templates_[key(b.name)] = builtInTemplate(b.name);
        tags_[key(b.name)] = b.tag;
    }
    // These print only what an installation supplies.
    templates_[key(QStringLiteral("custdocuments"))].clear();
    templates_[key(QStringLiteral("custdocuments1"))].clear();
}

QStringList TReportsF::templateNames() const {
    QStringList names;
    for (const BuiltInTemplate& b : builtInTemplates())
        names << b.name;
    return names;
}

bool TReportsF::hasTemplate(const QString& name) const {
    return templates_.count(key(name)) > 0;
}

// Returns the stored template itself, not a copy: a change made through the reference stays for
// later prints.
report::ReportTemplate& TReportsF::Template(const QString& name) {
    const auto it = templates_.find(key(name));
    if (it == templates_.end())
        throw report::EReportError(QStringLiteral("Нет шаблона отчета \"%1\"").arg(name));
    return it->second;
}

// 0 means no tag, and offerBeginDoc then loads no overrides.
int TReportsF::tagOf(const QString& name) const {
    const auto it = tags_.find(key(name));
    return it == tags_.end() ? 0 : it->second;
}

namespace {

// Override files were named on systems that ignore case: "PANES.json" must still replace Panes.
QString findIgnoringCase(const QString& folder, const QString& name) {
    // The exact name is tried first, so where "Panes.json" and "PANES.json" lie side by side the
    // exact match wins. Only then is the folder listed.
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    if (!dir.exists())
        return {};
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

} // namespace

bool isOtherFormatTemplate(const QByteArray& bytes) {
    return report::isFr3Template(bytes);
}

QStringList overrideFileStems(const QString& stem) {
    // The installations keep the item sheet's template under the name of its export script (622).
    constexpr int kItemSheetScript = 622;
    // Both names are looked up, the script's one second, so a template under that name wins over
    // one called itemsheet in the same folder.
    if (stem.compare(QStringLiteral("itemsheet"), Qt::CaseInsensitive) == 0)
        if (const BuiltInScript* script = ScriptTable::builtIn(kItemSheetScript))
            return {stem, QFileInfo(QString::fromLatin1(script->fileName)).completeBaseName()};
    return {stem};
}

// A template that cannot be read is not an error here: its source and reason go to unreadable, and
// LoadTemplate reports them once it knows what prints instead. A template that is only
// approximated is still used, with a message.
std::optional<report::ReportTemplate>
TReportsF::readXmlTemplate(const QByteArray& bytes, const QString& name, const QString& source,
                           std::vector<std::pair<QString, QString>>& unreadable) {
    try {
        report::Fr3Reading r = report::readFr3Template(bytes, name);
        if (!r.approximations.isEmpty())
            tell(QStringLiteral("approximations\n%1\n%2\n%3").arg(name, source, r.approximations.join(u'\n')),
                 QStringLiteral("Шаблон отчета «%1» (%2) печатается не совсем так, как нарисован: %3.")
                     .arg(name, source, r.approximations.join(QStringLiteral("; "))));
        r.report.source = source;
        return std::move(r.report);
    } catch (const report::EReportError& e) {
        unreadable.emplace_back(source, e.message());
        return std::nullopt;
    }
}

// Returns what a folder holds for one stem, the XML file before the JSON one. As LoadTemplate
// takes them in turn, the JSON file wins when both can be read.
std::vector<report::ReportTemplate>
TReportsF::readFolderOverrides(const QString& folder, const QString& stem,
                               std::vector<std::pair<QString, QString>>& unreadable) {
    std::vector<report::ReportTemplate> found;
    if (folder.isEmpty())
        return found;
    const QString xml = findIgnoringCase(folder, stem + kOtherFormatSuffix);
    const QString json = findIgnoringCase(folder, stem + kTemplateSuffix);
    for (const QString& file : {xml, json}) {
        if (file.isEmpty())
            continue;
        const QString source = QStringLiteral("файл %1").arg(QDir::toNativeSeparators(file));
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            // A file that exists but cannot be opened is noted like an unreadable template, and
            // the search goes on.
            unreadable.emplace_back(source, f.errorString());
            continue;
        }
        const QByteArray bytes = f.readAll();
        // A file of the XML format renamed to ".json" is read as what it holds.
        if (file == xml || isOtherFormatTemplate(bytes)) {
            if (auto t = readXmlTemplate(bytes, stem, source, unreadable))
                found.push_back(std::move(*t));
            continue;
        }
        try {
            found.push_back(report::ReportTemplate::fromJson(bytes));
        } catch (const report::EReportError& e) {
            // Broken JSON ends the print with an error that names the file; it does not fall back
            // to another source as unreadable XML does.
            throw report::EReportError(QStringLiteral("%1\n%2").arg(file, e.message()));
        }
    }
    return found;
}

void TReportsF::tell(const QString& key, const QString& message) {
    // The log gets the message every time, the user only once per key. The key therefore holds the
    // source and the reason, so that a different problem with the same template is shown again.
    qCWarning(lcReports).noquote() << message;
    if (!told_.insert(key).second)
        return;
    if (notice_)
        notice_(message);
}

// Replaces report with the last override found, or leaves it alone when there is none. The stored
// row comes first, then the reports folder, then the client's folder, so a client's file beats
// everything else. Whatever name an override carries, the report keeps its own, since the lookups
// by name and the messages depend on it.
void TReportsF::LoadTemplate(int Id, report::ReportTemplate& report, const QString& fileName) {
    const QString name = report.name;
    bool replaced = false; // by a source of this call
    std::vector<std::pair<QString, QString>> unreadable;
    if (userParams_) {
        if (const std::optional<QByteArray> blob = userParams_->userParam(Id)) {
            const QString source = QStringLiteral("запись USERPARAMS %1").arg(Id);
            std::optional<report::ReportTemplate> xml;
            // XML may be stored as it is, so the format is checked before unpacking; a packed row
            // is checked again once its content is known.
            if (isOtherFormatTemplate(*blob)) {
                xml = readXmlTemplate(*blob, name, source, unreadable); // stored without compression
            } else {
                QByteArray content;
                try {
                    catalogue::DecompressStream(*blob, content);
                } catch (const catalogue::ECompressionError& e) {
                    // A row that cannot be unpacked stops the print, even if a file further on
                    // could have replaced it.
                    throw report::EReportError(QStringLiteral("Шаблон отчета %1 в базе данных поврежден: %2")
                                                   .arg(Id)
                                                   .arg(e.message()));
                }
                if (isOtherFormatTemplate(content)) {
                    xml = readXmlTemplate(content, name, source, unreadable);
                } else {
                    report = report::ReportTemplate::fromJson(content);
                    report.name = name;
                    replaced = true;
                    qCDebug(lcReports) << "template" << name << "from stored row" << Id;
                }
            }
            if (xml) {
                report = std::move(*xml);
                report.name = name;
                replaced = true;
            }
        }
    }
    // The suffix is cut off because readFolderOverrides adds the one of each format itself.
    const QString stem = fileName.endsWith(kTemplateSuffix, Qt::CaseInsensitive)
                             ? fileName.chopped(kTemplateSuffix.size())
                             : fileName;
    for (const QString& folder : {folders.reportsFolder, folders.clientReportsFolder()})
        for (const QString& s : overrideFileStems(stem))
            for (report::ReportTemplate& t : readFolderOverrides(folder, s, unreadable)) {
                report = std::move(t);
                report.name = name;
                replaced = true;
            }
    // Reported only now, as the message says whether another source of this call has taken the
    // place of the unreadable one.
    for (const auto& [source, reason] : unreadable) {
        QString why = reason;
        // The reason may already open with the words the message below starts with, under the
        // report's name or the file's stem. They are removed so they don't appear twice, and the
        // closing full stops go because the sentence continues.
        why.remove(QStringLiteral("Шаблон отчета «%1» не читается: ").arg(name));
        why.remove(QStringLiteral("Шаблон отчета «%1» не читается: ").arg(stem));
        while (why.endsWith(u'.'))
            why.chop(1);
        tell(source + u'\n' + reason,
             QStringLiteral("Шаблон отчета «%1» (%2) не читается: %3; %4.")
                 .arg(name, source, why,
                      replaced ? QStringLiteral("печатается шаблон из другого источника")
                               : QStringLiteral("печатается встроенный шаблон")));
    }
}

// Loads the overrides afresh for each print and returns a copy to print from. The base overrides
// go into the stored template, the variants into the copy only.
report::ReportTemplate TReportsF::offerBeginDoc(const QString& name) {
    report::ReportTemplate& stored = Template(name);
    const int tag = tagOf(name);
    if (tag > 0)
        LoadTemplate(tag, stored, stored.name + kTemplateSuffix);
    // A variant is loaded for this print only: the next print without it must get the base again.
    report::ReportTemplate prepared = stored;
    if (key(name) == u"offer_g" && OfferGroupVariant == 1)
        LoadTemplate(kOfferGroupVariantId, prepared, stored.name + QStringLiteral("1") + kTemplateSuffix);
    // Variant 2 reads the row kDrawingVariantBaseId + 2 and the files with the stem "drawing2".
    // Without either of them the base template prints.
    if (key(name) == u"drawing" && DrawingVariant > 0)
        LoadTemplate(kDrawingVariantBaseId + DrawingVariant, prepared,
                     QStringLiteral("drawing%1").arg(DrawingVariant) + kTemplateSuffix);
    return prepared;
}

namespace {

// The report names of the program's datasets that templates bind.
QString programDataSetName(const QString& reportName) {
    // The keys must be lower case, as the lookup lowers the name. An unknown name gives an empty
    // string, which hasDataSet and fieldValue take as not being the program's dataset.
    static const std::map<QString, QString> names{
        {QStringLiteral("ds_first"), QStringLiteral("frst")},
        {QStringLiteral("ds_sec"), QStringLiteral("scnd")},
        {QStringLiteral("ds_grouprep"), QStringLiteral("grouprep")},
        {QStringLiteral("ds_grouprep_r"), QStringLiteral("grouprep")},
        {QStringLiteral("ds_constructions"), QStringLiteral("constructions")},
        {QStringLiteral("ds_offers"), QStringLiteral("offers")},
        {QStringLiteral("ds_profsys"), QStringLiteral("profsys")},
        {QStringLiteral("ds_furnsys"), QStringLiteral("furn")},
    };
    const auto it = names.find(reportName.toLower());
    return it == names.end() ? QString() : it->second;
}

// "[Total * DSVALKURS]": a money value of the base currency in the currency the rate converts to
// (rounded to hundredths, with the value's own decimal separator), as the program's own templates
// print the offer's money; a value that is not a number prints as it stands. nullopt for any
// other name.
std::optional<QString> convertedMoney(const QString& expression, report::ReportDataSource& data) {
    // Names may hold letters of any alphabet and "#". Just one product of two names matches: "a *
    // b * c" gives nullopt.
    static const QRegularExpression product(QStringLiteral(R"(^\s*([\w#]+)\s*\*\s*([\w#]+)\s*$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = product.match(expression);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<QString> money = data.value(m.captured(1));
    // An unknown first name prints as nothing. Returning nullopt here would instead say that the
    // expression is no conversion at all.
    if (!money)
        return QString();
    const std::optional<double> factor =
        text::parseNumber(data.value(m.captured(2)).value_or(QString()).trimmed());
    return factor ? moneyInOfferCurrency(*money, *factor) : *money;
}

// The caller's data, with the firm's logo where they give no picture of that name, the program's
// datasets for fields the caller does not answer, and the money conversions of the program's own
// templates.
class WithFirmLogo : public report::ReportDataSource {
public:
    // Keeps references to all three arguments, so they must outlive the object. In Prepare they
    // do: the object lives for that one call.
    WithFirmLogo(report::ReportDataSource& data, const QImage& logo,
                 const std::function<dataset::DataSet*(const QString&)>& dataSets)
        : data_(data), logo_(logo), dataSets_(dataSets) {}
    std::optional<QString> value(const QString& name) override {
        if (std::optional<QString> v = data_.value(name))
            return v;
        // The two names of the product are asked of the caller's data, not of this object, so a
        // conversion cannot lead into another one.
        return convertedMoney(name, data_);
    }
    // ds_logo is accepted although it has no fields here, so that a band bound to it is not
    // reported as having an unknown dataset.
    bool hasDataSet(const QString& dataset) override {
        return data_.hasDataSet(dataset) || !programDataSetName(dataset).isEmpty() ||
               dataset.compare(QStringLiteral("ds_logo"), Qt::CaseInsensitive) == 0;
    }
    // The caller's answer comes first. Otherwise the field is read from the program's dataset at
    // the record it stands on; a closed dataset or an unknown field gives nullopt.
    std::optional<QVariant> fieldValue(const QString& dataset, const QString& field) override {
        if (std::optional<QVariant> v = data_.fieldValue(dataset, field))
            return v;
        const QString own = programDataSetName(dataset);
        dataset::DataSet* ds = dataSets_ && !own.isEmpty() ? dataSets_(own) : nullptr;
        if (!ds || !ds->active())
            return std::nullopt;
        const dataset::Field* f = ds->findField(field);
        return f ? std::optional<QVariant>(f->value()) : std::nullopt;
    }
    void startReport(report::ReportRun& run) override { data_.startReport(run); }
    int rowCount(const QString& dataset) override { return data_.rowCount(dataset); }
    // Moves go to the caller alone. The program's datasets are not moved from here, so a caller
    // that prints their rows has to move them itself.
    void moveTo(const QString& dataset, int row) override { data_.moveTo(dataset, row); }
    void returnTo(const QString& dataset, int row) override { data_.returnTo(dataset, row); }
    QImage picture(const QString& name) override {
        QImage p = data_.picture(name);
        if (p.isNull() && name.compare(QStringLiteral("LOGO"), Qt::CaseInsensitive) == 0)
            return logo_;
        return p;
    }
    bool stopRequested() override { return data_.stopRequested(); }

private:
    report::ReportDataSource& data_;
    const QImage& logo_;
    const std::function<dataset::DataSet*(const QString&)>& dataSets_;
};

} // namespace

// No logo file is a normal case and gives a null image without a word; a file that is no picture
// is logged as well.
QImage loadFirmLogo(const QString& folder) {
    const QString file = firmLogoFile(folder);
    if (file.isEmpty())
        return {};
    QImage logo(file);
    if (logo.isNull())
        qCWarning(lcReports) << "the firm logo" << file << "is not a picture; reports print without it";
    return logo;
}

namespace {

// The datasets each template reads by their report names, besides the program's own datasets.
bool isTemplateDataSet(const QString& templateName, const QString& dataset) {
    // Names on both sides are lower case, as the lookup lowers what it is given. A dataset missing
    // here is reported by unknownDataSets unless the data source knows it.
    static const std::map<QString, QStringList> sets{
        {QStringLiteral("offer"), {QStringLiteral("offer_u1")}},
        {QStringLiteral("drawing"),
         {QStringLiteral("drawing_u1"), QStringLiteral("drawing_u3"), QStringLiteral("drawing_u4"),
          QStringLiteral("drawing_u5"), QStringLiteral("drawing_u6")}},
        {QStringLiteral("offer_g"), {QStringLiteral("offer_g_u1"), QStringLiteral("offer_g_u2")}},
        {QStringLiteral("totnakl"),
         {QStringLiteral("totnakl_u1"), QStringLiteral("totnakl_u2"), QStringLiteral("totnakl_u3"),
          QStringLiteral("totnakl_u4"), QStringLiteral("totnakl_u5")}},
        {QStringLiteral("panes"), {QStringLiteral("panes_u1"), QStringLiteral("panes_u2")}},
        {QStringLiteral("profreq"), {QStringLiteral("profreq_u1"), QStringLiteral("profreq_u2")}},
        {QStringLiteral("imagegroup"), {QStringLiteral("imagegroup_u1")}},
        {QStringLiteral("constrlist"), {QStringLiteral("offer_g_u1"), QStringLiteral("offer_g_u2")}},
        {QStringLiteral("itemsheet"), {QStringLiteral("offer_g_u1"), QStringLiteral("offer_g_u2")}},
        {QStringLiteral("calculation"), {QStringLiteral("calculation_u1")}},
        {QStringLiteral("constrlabels"), {QStringLiteral("offer_g_u1"), QStringLiteral("offer_g_u2")}},
        // The order's documents print with the grouped offer's values.
        {QStringLiteral("custdocuments"), {QStringLiteral("offer_g_u1"), QStringLiteral("offer_g_u2")}},
        {QStringLiteral("custdocuments1"), {QStringLiteral("offer_g_u1"), QStringLiteral("offer_g_u2")}},
    };
    const auto it = sets.find(templateName.toLower());
    return it != sets.end() && it->second.contains(dataset.toLower());
}

// Data bands whose dataset the print does not have, as "band «dataset»".
void unknownDataSets(const std::vector<report::Band>& bands, const QString& templateName,
                     report::ReportDataSource& data, QStringList& out) {
    // Goes down through nested bands, headers, footers and groups, so a band at any depth is
    // found. A data band that names no dataset is left out.
    for (const report::Band& b : bands) {
        if (b.type == report::BandType::Data && !b.dataset.trimmed().isEmpty() &&
            !isTemplateDataSet(templateName, b.dataset) && !data.hasDataSet(b.dataset))
            out << QStringLiteral("%1 «%2»").arg(b.name, b.dataset);
        for (const auto* list : {&b.bands, &b.headers, &b.footers, &b.groups})
            unknownDataSets(*list, templateName, data, out);
    }
}

} // namespace

// Loads the template, runs it against the caller's data and tells the user what differs from the
// drawing. When the scripted run throws EReportError, the built-in template prints instead; errors
// from loading the overrides, or from a template without a script, reach the caller.
report::PreparedReport TReportsF::Prepare(const QString& name, report::ReportDataSource& data) {
    const report::ReportTemplate t = offerBeginDoc(name);
    WithFirmLogo withLogo(data, firmLogo, dataSets_);
    const QString source = t.source.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(t.source);
    QStringList notes;
    // Called after the preparation, which fills notes. With 10 notes the message shows the first 8
    // and says that 2 more are in the log.
    const auto tellNotes = [&] {
        if (notes.isEmpty())
            return;
        // The message keeps to what a screen shows; the log has every note.
        constexpr qsizetype kNotesShown = 8;
        QStringList shown = notes.mid(0, kNotesShown);
        if (notes.size() > kNotesShown) {
            qCWarning(lcReports).noquote() << name << t.source << notes.join(u'\n');
            shown << QStringLiteral("и еще замечаний: %1 (все они в журнале программы)")
                         .arg(notes.size() - kNotesShown);
        }
        tell(QStringLiteral("notes\n%1\n%2\n%3").arg(name, t.source, notes.join(u'\n')),
             QStringLiteral("Шаблон отчета «%1»%2 печатается не совсем так, как нарисован: %3.")
                 .arg(name, source, shown.join(QStringLiteral("; "))));
    };
    if (!t.script.used) {
        report::PreparedReport prepared = report::prepareReport(t, withLogo, &notes);
        tellNotes();
        return prepared;
    }
    QStringList unknown;
    // Only scripted templates get this check. It merely warns: the rest of the report still
    // prints.
    unknownDataSets(t.bands, name, withLogo, unknown);
    if (!unknown.isEmpty()) {
        tell(t.source + QStringLiteral("\nнаборы данных\n") + unknown.join(u'\n'),
             QStringLiteral("Шаблон отчета «%1»%2: у этого отчета нет набора данных, который называет бэнд "
                            "%3; строки этого бэнда не печатаются.")
                 .arg(name, source, unknown.join(QStringLiteral(", "))));
    }
    try {
        // The bounds are asked for at each print, so a change applies to the next one; without a
        // provider the defaults hold.
        report::PreparedReport prepared = prepareWithScript(
            t, withLogo, scriptSetup_, scriptBounds_ ? scriptBounds_() : TemplateScriptBounds{}, &notes);
        tellNotes();
        return prepared;
    } catch (const report::EReportError& e) {
        QString why = e.message();
        while (why.endsWith(u'.'))
            why.chop(1);
        tell(t.source + u'\n' + e.message(),
             QStringLiteral("%1%2; печатается встроенный шаблон.").arg(why, source));
    }
    // Read again from the resource, because the stored copy may by now hold the very override that
    // failed. The two customer document reports have no built-in form to print, so they come out
    // blank, as in the constructor.
    report::ReportTemplate builtIn = builtInTemplate(name);
    if (key(name) == u"custdocuments" || key(name) == u"custdocuments1")
        builtIn.clear();
    return report::prepareReport(builtIn, withLogo);
}

// Pages for an empty target go through their saved form, which stays behind in the work stream,
// and the target is built from it. Later pages are appended directly and leave the stream as it
// was.
void TReportsF::AppendPreparedPages(report::PreparedReport& target, const report::PreparedReport& source) {
    if (target.isEmpty()) {
        QByteArray& page = ReportWorkStreams[PageStream];
        page = source.save();
        target = report::PreparedReport::load(page);
        return;
    }
    target.append(source);
}

// Returns whether an audit entry was written; a buffered print or a missing writer leaves none.
bool TReportsF::offer_gPrintReport(const GroupedOfferPrint& print) {
    if (BufferPrintMode || !audit_)
        return false;
    // The count goes where a writer from auditLogThrough takes the construction id. The text reads
    // like "15 Client :PC1" for number 15, client "Client" and computer "PC1".
    audit_(print.offerId, print.groupedCount,
           print.noNakl + u' ' + print.clientName + QStringLiteral(" :") + print.computerName, 3);
    return true;
}

// The packed form is the same for slots and files, and UnpackPreparedPages reverses it.
QByteArray TReportsF::PackPreparedPages(const report::PreparedReport& pages) {
    QByteArray packed;
    catalogue::CompressStream(pages.save(), packed, 3);
    return packed;
}

// A compression error becomes EReportError, the type that LoadPreparedFile catches to add the file
// name.
report::PreparedReport TReportsF::UnpackPreparedPages(const QByteArray& bytes) {
    QByteArray raw;
    try {
        catalogue::DecompressStream(bytes, raw);
    } catch (const catalogue::ECompressionError&) {
        throw report::EReportError(QStringLiteral("Подготовленный отчет поврежден"));
    }
    return report::PreparedReport::load(raw);
}

void TReportsF::StorePreparedPages(int slot, const report::PreparedReport& pages) {
    if (slot < 0 || slot >= int(PreparedPageStreams.size()))
        throw report::EReportError(QStringLiteral("Номер хранилища страниц %1 вне диапазона").arg(slot));
    // Packing comes before the assignments, so if it throws, the slot keeps its former pages and
    // mark.
    PreparedPageStreams[size_t(slot)].data = PackPreparedPages(pages);
    PreparedPageStreams[size_t(slot)].filled = 1;
}

// A slot that was never filled gives an empty report, while a number outside the range is an
// error.
report::PreparedReport TReportsF::LoadPreparedPages(int slot) const {
    if (slot < 0 || slot >= int(PreparedPageStreams.size()))
        throw report::EReportError(QStringLiteral("Номер хранилища страниц %1 вне диапазона").arg(slot));
    const PreparedPageSlot& s = PreparedPageStreams[size_t(slot)];
    if (!s.filled)
        return {};
    return UnpackPreparedPages(s.data);
}

void TReportsF::SavePreparedFile(const report::PreparedReport& pages, const QString& fileName) {
    // saveWholeFile returns a reason only on failure; no value means the file was written.
    if (const auto reason = text::saveWholeFile(fileName, PackPreparedPages(pages)))
        throw report::EReportError(QStringLiteral("Не удается записать файл %1: %2").arg(fileName, *reason));
}

report::PreparedReport TReportsF::LoadPreparedFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw report::EReportError(
            QStringLiteral("Не удается прочитать файл %1: %2").arg(fileName, f.errorString()));
    // Damaged content is reported with the file's name on the first line, since
    // UnpackPreparedPages knows only the bytes.
    try {
        return UnpackPreparedPages(f.readAll());
    } catch (const report::EReportError& e) {
        throw report::EReportError(QStringLiteral("%1\n%2").arg(fileName, e.message()));
    }
}

} // namespace reports
