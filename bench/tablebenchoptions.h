#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdlib>

// Ends a bench that cannot measure: the message on the error output after the bench's name, and
// exit code 2.
[[noreturn]] inline void FailBench(const QString &bench, const QString &message)
{
    QTextStream(stderr) << bench << ": " << message << Qt::endl;
    std::exit(2);
}

// The size and the repeats of a bench over generated order tables.
struct TableBenchOptions
{
    int rows = 100000;
    int repeats = 3;
};

// Reads "--rows N" and "--repeats N" from the program's arguments; anything else fails the bench
// with its usage line.
[[nodiscard]] inline TableBenchOptions ParseTableBenchOptions(const QString &bench,
                                                              const QStringList &arguments)
{
    TableBenchOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        bool isNumber = false;
        const int number = arguments.value(i + 1).toInt(&isNumber);
        if (argument == QLatin1String("--rows") && isNumber && number > 0)
            options.rows = number;
        else if (argument == QLatin1String("--repeats") && isNumber && number > 0)
            options.repeats = number;
        else
            FailBench(bench, QLatin1String("usage: ") + bench +
                                 QLatin1String(" [--rows N] [--repeats N]"));
        ++i;
    }
    return options;
}
