#include "orderfileformat.h"

#include "platform/text/text.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QtEndian>
#include <limits>

namespace orders {

namespace {

Q_LOGGING_CATEGORY(lcOrderFile, "ramoset.offers.orderfile")

void putLength(QByteArray& out, qsizetype n) {
    if (n > std::numeric_limits<qint32>::max())
        throw EOrderFile(QStringLiteral("Заказ слишком велик для файла заказа."));
    char b[4];
    qToLittleEndian<qint32>(qint32(n), b);
    out.append(b, 4);
}

void putBytes(QByteArray& out, const QByteArray& bytes) {
    putLength(out, bytes.size());
    out.append(bytes);
}

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    qsizetype left() const { return bytes_.size() - pos_; }
    bool atEnd() const { return left() == 0; }

    // A length or count; never negative, never more than what is left can hold.
    qint32 length(const char* what, qsizetype bytesPerItem = 1) {
        if (left() < 4)
            throw truncated(what);
        const qint32 n = qFromLittleEndian<qint32>(bytes_.constData() + pos_);
        pos_ += 4;
        if (n < 0)
            throw EOrderFile(QStringLiteral("Файл заказа повреждён: отрицательная длина (%1).").arg(QString::fromUtf8(what)));
        if (qsizetype(n) > left() / bytesPerItem)
            throw truncated(what);
        return n;
    }
    QByteArray bytes(const char* what) {
        const qint32 n = length(what);
        QByteArray out = bytes_.mid(pos_, n);
        pos_ += n;
        return out;
    }

private:
    static EOrderFile truncated(const char* what) {
        return EOrderFile(QStringLiteral("Файл заказа повреждён или обрезан (%1).").arg(QString::fromUtf8(what)));
    }
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

} // namespace

QByteArray writeOrderFile(const OrderFileData& data) {
    QByteArray out;
    putBytes(out, data.pages);
    putLength(out, qsizetype(data.models.size()));
    for (const QByteArray& m : data.models)
        putBytes(out, m);
    if (data.hasFields) {
        putLength(out, qsizetype(data.fields.size()));
        for (const auto& [name, value] : data.fields) {
            putBytes(out, text::toCp1251(name));
            putBytes(out, text::toCp1251(value));
        }
    }
    return out;
}

OrderFileData readOrderFile(const QByteArray& bytes) {
    if (bytes.size() > kMaxOrderFileSize)
        throw EOrderFile(QStringLiteral("Файл заказа слишком велик (%1 байт).").arg(bytes.size()));
    Reader r(bytes);
    OrderFileData d;
    d.pages = r.bytes("страницы предложения");
    // Each construction needs at least its 4-byte length.
    const qint32 count = r.length("число конструкций", 4);
    d.models.reserve(std::size_t(count));
    for (qint32 i = 0; i < count; ++i)
        d.models.push_back(r.bytes("конструкция"));
    if (r.atEnd())
        return d;
    d.hasFields = true;
    // Each field needs two 4-byte lengths.
    const qint32 fields = r.length("число полей", 8);
    d.fields.reserve(std::size_t(fields));
    for (qint32 i = 0; i < fields; ++i) {
        QString name = text::fromCp1251(r.bytes("имя поля"));
        QString value = text::fromCp1251(r.bytes("значение поля"));
        d.fields.emplace_back(std::move(name), std::move(value));
    }
    // The order is complete here; what follows (another program's additions, a copy that went on
    // too long) is not read, only noted.
    if (!r.atEnd())
        qCWarning(lcOrderFile) << "ignored" << r.left() << "bytes after the order's fields";
    return d;
}

QString orderFileName(const QString& chosen, int index, int count) {
    if (count < 2)
        return chosen;
    const QFileInfo fi(chosen);
    const QString suffix = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    const QString dir = fi.path();
    const QString base = fi.completeBaseName() + QStringLiteral("-%1").arg(index + 1, 4, 10, QChar(u'0')) + suffix;
    return dir == QStringLiteral(".") && !chosen.startsWith(QStringLiteral("./")) ? base : dir + u'/' + base;
}

} // namespace orders
