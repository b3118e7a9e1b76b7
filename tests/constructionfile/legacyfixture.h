/*
 * Builds the old text by joining rows in a fixed order, then converts the line ends and encodes
 * the result as CP1251. The rows have no names, so their order is the format: a row added or left
 * out shifts the meaning of what follows. A test changes LegacyParts and passes it to legacyText;
 * the parts must agree, since model type 5 goes with the partition block and no sizes row.
 */
#pragma once
// An order item in the old text format: the same 1600 x 1200 mm rectangle with one mullion as the
// current-format fixture. Parts can be replaced to build variants.

#include <QByteArray>
#include <QString>

#include "platform/text/text.h"

namespace fixture {

// A replaced part must bring its own final line break, except modelType, which gets one added.
// Bars and split sashes include their counts; the line records do not, so exactly one record
// belongs there.
struct LegacyParts {
    QString lineRecords = QStringLiteral("80 0 80 120 120 0 90 90 1 1 0 0 0 0 0 0 0 0 0\n");
    QString bars = QStringLiteral("1\n0 60 80 60 60 1 26\n");
    QString splitSash = QStringLiteral("1\n0 0 0 0 0 0 0 0 0 0 0 0 Шпросс 26\n");
    QString modelType = QStringLiteral("0");
    QString sizes = QStringLiteral("1200 1600\n");
    QString partition; // only for model type 5
};

inline QByteArray legacyText(const LegacyParts& p = {}) {
    QString t;
    t += "600 500 10\n";
    t += "3 2 1 0 0 0 0\n";
    t += "1\n1 1 0 120 160 120 1600 30 РП-30\n";
    t += "1\n1 1 0 0 0 120 0 0 2 Ф-10_Фаска\n";
    t += "1\n1600 300 1 4 150 0.5 300 Подоконник 300_ПВХ__0\n";
    // Drawing units and millimetres stand side by side: segment 1 runs from 0 to 160 and has the
    // length 1600. The nodes below are not sorted by id.
    t += "5\n1 0 0 160 0 0 1600 0 1\n2 160 0 160 120 0 1200 0 1\n3 160 120 0 120 0 1600 0 0\n"
         "4 0 120 0 0 0 1200 0 0\n5 80 0 80 120 0 1200 0 0\n";
    t += "6\n1 0 0\n5 80 0\n2 160 0\n4 0 120\n6 80 120\n3 160 120\n";
    t += "1\n" + p.lineRecords;
    t += p.bars;
    t += "-1 -1 -2 -2\n";
    t += "0\n2\n2\n";
    t += "16\n9\n1\n2\n1\n1\n1\n1\n1\n0\n";
    t += p.splitSash;
    // contours 0, 1, 2
    t += "5\n0\n160\n160\n0\n0\n5\n0\n0\n120\n120\n0\n5\n0\n0\n0\n0\n0\n";
    t += "5\n0\n80\n80\n0\n0\n5\n0\n0\n120\n120\n0\n5\n0\n0\n0\n0\n0\n4\n90\n90\n90\n90\n";
    t += "5\n80\n160\n160\n80\n80\n5\n0\n0\n120\n120\n0\n5\n0\n0\n0\n0\n0\n4\n90\n90\n90\n90\n";
    t += "2\n0 Рама 58\n2 Створка 58\n";
    t += "1600x1200\n";
    t += p.modelType + "\n";
    t += "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n";
    t += "2\n5\n0\n0\n0\n";
    t += "0\n0\n";
    t += "Окно 2 створки\n";
    t += p.sizes;
    t += "0\n0\n";
    t += "0\n0\n";
    t += "-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n";
    t += "Кухня\n\nВид изнутри\n";
    t += "1.92\n0\n0\n0\n";
    t += "a\nb\nc\nd\n";
    t += "0\n";
    t += "0\n";
    t += p.partition;
    t += "0\n";
    t += "46000.5\n";
    t += "0\n1150\n";
    t += "0\n1\n0\n";
    t += "4-16-4\n";
    t += "1 1 0\n1 1 12.5\n";
    t += "1\n0\n";
    t += "x\n1600 1200\n";
    t += "И\n";
    t += "-3\n0\n";
    t += "10\n0\n5\n0\n0\n0\n";
    t += "1\n";
    // Done last, so the replaced parts are converted too. They must use a bare LF; a CR LF would
    // turn into CR CR LF.
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text::toCp1251(t);
}

} // namespace fixture
