#pragma once
// Exports of prepared pages besides PDF and PNG: one HTML page a browser or a mail program shows
// (texts stay texts, pictures go inside the file), and one multi-page TIFF for fax and archive
// programs. Both raise EReportError with a Russian message when the file cannot be written.

#include "platform/report/preparedreport.h"

#include <QString>
#include <QStringList>

namespace report {

// The pages as one self-contained HTML document.
QByteArray htmlOfReport(const PreparedReport& report, const QString& title);
void exportHtml(const PreparedReport& report, const QString& fileName, const QString& title);

// Every page one image of a multi-page TIFF, RGB, deflate-compressed.
QByteArray tiffOfReport(const PreparedReport& report, double dpi = 150);
void exportTiff(const PreparedReport& report, const QString& fileName, double dpi = 150);

// The desktop's mail program with the file attached (xdg-email of xdg-utils): the program and its
// arguments, passed as a list, never through a shell.
struct MailCommand {
    QString program;
    QStringList arguments;
};
MailCommand mailWithAttachment(const QString& attachment, const QString& subject);

} // namespace report
