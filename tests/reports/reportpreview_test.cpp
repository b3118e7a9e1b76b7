// Without these, the preview could show the wrong page, zoom without bound, or fail to export silently.
#include "platform/report/reportengine.h"
#include "reports/reportcentre.h"
#include "reports/ui/reportpreview.h"
#include "support/tempdb.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace reports;

namespace {

report::PreparedReport threePages() {
    report::PreparedReport r;
    for (int i = 0; i < 3; ++i) {
        report::PreparedPage p;
        p.size = QSizeF(100, 50);
        p.items.push_back(report::PreparedLine{QPointF(10, 10), QPointF(90, 10), 0.5, Qt::black});
        r.pages.push_back(p);
    }
    return r;
}

} // namespace

TEST(ReportPreviewTest, PagesAndZoomStayInRangeAndExportsReportFailures) {
    testsupport::TempFolder dir;
    ReportPreview preview(threePages());
    QStringList errors;
    preview.errorSink = [&](const QString& m) { errors << m; };
    preview.showPage(7);
    EXPECT_EQ(preview.currentPage(), 2);
    preview.showPage(-1);
    EXPECT_EQ(preview.currentPage(), 0);
    preview.setZoom(100);
    EXPECT_DOUBLE_EQ(preview.zoom(), 4.0);

    EXPECT_TRUE(preview.exportPdfTo(dir.file(QStringLiteral("a.pdf"))));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("a.pdf"))).size() > 0);
    EXPECT_TRUE(preview.exportPngTo(dir.file(QStringLiteral("a.png"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("a_3.png"))));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(preview.exportPdfTo(dir.file(QStringLiteral("missing/a.pdf"))));
    EXPECT_EQ(errors.size(), 1);

    EXPECT_TRUE(preview.savePagesTo(dir.file(QStringLiteral("a.rmp"))));
    ReportPreview other(report::PreparedReport{});
    other.errorSink = [&](const QString& m) { errors << m; };
    EXPECT_TRUE(other.loadPagesFrom(dir.file(QStringLiteral("a.rmp"))));
    EXPECT_EQ(other.pages(), preview.pages());
    EXPECT_FALSE(other.loadPagesFrom(dir.file(QStringLiteral("a.pdf"))));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(other.pages(), preview.pages()); // a failed load keeps what was shown
}
