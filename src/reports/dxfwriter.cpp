#include "dxfwriter.h"
#include "platform/text/savefile.h"

#include "platform/text/text.h"

namespace reports {

QString DxfNumber(double value) {
    QString s = text::formatNumber(value, 4, u'.');
    while (s.size() >= 3 && s.endsWith(u'0') && s[s.size() - 2] != u'.')
        s.chop(1);
    return s;
}

DxfWriter::~DxfWriter() {
    if (file_.isOpen()) {
        file_.cancelWriting();
        file_.commit();
    }
}

void DxfWriter::group(int code, const QString& value) {
    if (!file_.isOpen())
        throw EInOutError(QStringLiteral("Файл DXF не открыт"));
    const QByteArray line = QByteArray::number(code) + "\r\n" + text::toCp1251(value) + "\r\n";
    if (file_.write(line) != line.size()) {
        const QString error = file_.errorString();
        file_.cancelWriting();
        file_.commit();
        throw EInOutError(QStringLiteral("Ошибка записи файла DXF %1: %2").arg(file_.fileName(), error));
    }
}

void DxfWriter::DxfBegin(const QString& fileName) {
    // Opening a second file while one is open would lose the first one's end: finish it first.
    if (file_.isOpen())
        DxfEnd();
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::WriteOnly))
        throw EInOutError(
            QStringLiteral("Не удалось создать файл DXF %1: %2").arg(fileName, file_.errorString()));
    group(0, QStringLiteral("SECTION"));
    group(2, QStringLiteral("ENTITIES"));
}

void DxfWriter::DxfPolyline(bool closed, double width) {
    group(0, QStringLiteral("POLYLINE"));
    group(8, QStringLiteral("0"));
    group(6, QStringLiteral("CONTINUOUS"));
    group(66, QStringLiteral("1"));
    if (closed)
        group(70, QStringLiteral("1"));
    group(40, DxfNumber(width));
    group(41, DxfNumber(width));
}

void DxfWriter::DxfVertex(double y, double x) {
    group(0, QStringLiteral("VERTEX"));
    group(8, QStringLiteral("0"));
    group(6, QStringLiteral("CONTINUOUS"));
    group(10, DxfNumber(x + double(offsetX_)));
    group(20, DxfNumber(y + double(offsetY_)));
}

void DxfWriter::DxfSeqEnd() {
    group(0, QStringLiteral("SEQEND"));
}

void DxfWriter::DxfEnd() {
    group(0, QStringLiteral("ENDSEC"));
    group(0, QStringLiteral("EOF"));
    QString error;
    const bool committed = text::commitSaveFile(file_, &error);
    if (!committed)
        throw EInOutError(QStringLiteral("Ошибка записи файла DXF %1: %2").arg(file_.fileName(), error));
}

} // namespace reports
