// ramoset-informer: answers the program's question where the databases of a set are.
//   ramoset-informer --config FILE [--listen ADDRESS:PORT]

#include "informer/informerconfig.h"
#include "informer/informerservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <cstdio>

// Checks the command line and the config file before opening the port, then hands control to the
// event loop, where the service answers clients. Exit code 2 means a bad option or config, 1 means
// the address could not be bound; otherwise the event loop's own code is returned. The config
// parsed here serves as a startup check and gives the set count, while the service is given just
// the path.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ramoset-informer"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss} %{type}: %{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tells Ramoset where the databases of a set are."));
    parser.addHelpOption();
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("INI file, one [N] section per set."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Address and port (default 127.0.0.1:2321; port 0 picks one)."),
        QStringLiteral("ADDRESS:PORT"), QStringLiteral("127.0.0.1:2321"));
    parser.addOption(configOption);
    parser.addOption(listenOption);
    // Prints the help or an error for an unknown option and exits the process itself, so the code
    // below sees only options that parsed.
    parser.process(application);

    if (!parser.isSet(configOption)) {
        std::fputs("ramoset-informer: --config FILE is required\n", stderr);
        return 2;
    }
    const QString configPath = parser.value(configOption);
    QString error;
    const auto config = informer::InformerConfig::load(configPath, &error);
    if (!config) {
        std::fprintf(stderr, "ramoset-informer: %s\n", qPrintable(error));
        return 2;
    }

    // This only warns; startup goes on.
    if (QFileInfo(configPath).permissions() & QFileDevice::ReadOther)
        std::fprintf(stderr,
                     "ramoset-informer: warning: %s holds database passwords and is readable by everyone\n",
                     qPrintable(configPath));

    const QString listen = parser.value(listenOption);
    // The last colon is the separator, so an IPv6 address keeps its own: "::1:2321" gives "::1"
    // and 2321.
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = colon > 0 ? listen.mid(colon + 1).toUInt(&portOk) : 0;
    QHostAddress address;
    // The range test must precede the quint16 cast below, which would turn 65537 into port 1.
    if (colon <= 0 || !portOk || port > 65535 || !address.setAddress(listen.left(colon))) {
        std::fprintf(stderr, "ramoset-informer: bad --listen %s (expected ADDRESS:PORT)\n",
                     qPrintable(listen));
        return 2;
    }

    informer::InformerService service(configPath);
    if (!service.listen(address, quint16(port))) {
        std::fprintf(stderr, "ramoset-informer: cannot listen on %s: %s\n", qPrintable(listen),
                     qPrintable(service.errorString()));
        return 1;
    }
    // Asks the service for the port, since with port 0 the system picks the number.
    std::printf("listening on %s:%u with %zu set(s)\n", qPrintable(address.toString()),
                unsigned(service.port()), config->size());
    // Piped stdout is usually block-buffered, so without the flush a waiting parent process might
    // not see this line while exec() runs.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
