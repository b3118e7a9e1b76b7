#include "reports/reportdesigner.h"
#include "platform/text/savefile.h"

#include "reports/reportcentre.h"
#include "reports/reportvariables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace reports {

namespace {
constexpr double kMinSize = 1.0;

QString bandTypeText(report::BandType t) {
    switch (t) {
    case report::BandType::ReportTitle:
        return QStringLiteral("Заголовок отчета");
    case report::BandType::PageHeader:
        return QStringLiteral("Заголовок страницы");
    case report::BandType::Data:
        return QStringLiteral("Данные");
    case report::BandType::Child:
        return QStringLiteral("Дочерний");
    case report::BandType::PageFooter:
        return QStringLiteral("Подвал страницы");
    case report::BandType::ReportSummary:
        return QStringLiteral("Итог отчета");
    case report::BandType::ColumnHeader:
        return QStringLiteral("Заголовок колонки");
    case report::BandType::ColumnFooter:
        return QStringLiteral("Подвал колонки");
    case report::BandType::DataHeader:
        return QStringLiteral("Заголовок данных");
    case report::BandType::DataFooter:
        return QStringLiteral("Подвал данных");
    case report::BandType::GroupHeader:
        return QStringLiteral("Заголовок группы");
    case report::BandType::GroupFooter:
        return QStringLiteral("Подвал группы");
    case report::BandType::Overlay:
        return QStringLiteral("Подложка");
    }
    return {};
}

void collect(std::vector<report::Band>& bands, int depth, std::vector<report::Band*>& out, std::vector<int>& depths) {
    for (report::Band& b : bands) {
        out.push_back(&b);
        depths.push_back(depth);
        collect(b.bands, depth + 1, out, depths);
    }
}
} // namespace

ReportDesigner::ReportDesigner(TReportsF* centre) : centre_(centre) {
    template_.name = QStringLiteral("TREP2");
}

QStringList ReportDesigner::templateNames() const {
    return centre_ ? centre_->templateNames() : QStringList{};
}

void ReportDesigner::open(const QString& name) {
    if (!centre_)
        throw report::EReportError(QStringLiteral("Нет шаблонов отчетов"));
    report::ReportTemplate t = centre_->offerBeginDoc(name);
    t.name = centre_->Template(name).name;
    template_ = std::move(t);
    band_ = item_ = -1;
    modified_ = false;
    reindex();
}

QString ReportDesigner::save() {
    if (!centre_)
        throw report::EReportError(QStringLiteral("Нет папки шаблонов отчетов"));
    const QString folder = centre_->folders.reportsFolder;
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw report::EReportError(QStringLiteral("Не удается создать папку шаблонов %1").arg(folder));
    const QString fileName = QDir(folder).filePath(template_.name + kTemplateSuffix);
    saveFile(fileName);
    if (centre_->hasTemplate(template_.name))
        centre_->Template(template_.name) = template_;
    modified_ = false;
    return fileName;
}

void ReportDesigner::openFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw report::EReportError(
            QStringLiteral("Не удается прочитать файл %1: %2").arg(fileName, f.errorString()));
    report::ReportTemplate t;
    try {
        t = report::ReportTemplate::fromJson(f.readAll());
    } catch (const report::EReportError& e) {
        throw report::EReportError(QStringLiteral("%1\n%2").arg(fileName, e.message()));
    }
    if (t.name.isEmpty())
        t.name = QFileInfo(fileName).completeBaseName();
    template_ = std::move(t);
    band_ = item_ = -1;
    modified_ = false;
    reindex();
}

void ReportDesigner::saveFile(const QString& fileName) const {
    // Written whole or not at all: a failed save keeps the previous template file.
    if (const auto reason = text::saveWholeFile(fileName, template_.toJson()))
        throw report::EReportError(QStringLiteral("Не удается записать файл %1: %2").arg(fileName, *reason));
}

void ReportDesigner::reindex() {
    bands_.clear();
    depth_.clear();
    collect(template_.bands, 0, bands_, depth_);
    if (band_ >= bandCount())
        band_ = item_ = -1;
    if (band_ >= 0 && item_ >= int(bands_[size_t(band_)]->objects.size()))
        item_ = -1;
}

QStringList ReportDesigner::bandCaptions() const {
    QStringList out;
    for (size_t i = 0; i < bands_.size(); ++i) {
        const report::Band& b = *bands_[i];
        QString caption = QString(depth_[i] * 2, u' ') + bandTypeText(b.type);
        if (!b.name.isEmpty())
            caption += QStringLiteral(": ") + b.name;
        if (!b.dataset.isEmpty())
            caption += QStringLiteral(" (%1)").arg(b.dataset);
        out << caption;
    }
    return out;
}

report::Band& ReportDesigner::band(int index) {
    return *bands_.at(size_t(index));
}

double ReportDesigner::bandTop(int index) const {
    double top = 0;
    for (int i = 0; i < index && i < bandCount(); ++i)
        top += bands_[size_t(i)]->height;
    return top;
}

double ReportDesigner::canvasHeight() const {
    return bandTop(bandCount());
}

void ReportDesigner::addBand(report::BandType type, const QString& name, double height) {
    report::Band b;
    b.type = type;
    b.name = name;
    b.height = std::max(height, kMinSize);
    template_.bands.push_back(std::move(b));
    reindex();
    select(bandCount() - 1);
    changed();
}

const std::vector<std::pair<report::BandType, QString>>& ReportDesigner::bandKinds() {
    static const std::vector<std::pair<report::BandType, QString>> kinds{
        {report::BandType::ReportTitle, QStringLiteral("Заголовок отчета")},
        {report::BandType::PageHeader, QStringLiteral("Заголовок страницы")},
        {report::BandType::Data, QStringLiteral("Данные")},
        {report::BandType::Child, QStringLiteral("Дочерний")},
        {report::BandType::PageFooter, QStringLiteral("Подвал страницы")},
        {report::BandType::ReportSummary, QStringLiteral("Итог отчета")},
    };
    return kinds;
}

void ReportDesigner::insertBand(report::BandType type, double height, const QString& dataset) {
    report::Band b;
    b.type = type;
    for (const auto& [kind, caption] : bandKinds())
        if (kind == type)
            b.name = caption;
    b.height = std::max(height, kMinSize);
    if (type == report::BandType::Data)
        b.dataset = dataset;
    // After the top-level band that holds the current one.
    std::size_t at = template_.bands.size();
    if (band_ >= 0 && band_ < bandCount()) {
        const report::Band* current = bands_[std::size_t(band_)];
        for (std::size_t i = 0; i < template_.bands.size(); ++i) {
            bool holds = &template_.bands[i] == current;
            for (const report::Band& nested : template_.bands[i].bands)
                holds = holds || &nested == current;
            if (holds)
                at = i + 1;
        }
    }
    template_.bands.insert(template_.bands.begin() + std::ptrdiff_t(at), std::move(b));
    reindex();
    for (int i = 0; i < bandCount(); ++i)
        if (bands_[std::size_t(i)] == &template_.bands[at])
            select(i);
    changed();
}

void ReportDesigner::setBandDataset(int index, const QString& dataset) {
    if (index < 0 || index >= bandCount() || bands_[std::size_t(index)]->type != report::BandType::Data)
        return;
    bands_[std::size_t(index)]->dataset = dataset.trimmed();
    changed();
}

void ReportDesigner::removeBand(int index) {
    if (index < 0 || index >= bandCount())
        return;
    const report::Band* target = bands_[size_t(index)];
    // The band is either a top-level one or nested in another band's list.
    const auto eraseFrom = [target](std::vector<report::Band>& list) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (&*it == target) {
                list.erase(it);
                return true;
            }
        return false;
    };
    if (!eraseFrom(template_.bands))
        for (report::Band* b : bands_)
            if (eraseFrom(b->bands))
                break;
    band_ = item_ = -1;
    reindex();
    changed();
}

void ReportDesigner::setBandHeight(int index, double height) {
    if (index < 0 || index >= bandCount())
        return;
    band(index).height = std::max(height, kMinSize);
    changed();
}

void ReportDesigner::select(int band, int item) {
    if (band < 0 || band >= bandCount()) {
        band_ = item_ = -1;
        return;
    }
    band_ = band;
    item_ = item >= 0 && item < int(bands_[size_t(band)]->objects.size()) ? item : -1;
}

QRectF ReportDesigner::itemRect(const report::ReportObject& item) {
    if (const auto* t = std::get_if<report::TextObject>(&item))
        return {t->x, t->y, t->w, t->h};
    if (const auto* p = std::get_if<report::PictureObject>(&item))
        return {p->x, p->y, p->w, p->h};
    const auto& l = std::get<report::LineObject>(item);
    return QRectF(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2)).normalized();
}

QRectF ReportDesigner::canvasRect(int band, int item) const {
    const report::Band& b = *bands_.at(size_t(band));
    return itemRect(b.objects.at(size_t(item))).translated(0, bandTop(band));
}

bool ReportDesigner::selectAt(QPointF p) {
    for (int b = 0; b < bandCount(); ++b) {
        const double top = bandTop(b);
        if (p.y() < top || p.y() >= top + bands_[size_t(b)]->height)
            continue;
        const auto& objects = bands_[size_t(b)]->objects;
        // Painted last is on top; lines get a grip of a millimetre either side.
        for (int i = int(objects.size()) - 1; i >= 0; --i)
            if (canvasRect(b, i).adjusted(-1, -1, 1, 1).contains(p)) {
                select(b, i);
                return true;
            }
        select(b);
        return false;
    }
    select(-1);
    return false;
}

report::ReportObject* ReportDesigner::selected() {
    if (band_ < 0 || item_ < 0)
        return nullptr;
    return &bands_[size_t(band_)]->objects[size_t(item_)];
}

const report::ReportObject* ReportDesigner::selected() const {
    return const_cast<ReportDesigner*>(this)->selected();
}

void ReportDesigner::addText(const QString& text) {
    if (bandCount() == 0)
        addBand(report::BandType::ReportTitle, QStringLiteral("Band1"), 20);
    if (band_ < 0)
        band_ = 0;
    report::TextObject t;
    t.x = 0;
    t.y = 0;
    t.w = 60;
    t.h = std::min(6.0, band(band_).height);
    t.text = text;
    band(band_).objects.push_back(t);
    item_ = int(band(band_).objects.size()) - 1;
    changed();
}

void ReportDesigner::addPicture(const QString& source) {
    if (bandCount() == 0)
        addBand(report::BandType::ReportTitle, QStringLiteral("Band1"), 40);
    if (band_ < 0)
        band_ = 0;
    report::PictureObject p;
    p.w = 40;
    p.h = std::min(30.0, band(band_).height);
    p.source = source;
    band(band_).objects.push_back(p);
    item_ = int(band(band_).objects.size()) - 1;
    changed();
}

void ReportDesigner::addLine() {
    if (bandCount() == 0)
        addBand(report::BandType::ReportTitle, QStringLiteral("Band1"), 10);
    if (band_ < 0)
        band_ = 0;
    report::LineObject l;
    l.x2 = 60;
    band(band_).objects.push_back(l);
    item_ = int(band(band_).objects.size()) - 1;
    changed();
}

void ReportDesigner::removeSelected() {
    if (!selected())
        return;
    auto& objects = band(band_).objects;
    objects.erase(objects.begin() + item_);
    item_ = -1;
    changed();
}

void ReportDesigner::setSelectedRect(const QRectF& requested) {
    report::ReportObject* item = selected();
    if (!item)
        return;
    const double pageWidth = template_.page.width - template_.page.left - template_.page.right;
    const double bandHeight = band(band_).height;
    QRectF r = requested;
    r.setWidth(std::max(r.width(), kMinSize));
    r.setHeight(std::max(r.height(), kMinSize));
    // An item stays on its band and on the page.
    r.setWidth(std::min(r.width(), pageWidth));
    r.setHeight(std::min(r.height(), bandHeight));
    r.moveLeft(std::clamp(r.left(), 0.0, pageWidth - r.width()));
    r.moveTop(std::clamp(r.top(), 0.0, bandHeight - r.height()));
    std::visit(
        [&](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, report::LineObject>) {
                // A line keeps its direction inside the new box.
                const bool leftToRight = o.x1 <= o.x2, topToBottom = o.y1 <= o.y2;
                const QRectF old = itemRect(o);
                const double w = old.width() < 1e-9 ? 0 : r.width();
                const double h = old.height() < 1e-9 ? 0 : r.height();
                o.x1 = leftToRight ? r.left() : r.left() + w;
                o.x2 = leftToRight ? r.left() + w : r.left();
                o.y1 = topToBottom ? r.top() : r.top() + h;
                o.y2 = topToBottom ? r.top() + h : r.top();
            } else {
                o.x = r.left();
                o.y = r.top();
                o.w = r.width();
                o.h = r.height();
            }
        },
        *item);
    changed();
}

void ReportDesigner::moveSelected(double dx, double dy) {
    if (const report::ReportObject* item = selected()) {
        QRectF r = itemRect(*item);
        r.translate(dx, dy);
        // A horizontal or vertical line has no extent on one side; keep it as it is.
        r.setWidth(std::max(r.width(), kMinSize));
        r.setHeight(std::max(r.height(), kMinSize));
        setSelectedRect(r);
    }
}

void ReportDesigner::resizeSelected(double width, double height) {
    if (const report::ReportObject* item = selected()) {
        QRectF r = itemRect(*item);
        r.setSize({width, height});
        setSelectedRect(r);
    }
}

QString ReportDesigner::selectedText() const {
    const report::ReportObject* item = selected();
    const auto* t = item ? std::get_if<report::TextObject>(item) : nullptr;
    return t ? t->text : QString();
}

void ReportDesigner::setSelectedText(const QString& text) {
    report::ReportObject* item = selected();
    if (auto* t = item ? std::get_if<report::TextObject>(item) : nullptr) {
        t->text = text;
        changed();
    }
}

void ReportDesigner::setSelectedFontSize(double points) {
    report::ReportObject* item = selected();
    if (auto* t = item ? std::get_if<report::TextObject>(item) : nullptr) {
        t->font.size = std::clamp(points, 4.0, 72.0);
        changed();
    }
}

void ReportDesigner::setSelectedBold(bool bold) {
    report::ReportObject* item = selected();
    if (auto* t = item ? std::get_if<report::TextObject>(item) : nullptr) {
        t->font.bold = bold;
        changed();
    }
}

void ReportDesigner::setSelectedPictureSource(const QString& source) {
    report::ReportObject* item = selected();
    if (auto* p = item ? std::get_if<report::PictureObject>(item) : nullptr) {
        p->source = source;
        changed();
    }
}

void ReportDesigner::insertVariable(const QString& name) {
    const QString token = u'[' + name + u']';
    report::ReportObject* item = selected();
    if (auto* t = item ? std::get_if<report::TextObject>(item) : nullptr) {
        t->text += token;
        changed();
        return;
    }
    addText(token);
}

QStringList ReportDesigner::variableNames() {
    ReportVariables vars;
    vars.SetReportVariables(true);
    vars.UppercaseReportVariableNames();
    return vars.ReportVarNames;
}

} // namespace reports
