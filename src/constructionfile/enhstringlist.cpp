/*
 * Turns values into single-line entries and converts the list to and from cp1251 bytes. Whatever
 * is added takes exactly one entry, so a reader that goes by line position stays in step.
 */
#include "enhstringlist.h"

#include "platform/text/floatformat.h"
#include "platform/text/text.h"

namespace catalogue {

void TEnhStringList::Add(const QString& line) {
    if (!line.contains(u'\r') && !line.contains(u'\n')) {
        lines_.append(line);
        return;
    }
    QString flat = line;
    // The pair goes first so that it becomes one blank; replacing the single characters first
    // would leave two.
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    flat.replace(u'\r', u' ');
    flat.replace(u'\n', u' ');
    lines_.append(flat);
}

void TEnhStringList::AddInt(long long value) {
    lines_.append(QString::number(value));
}

void TEnhStringList::AddFloat(double value, QChar separator) {
    lines_.append(text::formatFloatShortest(value, separator));
}

QByteArray TEnhStringList::Text() const {
    QByteArray out;
    for (const QString& l : lines_) {
        out += text::toCp1251(l);
        out += "\r\n";
    }
    return out;
}

TEnhStringList TEnhStringList::FromText(const QByteArray& bytes) {
    TEnhStringList list;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    const QByteArrayView view(bytes);
    while (i < n) {
        const char c = view[i];
        if (c == '\r' || c == '\n') {
            list.lines_.append(text::fromCp1251(view.sliced(start, i - start)));
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Reached with text left only when the final line end is absent: "a CR LF b" still gives two
    // lines.
    if (start < n)
        list.lines_.append(text::fromCp1251(view.sliced(start)));
    return list;
}

} // namespace catalogue
