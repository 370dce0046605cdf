#include "marketsimulator.h"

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
    parser.process(application);

    MarketSimulator simulator;
    if (simulator.listen(parser.value(portOption).toUShort()) == 0) {
        QTextStream(stderr) << "marketsim: cannot listen on 127.0.0.1\n";
        return 1;
    }
    // The first line tells a starting script where the simulator listens.
    QTextStream(stdout) << simulator.origin() << Qt::endl;
    return QCoreApplication::exec();
}
