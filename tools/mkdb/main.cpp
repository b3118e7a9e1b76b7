// ramoset-mkdb FOLDER: creates the shipped databases with demo data in FOLDER, and the demo users'
// models databases with a few ordinary models in each.
#include "catalogue/demomodels.h"
#include "data/shippeddatabases.h"
#include "platform/fb/fb.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        err << "usage: ramoset-mkdb FOLDER\n"
               "Creates RMGlobal.fdb, RMOffers.fdb and RMStore.fdb with demo data in FOLDER, and the\n"
               "models database RM_<user>.fdb of each demo user with the demo models.\n";
        return 2;
    }
    const auto log = [&](const QString& line) {
        err << line << "\n";
        err.flush();
    };
    try {
        data::createShippedDatabases(args[1], {}, log);
        catalogue::CreateDemoModelDatabases(args[1], {}, log);
    } catch (const std::exception& e) {
        err << "ramoset-mkdb: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    return 0;
}
