#include "cutlabels.h"

#include "platform/workbook/workbook.h"

#include <cmath>
#include <map>

namespace orders {

namespace {

// Hands out the items of a ", " list one at a time; when it runs dry it starts again.
class Dispenser {
public:
    explicit Dispenser(const QString& text) {
        for (const QString& part : text.split(QStringLiteral(", ")))
            if (!part.trimmed().isEmpty())
                items_ << part.trimmed();
    }
    QString next() {
        if (items_.isEmpty())
            return {};
        const QString item = items_[at_ % items_.size()];
        ++at_;
        return item;
    }

private:
    QStringList items_;
    qsizetype at_ = 0;
};

QString sideLetters(QString kinds) {
    static const QString letters[] = {QStringLiteral("Л"), QStringLiteral("В"), QStringLiteral("П"),
                                      QStringLiteral("Н")};
    QString out;
    for (const QChar c : kinds) {
        const int d = c.digitValue();
        out += d >= 1 && d <= 4 ? letters[d - 1] : QString(c);
    }
    return out;
}

} // namespace

std::vector<CutLabel> CutLabels(const BatchProfile& p, const workbook::Sheet& sheet) {
    std::vector<CutLabel> labels;
    if (!p.cut)
        return labels;
    struct Row {
        Dispenser cells, ids, kinds;
    };
    std::map<int, Row> rows;
    const QString profile = sheet.text(4, 4);
    for (const optimiser::Pattern& pattern : p.result.patterns) {
        const int count = pattern.doubleCut ? 2 : 1;
        for (int q = 0; q < pattern.quantity; ++q)
            for (int piece : pattern.pieces) {
                const optimiser::Piece& jp = p.job.pieces[size_t(piece)];
                const int f = jp.reference;
                const int r = 3 + f;
                auto it = rows.find(f);
                if (it == rows.end())
                    it = rows.emplace(f, Row{Dispenser(sheet.text(r, 9)), Dispenser(sheet.text(r, 8)),
                                             Dispenser(sheet.text(r, 17))})
                             .first;
                for (int c = 0; c < count; ++c) {
                    CutLabel l;
                    l.profile = profile;
                    l.cell = it->second.cells.next();
                    l.id = it->second.ids.next();
                    l.kind = sideLetters(it->second.kinds.next());
                    l.length = QString::number(jp.length);
                    l.order = sheet.text(r, 2);
                    l.position = sheet.text(r, 3);
                    l.type = sheet.text(r, 7);
                    l.customer = sheet.text(r, 11);
                    l.system = sheet.text(r, 18);
                    l.hardware = sheet.text(r, 19);
                    l.glazing = sheet.text(r, 20);
                    labels.push_back(std::move(l));
                }
            }
    }
    return labels;
}

CutLabelSource::CutLabelSource(std::vector<CutLabel> labels, QString batch,
                               std::function<QImage(const QString&)> cutImage,
                               std::function<std::optional<QString>(const QString&)> more)
    : labels_(std::move(labels)), batch_(std::move(batch)), cutImage_(std::move(cutImage)),
      more_(std::move(more)) {}

int CutLabelSource::rowCount(const QString& dataset) {
    return dataset.compare(QStringLiteral("labels"), Qt::CaseInsensitive) == 0 ? int(labels_.size()) : 0;
}

void CutLabelSource::moveTo(const QString& dataset, int row) {
    if (dataset.compare(QStringLiteral("labels"), Qt::CaseInsensitive) == 0)
        current_ = row >= 0 && row < int(labels_.size()) ? &labels_[size_t(row)] : nullptr;
}

std::optional<QString> CutLabelSource::value(const QString& name) {
    const QString n = name.toUpper();
    if (n == QStringLiteral("BATCH"))
        return batch_;
    if (current_) {
        const CutLabel& l = *current_;
        const std::pair<const char*, const QString*> fields[] = {
            {"PROFILE", &l.profile},   {"CELL", &l.cell},         {"LENGTH", &l.length},
            {"ORDERNO", &l.order},     {"POSITION", &l.position}, {"TYPE", &l.type},
            {"KIND", &l.kind},         {"PIECEID", &l.id},        {"SYSTEM", &l.system},
            {"HARDWARE", &l.hardware}, {"GLAZING", &l.glazing}, {"CUSTOMER", &l.customer}};
        for (const auto& [key, field] : fields)
            if (n == QLatin1String(key))
                return *field;
    }
    return more_ ? more_(name) : std::nullopt;
}

QImage CutLabelSource::picture(const QString& name) {
    if (name.compare(QStringLiteral("CUTIMAGE"), Qt::CaseInsensitive) == 0)
        return current_ && cutImage_ ? cutImage_(current_->id) : QImage();
    return {};
}

} // namespace orders
