#pragma once
// The line list that holds a construction file while it is written or read: one value per line,
// stored as cp1251 lines each ended by CR LF.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

namespace catalogue {

class TEnhStringList {
public:
    // Line breaks inside a value would shift every later value; they become blanks.
    void Add(const QString& line);
    void AddInt(long long value);
    // General format with the fewest digits that read back as the same double (fifteen-digit values
    // come out as older installations wrote them), with the given decimal separator.
    void AddFloat(double value, QChar separator);

    void Clear() { lines_.clear(); }
    qsizetype Count() const { return lines_.size(); }
    const QString& operator[](qsizetype i) const { return lines_[i]; }
    const QStringList& Lines() const { return lines_; }

    // Every line followed by CR LF, in cp1251.
    QByteArray Text() const;
    // Splits at CR LF, a lone CR or a lone LF; a final line end does not make an empty last line.
    static TEnhStringList FromText(const QByteArray& bytes);

private:
    QStringList lines_;
};

} // namespace catalogue
