#pragma once
// A logged-in session on the shipped databases, shared by a test suite, with an empty catalogue
// at the start of each test and helpers to store models.
#include "app/serverlogin.h"
#include "app/session.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "geometry/geometrykernel.h"
#include "platform/fb/fb.h"
#include "platform/settings/registry.h"
#include "support/tempdb.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace cataloguetest {

// The frame the sizes form builds for a W x H mm rectangle, the way the standard model generator
// draws it, added to the model's editor tables and contour 0.
inline void rectangleOutline(geometry::ModelGeometry& m, double W, double H) {
    m.ModelScale = std::max(W, H) / 160;
    const double s = m.ModelScale;
    const double x1 = W >= H ? 160 : W * 160 / H;
    const double y1 = H >= W ? 160 : H * 160 / W;
    m.AddNode(0, 0);
    m.AddNode(0, y1 * s);
    m.AddNode(x1 * s, 0);
    m.AddNode(x1 * s, y1 * s);
    m.AddSegment(0, 0, x1 * s, 0, 0);
    m.AddSegment(x1 * s, 0, x1 * s, y1 * s, 0);
    m.AddSegment(x1 * s, y1 * s, 0, y1 * s, 0);
    m.AddSegment(0, y1 * s, 0, 0, 0);
    using geometry::ContourText;
    m.ContourX[0] = {ContourText(0), ContourText(x1), ContourText(x1), ContourText(0), ContourText(0)};
    m.ContourY[0] = {ContourText(0), ContourText(0), ContourText(y1), ContourText(y1), ContourText(0)};
    m.ContourArcs[0] = QStringList(5, QStringLiteral("0"));
    m.ContourAux[0] = QStringList(4, QStringLiteral("90"));
    m.CellIsOrthogonal[0] = 1;
    m.CurveLow = 0;
}

// Records every message and answers questions with `answer`.
class SilentPrompt : public base::Prompt {
public:
    QStringList errors;
    QStringList infos;
    QStringList asked;
    bool answer = false;
    void reset() {
        errors.clear();
        infos.clear();
        asked.clear();
        answer = false;
    }
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { infos << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& m) override {
        asked << m;
        return answer;
    }
    bool password(const base::PasswordRequest&) override {
        ++passwordsAsked;
        return passwordAnswer;
    }
    int passwordsAsked = 0;
    bool passwordAnswer = false; // what a user typing at the password dialog achieves
};

// One logged-in session on the shipped databases for the whole suite; each test starts from an
// empty catalogue.
class ModelsDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<testsupport::TempFolder>();
        data::createShippedDatabases(folder->path());
        registryDir = std::make_unique<QTemporaryDir>();
        registry = std::make_unique<settings::Registry>(registryDir->filePath(QStringLiteral("r.ini")));
        prompt = std::make_unique<SilentPrompt>();
        auto db = std::make_unique<app::ServerModuleLogin>();
        app::ConnectionTarget target;
        target.folderGlobal = folder->path();
        target.folderOffers = folder->path();
        db->setTarget(target);
        ASSERT_TRUE(db->login("DEMO", "demo"));
        app::LoginContext context;
        context.userName = QStringLiteral("DEMO");
        session = std::make_unique<app::Session>(context, std::move(db),
                                                 app::Session::Services{*prompt, *registry, {}});
        ASSERT_FALSE(session->failed());
    }
    static void TearDownTestSuite() {
        session.reset();
        prompt.reset();
        registry.reset();
        registryDir.reset();
        folder.reset();
    }

    void SetUp() override {
        ASSERT_NE(session, nullptr);
        ASSERT_NE(session->RMSRV(), nullptr);
        exec("delete from MODELI");
        exec("delete from LINII");
        exec("delete from UGOLS");
        nextId = 1;
        prompt->reset();
    }

    static void exec(const QString& sql, const QVariantList& params = {}) {
        fb::Statement s(session->RMSRV()->transaction(data::DbModels), sql);
        for (int i = 0; i < params.size(); ++i)
            s.bind(i, params[i]);
        s.execute();
        session->RMSRV()->transaction(data::DbModels).commitRetaining();
    }
    static int countOf(const QString& sql) {
        fb::Statement s(session->RMSRV()->transaction(data::DbModels), sql);
        s.execute();
        return s.next() ? s.value(0).toInt() : -1;
    }

    // A model with one line and one corner row.
    int addModel(const QString& name, int cells) {
        const int id = nextId++;
        exec("insert into MODELI (ID, NAME, TIP, COLSTV) values (?, ?, 0, ?)", {id, name, cells});
        exec("insert into LINII (ID, X1, Y1, X2, Y2, R, PARENTID) values (?, 0, 0, 160, 0, 0, ?)",
             {id * 10, id});
        exec("insert into UGOLS (ID, NOUG, TIP, XL, YL, XR, YR, PARENTID) values (?, 1, 16, 0, 0, 160, 160, "
             "?)",
             {id * 10, id});
        return id;
    }

    static inline std::unique_ptr<testsupport::TempFolder> folder;
    static inline std::unique_ptr<QTemporaryDir> registryDir;
    static inline std::unique_ptr<settings::Registry> registry;
    static inline std::unique_ptr<SilentPrompt> prompt;
    static inline std::unique_ptr<app::Session> session;
    int nextId = 1;
};

} // namespace cataloguetest
