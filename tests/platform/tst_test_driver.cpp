// The test driver acts only as a person could: a control behind an open sheet cannot be
// clicked or typed into, while the sheet's own can.
#include "TestEnvironment.h"

#include "platform/TestDriver.h"

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

class TestTestDriver : public QObject
{
    Q_OBJECT
private slots:
    void nothingBehindAnOpenSheet()
    {
        // The socket file lives in a private temporary folder built from the environment's
        // template, which TestEnvironment supplies.
        QTemporaryDir folder(TestEnvironment::socketFolderTemplate());
        QVERIFY(folder.isValid());
        const QString socketName = folder.filePath(QStringLiteral("driver"));
        // startFromEnvironment reads this variable to find the socket name it listens on, so the
        // variable must be set first.
        qputenv("TESSALINE_TEST_DRIVER", socketName.toLocal8Bit());
        TestDriver::startFromEnvironment();

        QWidget window;
        auto* behind = new QPushButton(QStringLiteral("Next"), &window);
        behind->setObjectName(QStringLiteral("behind"));
        auto* field = new QLineEdit(&window);
        field->setObjectName(QStringLiteral("field"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(behind);
        layout->addWidget(field);
        int behindClicks = 0;
        // Counting the clicks shows whether a refused request reached the button anyway.
        connect(behind, &QPushButton::clicked, this, [&] { ++behindClicks; });
        window.show();

        QLocalSocket socket;
        socket.connectToServer(socketName);
        QTRY_VERIFY(socket.state() == QLocalSocket::ConnectedState);
        // The driver answers from this thread's event loop.
        const auto ask = [&](const QJsonObject& request) -> QJsonObject {
            socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
            socket.flush();
            // Waits up to 5 s. On timeout readLine returns nothing, the parsed object is empty,
            // and "ok" reads as false.
            const QDeadlineTimer deadline(5000);
            while (!socket.canReadLine() && !deadline.hasExpired())
                QTest::qWait(5);
            return QJsonDocument::fromJson(socket.readLine()).object();
        };
        const QJsonObject clickBehind{{"op", "click"}, {"name", "behind"}};
        // With no sheet open, clicking a control by its object name succeeds.
        QVERIFY(ask(clickBehind).value("ok").toBool());
        QCOMPARE(behindClicks, 1);
        // A numbered request's answer carries its number, refused ones too: a driver that stopped
        // waiting for one answer never takes it for the next.
        QCOMPARE(ask({{"op", "state"}, {"name", "behind"}, {"id", 41}}).value("id").toInt(), 41);
        // An unknown control name is refused, and the answer still carries the request's id.
        QCOMPARE(ask({{"op", "click"}, {"name", "nowhere"}, {"id", 42}}).value("id").toInt(), 42);

        auto* sheet = new QDialog(&window);
        auto* close = new QPushButton(QStringLiteral("Close"), sheet);
        (new QVBoxLayout(sheet))->addWidget(close);
        connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
        // open() shows the dialog as window-modal over the window, which is what the driver treats
        // as an open sheet.
        sheet->open();
        QTRY_VERIFY(sheet->isVisible());

        const QJsonObject refused = ask(clickBehind);
        QVERIFY(!refused.value("ok").toBool());
        QVERIFY2(refused.value("error").toString().contains("open sheet"), qPrintable(refused.value("error").toString()));
        // A click by visible text and typing into the field are refused as well, not just a click
        // by name.
        QVERIFY(!ask({{"op", "clickText"}, {"text", "Next"}}).value("ok").toBool());
        QVERIFY(!ask({{"op", "setText"}, {"name", "field"}, {"text", "typed"}}).value("ok").toBool());
        QCOMPARE(behindClicks, 1);
        QCOMPARE(field->text(), QString());

        // The sheet's own button can still be clicked while the sheet is open; clicking it rejects
        // and closes the sheet.
        QVERIFY(ask({{"op", "clickText"}, {"text", "Close"}}).value("ok").toBool());
        QTRY_VERIFY(!sheet->isVisible());
        // Once the sheet is closed, the control behind it can be clicked again.
        QVERIFY(ask(clickBehind).value("ok").toBool());
        QCOMPARE(behindClicks, 2);
    }
};

QTEST_MAIN(TestTestDriver)
#include "tst_test_driver.moc"
