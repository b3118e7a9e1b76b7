#pragma once
// The one painter of prepared pages: the preview, the printer, PDF and PNG all go through
// paintPage, so what is seen is what is printed.

#include "platform/report/preparedreport.h"

#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QString>
#include <QStringList>

namespace report {

// Paints a page with its top left corner at the painter's origin, `pixelsPerMm` device pixels to
// the millimetre. Fonts keep their point size relative to the page whatever the device.
void paintPage(const PreparedPage& page, QPainter& painter, double pixelsPerMm);

// The height in millimetres that `text` takes when painted word-wrapped in a box `width` mm wide.
double wrappedTextHeight(const QString& text, const FontSpec& font, double width);

// The width in millimetres of `text` on one line (its longest line).
double textWidth(const QString& text, const FontSpec& font);

// A page on white at the given resolution (dots per inch).
QImage renderPage(const PreparedPage& page, double dpi = 96);

// Paints every page on a paged device (a printer or a PDF writer), one device page per page,
// turning the device's page to each page's size. Raises EReportError when the device cannot be painted.
void paintReport(const PreparedReport& report, QPagedPaintDevice& device);

// Raise EReportError with a Russian message when the file cannot be written; an empty report too.
void exportPdf(const PreparedReport& report, const QString& fileName, int dpi = 300);
// One PNG per page: the first page gets fileName, page n the name with "_n" before the suffix.
// Returns the names written.
QStringList exportPng(const PreparedReport& report, const QString& fileName, double dpi = 150);

} // namespace report
