#pragma once
// A logged-in session on freshly made demo databases, with a prompt that records what it was
// asked and answers as the test says.

#include "base/accesscheck.h"
#include "base/prompt.h"
#include "components/bookmarklist.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "support/tempdb.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>

namespace orderstest {

class RecordingPrompt : public base::Prompt {
public:
    QStringList infos, confirmations, warnings, errors, questions, passwords;
    bool answer = true;
    QString typed; // what the user types into a password dialog
    void info(const QString& m) override { infos << m; }
    void confirmation(const QString& m) override { confirmations << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& m) override {
        questions << m;
        return answer;
    }
    bool password(const base::PasswordRequest& r) override {
        passwords << r.prompt;
        return r.accept && r.accept(typed);
    }
    QStringList choices;  // the questions with buttons of their own
    int chosen = 0;       // the button every one of them is answered with
    int choice(const QString& m, const QStringList&) override {
        choices << m;
        return chosen;
    }
};

class OffersTest : public ::testing::Test {
protected:
    void SetUp() override {
        data::createShippedDatabases(dir.path());
        srv = std::make_unique<data::TRMSRV>();
        srv->DbFolderGlobal = dir.path();
        srv->DbFolderOffers = dir.path();
        srv->ComputerName = QStringLiteral("PC1");
        ASSERT_EQ(srv->Login("DEMO", "demo"), 0);
        dm = std::make_unique<data::TDM>(*srv, data::TDM::Services{prompt, {}, 0, 1});
        dm->today = [] { return QDate(2026, 3, 2); };
        dm->DataModuleCreate();
        // The tests give their orders their own numbers; the demo would number them itself.
        dm->settings().CfgAutoNumberOrders = 0;
        access = std::make_unique<base::AccessCheck>(prompt, base::AccessCodes::defaults());
    }
    void TearDown() override {
        access.reset();
        dm.reset();
        srv.reset();
    }

    // Runs a statement on the offers database of the session and commits.
    void exec(const QString& sql, const std::vector<QVariant>& values = {}) {
        fb::Transaction& tr = srv->transaction(data::DbOffers);
        fb::execute(tr, sql, values);
        tr.commitRetaining();
    }
    long long count(const QString& sql, const std::vector<QVariant>& values = {}) {
        fb::Transaction& tr = srv->transaction(data::DbOffers);
        const auto v = fb::selectValue(tr, sql, values);
        return v ? v->toLongLong() : -1;
    }

    // An order stored directly; the datasets are read again afterwards by reread().
    long long order(long long no, QVariant zType = {}, QVariant status = 0, QDate act = QDate(2026, 3, 2),
                    double qty = 1, double sqr = 1, double oe = 1) {
        const long long id = ++lastOrder_;
        exec("insert into OFFERS (ID, NONAKL, NOTEXT, ZTYPE, STATUSID, ACTDATE, ZQTY, ZSQR, OE, CLIENTID) "
             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
             {id, no, QStringLiteral("N%1").arg(no), zType, status, QDateTime(act, QTime(0, 0)), qty, sqr,
              oe});
        return id;
    }
    long long construction(long long orderId) {
        const long long id = ++lastConstruction_;
        exec("insert into CONSTRUCTIONS (ID, PID) values (?, ?)", {id, orderId});
        return id;
    }
    void reread() {
        dm->offers->refresh();
        dm->offers->setFiltered(false);
        dm->offers->setFiltered(true);
    }
    QList<long long> listedNumbers() {
        QList<long long> v;
        dataset::DataSet& o = *dm->offers;
        for (int r = 0; r < o.recordCount(); ++r)
            v << o.valueAt(r, o.fieldByName("NONAKL")).toLongLong();
        std::sort(v.begin(), v.end());
        return v;
    }
    void select(components::TBookmarkList& sel, const QList<long long>& numbers) {
        for (long long n : numbers) {
            ASSERT_TRUE(dm->offers->locate("NONAKL", n)) << n;
            sel.SetCurrentRowSelected(true);
        }
    }

    testsupport::TempFolder dir;
    RecordingPrompt prompt;
    std::unique_ptr<data::TRMSRV> srv;
    std::unique_ptr<data::TDM> dm;
    std::unique_ptr<base::AccessCheck> access;

private:
    long long lastOrder_ = 1000;
    long long lastConstruction_ = 5000;
};

} // namespace orderstest
