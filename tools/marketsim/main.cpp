#include "demodata.h"
#include "marketsimulator.h"
#include "trackarea.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marketsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local marketplace simulator (loopback only)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Accounts and orders from this JSON file."),
                                        QStringLiteral("file"));
    parser.addOption(dataOption);
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Seed of the generated accounts and orders."),
        QStringLiteral("seed"), QStringLiteral("1"));
    parser.addOption(seedOption);
    const QCommandLineOption demoOption(
        QStringLiteral("demo"), QStringLiteral("The demo's accounts and orders of the last week."));
    parser.addOption(demoOption);
    parser.process(application);

    MarketSimulator simulator;
    if (parser.isSet(dataOption)) {
        QString error;
        std::optional<MarketData> data = MarketData::load(parser.value(dataOption), &error);
        if (!data) {
            QTextStream(stderr) << "marketsim: " << error << '\n';
            return 1;
        }
        simulator.marketplace().setInitialData(std::move(*data));
    } else if (parser.isSet(demoOption)) {
        const QDateTime now = QDateTime::currentDateTime();
        simulator.marketplace().setInitialData(DemoMarketData(now));
        const QHash<QString, SimTrack> tracks = DemoTracks(simulator.marketplace().data(), now);
        for (auto track = tracks.cbegin(); track != tracks.cend(); ++track)
            simulator.marketplace().tracks().setTrack(track.key(), track.value());
    } else {
        simulator.marketplace().setInitialData(
            MarketData::generated(parser.value(seedOption).toUInt()));
    }
    if (simulator.listen(parser.value(portOption).toUShort()) == 0) {
        QTextStream(stderr) << "marketsim: cannot listen on 127.0.0.1\n";
        return 1;
    }
    // The first line tells a starting script where the simulator listens.
    QTextStream(stdout) << simulator.origin() << Qt::endl;
    return QCoreApplication::exec();
}
