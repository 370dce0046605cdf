#include "updater/versionnumber.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The updater reads the version of the built main program the way it reads an installed one.
class TestInstalledVersion : public QObject
{
    Q_OBJECT

private slots:
    void mainProgramCarriesItsVersion()
    {
        QCOMPARE(ReadFileVersionText(QStringLiteral(DORRIK_MAIN_EXECUTABLE)),
                 QStringLiteral(DORRIK_PROJECT_VERSION));
    }
};

QTEST_GUILESS_MAIN(TestInstalledVersion)
#include "tst_installedversion.moc"
