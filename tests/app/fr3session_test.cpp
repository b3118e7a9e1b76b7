// Without it a firm's .fr3 template could pass every test of the report centre and still print the
// built-in in the program: the session must give the templates' scripts the program's function
// library and read the firm's REPORTS folder below the working folder.
#include "app/session.h"
#include "data/shippeddatabases.h"
#include "panelrobot.h"
#include "platform/settings/registry.h"
#include "reports/reportcentre.h"
#include "reports/scriptfunctions.h"
#include "support/reporttexts.h"
#include "support/tempdb.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace paneltest;

TEST(Fr3Session, AFirmsTemplateInTheReportsFolderPrintsWithTheProgramsLibrary) {
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("REPORTS")));
    QFile f(work.filePath(QStringLiteral("REPORTS/offer.fr3")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="PascalScript" OnStartReport="Start" ScriptText.Text="var Words: String;&#13;&#10;procedure Start(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;  Words := GetSumName(1234.5, 'грн.');&#13;&#10;end;&#13;&#10;begin&#13;&#10;end.">
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxReportTitle Name="Title" Top="0" Height="75.5906">
      <TfrxMemoView Name="Who" Left="0" Top="0" Width="700" Height="20" Text="Фирменное предложение для [CustName]"/>
      <TfrxMemoView Name="Sum" Left="0" Top="37.7953" Width="700" Height="20" Text="[Words]"/>
    </TfrxReportTitle>
  </TfrxReportPage>
</TfrxReport>)");
    f.close();
    ScriptedPrompt prompt;
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    std::vector<QString> texts;
    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        reports::HandlerDataSource data([](const QString& n) -> std::optional<QString> {
            return n.compare(QStringLiteral("CustName"), Qt::CaseInsensitive) == 0
                       ? std::optional<QString>(QStringLiteral("Петренко"))
                       : std::nullopt;
        });
        texts = allTexts(session.Reports()->Prepare(QStringLiteral("offer"), data));
    });
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.warnings.isEmpty()) << prompt.warnings.join(u'\n').toStdString();
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Фирменное предложение для Петренко")),
              texts.end());
    // GetSumName is the program's own function, registered on the template's script by the session.
    EXPECT_NE(std::find(texts.begin(), texts.end(), ::GetSumName(1234.5, QStringLiteral("грн."))),
              texts.end());
}

int main(int argc, char** argv) {
    // Listing the tests at build time runs this too, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
