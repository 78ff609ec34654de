// The failure table itself (docs/failure-table.md): every stage by every failure, once; each
// message in the list, each cell's party and next step its message's; each stage driven by a
// test of its family.

#include "FailureTable.h"

#include <QFileInfo>
#include <QSet>
#include <QtTest>

using namespace FailureTable;

class TestFailureTable : public QObject
{
    Q_OBJECT
    Page m_page;

private slots:
    void initTestCase()
    {
        m_page = readPage();
        QVERIFY2(m_page.problems.isEmpty(), qPrintable(m_page.problems.join(QStringLiteral("\n"))));
        // An empty page would pass every check below.
        QVERIFY(!m_page.cells.isEmpty());
        QVERIFY(!m_page.messages.isEmpty());
    }

    void everyStageMeetsEveryFailureOnce()
    {
        QStringList problems;
        QHash<QString, int> seen;
        QSet<QString> stageNames;
        for (const Stage& stage : stages())
            stageNames << stage.name;
        for (const Cell& cell : std::as_const(m_page.cells)) {
            if (!stageNames.contains(cell.stage))
                problems << QStringLiteral("line %1: no stage \"%2\"").arg(cell.line).arg(cell.stage);
            if (!failures().contains(cell.failure))
                problems << QStringLiteral("line %1: no failure \"%2\"").arg(cell.line).arg(cell.failure);
            if (++seen[cell.name()] == 2)
                problems << QStringLiteral("line %1: %2 again").arg(cell.line).arg(cell.name());
        }
        for (const Stage& stage : stages())
            for (const QString& failure : failures())
                if (!seen.contains(stage.name + QStringLiteral(" × ") + failure))
                    problems << QStringLiteral("no cell for %1 × %2").arg(stage.name, failure);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void eachCellSaysWhatItsMessageSays()
    {
        QSet<QString> parties;
        for (const Message& entry : std::as_const(m_page.messages))
            parties << entry.party;
        QStringList problems;
        for (const Cell& cell : std::as_const(m_page.cells)) {
            const QString at = QStringLiteral("line %1 (%2): ").arg(cell.line).arg(cell.name());
            if (!cell.filled()) {
                problems << at + QStringLiteral("not filled in");
                continue;
            }
            if (cell.cannotHappen()) {
                // Why not is the whole point of such a cell.
                if (cell.party != QStringLiteral("—") || cell.nextStep.isEmpty() || cell.nextStep == QStringLiteral("—"))
                    problems << at + QStringLiteral("a cell that cannot happen names no party and says why");
                continue;
            }
            const Message* entry = m_page.message(cell.message);
            if (!entry) {
                problems << at + QStringLiteral("%1 is not in the message list").arg(cell.message);
                continue;
            }
            if (entry->party != cell.party)
                problems << at + QStringLiteral("the party is %1, its message names %2").arg(cell.party, entry->party);
            // A cell where nothing is said may go on to tell what the application does by itself
            // ("nothing to do; ...").
            const bool sameStep = entry->nextStep == cell.nextStep
                || (cell.message == QStringLiteral("—") && cell.nextStep.startsWith(entry->nextStep + QStringLiteral("; ")));
            if (!sameStep)
                problems << at + QStringLiteral("the next step is \"%1\", its message's \"%2\"").arg(cell.nextStep, entry->nextStep);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void everyMessageIsListedOnceWithAParty()
    {
        const QSet<QString> known{QStringLiteral("network"),       QStringLiteral("cloud not reached"),
                                  QStringLiteral("cloud"),         QStringLiteral("sign-in"),
                                  QStringLiteral("account"),       QStringLiteral("transmitter"),
                                  QStringLiteral("configuration"), QStringLiteral("disk"),
                                  QStringLiteral("no one"),        QStringLiteral("—")};
        QStringList problems;
        QSet<QString> keys;
        for (const Message& entry : std::as_const(m_page.messages)) {
            if (!known.contains(entry.party))
                problems << QStringLiteral("line %1: no party \"%2\"").arg(entry.line).arg(entry.party);
            if (keys.contains(entry.key))
                problems << QStringLiteral("line %1: %2 again").arg(entry.line).arg(entry.key);
            keys << entry.key;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A stage whose family has no test would be a table without its test.
    void everyFamilyHasItsTest()
    {
        QSet<QString> families;
        for (const Stage& stage : stages())
            families << stage.family;
        for (const QString& family : std::as_const(families)) {
            const QString path = QStringLiteral(TU_TESTS_DIR "/FailureTable/tst_failure_table_%1.cpp").arg(family);
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        }
    }
};

QTEST_MAIN(TestFailureTable)
#include "tst_failure_table.moc"
