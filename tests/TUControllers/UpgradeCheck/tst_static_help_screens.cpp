#include "TestEnvironment.h"

#include "TUControllers/UpgradeCheck/StaticHelpScreens.h"
#include "TUExtensions/ShellPalette.h"
#include "platform/Storyboard.h"

#include <QPushButton>
#include <QtTest>

// The three help sheets: opened by their scene identifiers, back closes them, and two of them
// title their back button in the palette's "appColor".

class TestStaticHelpScreens : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void sheets_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("restyled");
        QTest::newRow("transmitter serial") << "TesalineFindTxSerialViewController" << false;
        QTest::newRow("insertion date") << "TessalineInsertionDateViewController" << true;
        QTest::newRow("sensor serial") << "TesalineFindSensorSerialNumberViewController" << true;
    }
    void sheets()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, restyled);
        QWidget opener;
        opener.show();
        auto* sheet = qobject_cast<StaticHelpScreen*>(Storyboard::instantiate(identifier, &opener));
        QVERIFY(sheet);
        sheet->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        sheet->open();
        QTRY_VERIFY(sheet->isVisible());
        sheet->hideZoomButton();
        QTRY_VERIFY(!sheet->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(sheet->isVisible());
        auto* back = sheet->findChild<QPushButton*>();
        QVERIFY(back);
        const QColor appColor = *ShellPalette::named(QStringLiteral("appColor"));
        QCOMPARE(back->palette().color(QPalette::ButtonText) == appColor, restyled);
        back->click();
        QVERIFY(!sheet->isVisible());
        QVERIFY(opener.isVisible());
    }
};

QTEST_MAIN(TestStaticHelpScreens)
#include "tst_static_help_screens.moc"
