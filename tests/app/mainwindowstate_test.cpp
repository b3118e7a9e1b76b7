// Without these a window that does not exist yet could be offered, the report editor could open
// without its password, "Просчеты" could leave the offer browser in calculations mode, or the buffer
// files of the last run could be deleted without being reloaded.
#include "base/prompt.h"
#include "app/mainwindowstate.h"
#include "base/workfolders.h"
#include "panel/offerbuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class ScriptedPrompt : public base::Prompt {
public:
    bool answer = true;
    QStringList asked;
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString&) override {}
    bool question(const QString& m) override {
        asked << m;
        return answer;
    }
    bool password(const base::PasswordRequest&) override { return false; }
};

using app::MainAction;

TEST(MainWindowState, WindowsThatDoNotExistYetAreDisabledWithAReason) {
    app::MainWindows w;
    w.about = [] {};
    app::MainWindowState s(w, {});
    EXPECT_TRUE(s.enabled(MainAction::About));
    for (MainAction a :
         {MainAction::LoadFromFile, MainAction::EditReport, MainAction::DesignReport, MainAction::ChCurr,
          MainAction::Settings, MainAction::ViewBuf, MainAction::OffersView, MainAction::CalcsView}) {
        SCOPED_TRACE(int(a));
        EXPECT_FALSE(s.enabled(a));
        // The reason names the work the window waits for, never a bare "not available".
        EXPECT_EQ(s.disabledReason(a), app::pendingWindowReason(a));
        EXPECT_FALSE(s.disabledReason(a).isEmpty());
        EXPECT_FALSE(s.disabledReason(a).contains(QStringLiteral("недоступ")));
        EXPECT_FALSE(s.execute(a));
    }
}

TEST(MainWindowState, ProductionNeedsTheProductionFieldOfTheOrders) {
    app::MainWindows w;
    int shown = 0;
    w.production = [&] { ++shown; };
    app::MainWindowState s(w, {});
    EXPECT_FALSE(s.enabled(MainAction::ManView));
    EXPECT_FALSE(s.execute(MainAction::ManView));
    s.setProductionDataPresent(true);
    EXPECT_TRUE(s.execute(MainAction::ManView));
    EXPECT_EQ(shown, 1);
}

TEST(MainWindowState, TheReportEditorAsksForAccessSlotThree) {
    for (const bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        app::MainWindows w;
        std::vector<bool> previews;
        w.reportPreview = [&](bool allowEdit) { previews.push_back(allowEdit); };
        std::vector<int> askedSlots;
        app::MainWindowState s(w, [&](int slot) {
            askedSlots.push_back(slot);
            return granted;
        });
        EXPECT_TRUE(s.enabled(MainAction::EditReport));
        EXPECT_EQ(s.execute(MainAction::EditReport), granted);
        EXPECT_EQ(askedSlots, std::vector<int>{3});
        EXPECT_EQ(previews, granted ? std::vector<bool>{true} : std::vector<bool>{});
    }
}

TEST(MainWindowState, CalculationsModeEndsEvenWhenTheOfferBrowserFails) {
    app::MainWindows w;
    app::MainWindowState* state = nullptr;
    int seenMode = -1;
    bool fail = false;
    w.offers = [&] {
        seenMode = state->OffersViewMode();
        if (fail)
            throw std::runtime_error("browser failed");
    };
    app::MainWindowState s(w, {});
    state = &s;
    EXPECT_TRUE(s.execute(MainAction::CalcsView));
    EXPECT_EQ(seenMode, 1);
    EXPECT_EQ(s.OffersViewMode(), 0);
    fail = true;
    EXPECT_THROW(s.execute(MainAction::CalcsView), std::runtime_error);
    EXPECT_EQ(s.OffersViewMode(), 0);
    fail = false;
    EXPECT_TRUE(s.execute(MainAction::OffersView));
    EXPECT_EQ(seenMode, 0);
}

TEST(MainWindowState, ClosingWithBufferedConstructionsAsksFirst) {
    ScriptedPrompt prompt;
    EXPECT_TRUE(app::MainWindowState::FormCloseQuery(0, prompt));
    EXPECT_TRUE(prompt.asked.isEmpty());
    prompt.answer = false;
    EXPECT_FALSE(app::MainWindowState::FormCloseQuery(1, prompt));
    EXPECT_EQ(prompt.asked, QStringList{"В буфере находятся конструкции. Все равно выйти?"});
    prompt.answer = true;
    EXPECT_TRUE(app::MainWindowState::FormCloseQuery(1, prompt));
}

TEST(TrayState, MinimisingHidesAndATrayClickShowsUnlessAnotherWindowIsActive) {
    app::TrayState t;
    t.minimizeRequested();
    EXPECT_FALSE(t.windowVisible());
    EXPECT_TRUE(t.ClickOnTray(false));
    EXPECT_TRUE(t.windowVisible());
    // A modal dialog of the program in front: nothing happens.
    EXPECT_FALSE(t.ClickOnTray(true));
    EXPECT_TRUE(t.windowVisible());
    EXPECT_TRUE(t.ClickOnTray(false));
    EXPECT_FALSE(t.windowVisible());
    // Hidden, the click shows it even while another window is active.
    EXPECT_TRUE(t.ClickOnTray(true));
    EXPECT_TRUE(t.windowVisible());
}

TEST(HelpLinksTimer, FiresOnceAndHidesTheLinks) {
    app::HelpLinksTimer t;
    EXPECT_TRUE(t.linksVisible());
    EXPECT_TRUE(t.Timer2Timer());
    EXPECT_FALSE(t.running());
    EXPECT_FALSE(t.linksVisible());
    EXPECT_FALSE(t.Timer2Timer());
}

TEST(MainWindowLabels, Texts) {
    EXPECT_EQ(app::versionLabel(7), "3.0 Сборка 007");
    EXPECT_EQ(app::versionLabel(424), "3.0 Сборка 424");
    EXPECT_EQ(app::updateStampLabel(QString("12"), QString("01.02.2026")), "№12 ( 01.02.2026 )");
    EXPECT_EQ(app::updateStampLabel(std::nullopt, std::nullopt), "N/A");
    EXPECT_EQ(app::mainTitle("Ramoset 3.0", 2), "Ramoset 3.0 - № 2");
    EXPECT_EQ(app::trayTip(2), "Программа расчета окон Ramoset - база № 2");
}

TEST(TrayBalloon, ComesOncePerLogonSession) {
    QTemporaryDir runtime;
    EXPECT_TRUE(app::firstStartThisLogon(runtime.path()));
    EXPECT_FALSE(app::firstStartThisLogon(runtime.path()));
    EXPECT_FALSE(app::firstStartThisLogon(QString()));
}

class BufferReload : public ::testing::Test {
protected:
    QTemporaryDir dir;
    base::WorkFolders folders = base::WorkFolders::make(dir.path());
    ScriptedPrompt prompt;
    void SetUp() override {
        for (const char* n : {"a.tmp", "b.tmp", "c.txt"}) {
            QFile f(folders.Buf + QString::fromLatin1(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    int left() const { return int(QDir(folders.Buf).entryList({"*.tmp"}, QDir::Files).size()); }
};

TEST_F(BufferReload, WorkFoldersCreateOnlyTheBufferFolder) {
    EXPECT_EQ(folders.Buf, dir.path() + "/BUF/");
    EXPECT_TRUE(QDir(folders.Buf).exists());
    EXPECT_FALSE(QDir(folders.Reports).exists());
    EXPECT_EQ(folders.Scripts, dir.path() + "/SCRIPTS/");
}

TEST_F(BufferReload, IgnoredOrRefusedFilesStay) {
    int loads = 0;
    auto load = [&](const QString&) { return ++loads, true; };
    EXPECT_EQ(app::reloadBufferFiles(folders.Buf, true, prompt, load), 0);
    EXPECT_TRUE(prompt.asked.isEmpty());
    prompt.answer = false;
    EXPECT_EQ(app::reloadBufferFiles(folders.Buf, false, prompt, load), 0);
    EXPECT_EQ(prompt.asked, QStringList{app::kBufferReloadQuestion});
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(left(), 2);
}

TEST_F(BufferReload, ReloadedFilesAreDeletedAndFailedOnesKept) {
    QStringList loaded;
    auto load = [&](const QString& path) {
        loaded << QFileInfo(path).fileName();
        return !path.endsWith("b.tmp");
    };
    EXPECT_EQ(app::reloadBufferFiles(folders.Buf, false, prompt, load), 1);
    EXPECT_EQ(loaded, (QStringList{"a.tmp", "b.tmp"}));
    EXPECT_EQ(QDir(folders.Buf).entryList({"*.tmp"}, QDir::Files), QStringList{"b.tmp"});
    EXPECT_TRUE(QFile::exists(folders.Buf + "c.txt"));
}

TEST_F(BufferReload, NoQuestionWithoutBufferFiles) {
    QFile::remove(folders.Buf + "a.tmp");
    QFile::remove(folders.Buf + "b.tmp");
    EXPECT_EQ(app::reloadBufferFiles(folders.Buf, false, prompt, {}), 0);
    EXPECT_TRUE(prompt.asked.isEmpty());
}

} // namespace

// Before, buffer files were named by random numbers and reloaded in name order, and the order
// header stayed behind: the next morning the buffer came back shuffled and without its customer.
TEST(BufferRestart, FiveConstructionsAndTheirHeaderComeBackInTheirOrder) {
    QTemporaryDir dir;
    const base::WorkFolders folders = base::WorkFolders::make(dir.path());
    // A construction of an earlier run still waits as "modE.tmp": the new ones follow it as
    // modF, mod10 .. mod13, which name order would put before it.
    {
        QFile f(folders.Buf + "modE.tmp");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("construction 0");
    }
    const auto entry = [](const QByteArray& file) {
        panel::BufferEntryInput in;
        in.constructionFile = file;
        return in;
    };
    panel::OrderHeaderVars header;
    header.ClientID = 3;
    header.MENEGERNAME = QStringLiteral("Петрова");
    header.CUSTOMERADDR = QStringLiteral("ул. Лесная, 5\nкв. 2");
    header.ReadyDate = QDate(2026, 12, 28);
    {
        panel::OfferBuffer today(folders.Buf);
        for (int k = 1; k <= 5; ++k) {
            today.bufferStep(entry("construction " + QByteArray::number(k)), false, false);
            today.keepHeader(header);
        }
        EXPECT_EQ(QFileInfo(today.slot(1).fileName).fileName(), "modF.tmp");
        EXPECT_EQ(QFileInfo(today.slot(5).fileName).fileName(), "mod13.tmp");
    }

    // The next start: every file is priced into the buffer again (a new file each) and deleted.
    panel::OfferBuffer tomorrow(folders.Buf);
    panel::OrderHeaderVars restored;
    ScriptedPrompt prompt;
    const auto reload = [&](const QString& path) {
        tomorrow.bufferStep(entry(panel::OfferBuffer::readBufferFile(path)), false, true);
        return true;
    };
    EXPECT_EQ(app::reloadBufferFiles(folders.Buf, false, prompt, reload, &restored), 6);
    ASSERT_EQ(tomorrow.count(), 6);
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(panel::OfferBuffer::constructionFileOf(tomorrow.slot(k)), "construction " + QByteArray::number(k - 1));
    }
    EXPECT_EQ(restored, header);

    // And a third start finds the same order again in the files the second one wrote.
    const QStringList files = tomorrow.bufferFiles();
    ASSERT_EQ(files.size(), 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(panel::OfferBuffer::readBufferFile(files[k]), "construction " + QByteArray::number(k));
}

// The header file goes with the last buffer file, and a damaged one brings back no customer
// rather than a wrong one.
TEST(BufferRestart, TheKeptHeaderGoesWithTheLastBufferFile) {
    QTemporaryDir dir;
    const base::WorkFolders folders = base::WorkFolders::make(dir.path());
    panel::OfferBuffer buffer(folders.Buf);
    panel::OrderHeaderVars header;
    header.ClientID = 3;
    buffer.keepHeader(header); // nothing buffered: nothing kept
    EXPECT_FALSE(buffer.loadHeader());
    panel::BufferEntryInput in;
    in.constructionFile = "construction";
    const panel::BufferStepResult r = buffer.bufferStep(in, false, false);
    buffer.keepHeader(header);
    ASSERT_TRUE(buffer.loadHeader());
    EXPECT_EQ(buffer.loadHeader()->ClientID, 3);

    // The buffer emptied, its file deleted: the header is dropped too.
    buffer.setCount(0);
    QFile::remove(buffer.slot(r.slot).fileName);
    buffer.keepHeader(header);
    EXPECT_FALSE(buffer.loadHeader());

    QFile damaged(folders.Buf + panel::OfferBuffer::headerFileName());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("ClientID=x3\nMENEGERNAME=Петрова\n\xff\xfe");
    damaged.close();
    const auto read = buffer.loadHeader();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ClientID, 0);
    EXPECT_EQ(read->MENEGERNAME, QStringLiteral("Петрова"));
}
