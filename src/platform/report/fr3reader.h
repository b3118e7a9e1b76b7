#pragma once
// Templates in the report engine's XML format (".fr3"), as the installations keep them, read into
// the program's template model: the page, the bands with their data binding, groups, headers and
// footers, texts with their bracketed expressions, pictures, lines and shapes, and the template's
// script with its handlers.

#include "platform/report/reporttemplate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace report {

// Millimetres per unit of the format's positions and sizes (pixels at 96 dots per inch).
inline constexpr double kFr3UnitMm = 25.4 / 96.0;

struct Fr3Reading {
    ReportTemplate report;
    // What the program reads in another way than the engine the template was made for, such as
    // a barcode printed as its text; for the log.
    QStringList approximations;
};

// True for the XML text of that format (a "<" first, after a byte order mark and blanks).
bool isFr3Template(const QByteArray& bytes);

// Reads a template; `templateName` names it in messages. A text that is not such a template, or
// holds what the program cannot print (an unknown object, a damaged picture), raises EReportError
// with a Russian message that names the template and what is wrong.
Fr3Reading readFr3Template(const QByteArray& xml, const QString& templateName);

// The plain text of a rich text (RTF): its words and paragraphs, without formatting.
QString plainTextOfRtf(const QByteArray& rtf);

} // namespace report
