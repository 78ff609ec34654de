#pragma once

#include "AppUnderTest.h"
#include "AuditRecords.h"

#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

// The steps of the road that every end-to-end test takes on its way to what it looks at.
// Each checks as it goes; a caller stops when one failed (ROAD_STEP).
#define ROAD_STEP(step)                 \
    do {                                \
        step;                           \
        if (QTest::currentTestFailed()) \
            return;                     \
    } while (false)

namespace road {

inline const QString kEmail = QStringLiteral("patient+tx@example.com");
inline const QString kPassword = QStringLiteral("Tessa line&1=%");

inline bool visible(AppUnderTest& app, const QString& name)
{
    return app.state(name).value("visible").toBool();
}

inline bool transmitterShown(AppUnderTest& app)
{
    return app.visibleTexts().contains(QStringLiteral("SN 4711"));
}

// The run's screen past the cloud's checks: the transmitter's own answer takes it from 50 % on
// at the next tick, which may fall between two looks of the test.
inline bool runPastHalfWay(AppUnderTest& app)
{
    static const QRegularExpression kUnderWay(QStringLiteral("^[5-9]\\d% of upgrade completed\\. Please wait\\.\\.\\.$"));
    return !app.visibleTexts().filter(kUnderWay).isEmpty();
}

// What the user sees, without the long release notes, for a failure's description.
inline QString shortTexts(AppUnderTest& app)
{
    return app.visibleTexts().filter(QRegularExpression("^.{1,60}$")).join(" | ");
}

// The quiz choices the user sees marked, by name, sorted.
inline QStringList markedChoices(AppUnderTest& app)
{
    QStringList names;
    for (const QJsonValue& b : app.request({{"op", "visibleButtons"}}).value("buttons").toArray())
        if (b.toObject().value("checked").toBool() && !b.toObject().value("accessibleName").toString().isEmpty())
            names.append(b.toObject().value("accessibleName").toString());
    names.sort();
    return names;
}

// The audit records the cloud received, in order, each as "<ErrorCode>/<PelStateID>", and each
// for the user's transmitter.
inline QStringList auditsReceived(AppUnderTest& app)
{
    QStringList audits;
    for (const QJsonObject& entry : app.cloudJournal()) {
        const QString body = entry.value("body").toString();
        if (entry.value("path") != QLatin1String("/api/Pel/SetPelAuditHistory"))
            continue;
        if (!body.contains(QLatin1String(R"("TransmitterID":"4711")")))
            audits.append(QStringLiteral("for another transmitter"));
        audits.append(auditCodeAndState(body));
    }
    return audits;
}

// The e-mails the cloud was asked to send, their form fields in order.
inline QList<QJsonObject> mailsSent(AppUnderTest& app)
{
    QList<QJsonObject> mails;
    for (const QJsonObject& entry : app.cloudJournal())
        if (entry.value("path") == QLatin1String("/api/pel/SendPelEmail"))
            mails.append(entry.value("form").toObject());
    return mails;
}

// What the app's window shows after `step`, its sheets included, checked the way the widget
// tests check theirs (tests/support/WindowCheck.h): the page whole, nothing cut or doubled.
inline void windowCheck(AppUnderTest& app, const QString& step)
{
    QVERIFY(app.advance(500));  // the page's slides run on the app clock
    const QJsonObject answer = app.request({{"op", "windowCheck"}, {"step", step}});
    QVERIFY2(AppUnderTest::ok(answer), qPrintable(answer.value("error").toString()));
    QStringList faults;
    for (const QJsonValue& fault : answer.value("faults").toArray())
        faults.append(fault.toString());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

// What the user sees at `stage`, checked whole (see windowCheck) and pictured, into
// TU_SCREENSHOT_DIR, else the test's home folder.
inline void snap(AppUnderTest& app, const QString& stage)
{
    ROAD_STEP(windowCheck(app, stage));  // lets the page's slides end on the app clock
    const QString path = qEnvironmentVariable("TU_SCREENSHOT_DIR", app.environment().root()) + u'/' + stage + ".png";
    QVERIFY2(app.grab(path), qPrintable(path));
    QVERIFY(QImage(path).width() > 100);
}

// The licence shown at the first start, accepted.
inline void acceptLicence(AppUnderTest& app)
{
    QVERIFY2(app.advanceUntil([&] { return visible(app, "btAccept_ViewEula"); }, 120000), qPrintable(shortTexts(app)));
    QVERIFY(app.click("btAccept_ViewEula"));
}

// The sign-in form filled in and sent as soon as it opens, which is once the start-up has made
// its licence decision: a press before that would not be kept.
inline void sendSignIn(AppUnderTest& app)
{
    QVERIFY2(app.advanceUntil([&] { return visible(app, "btSignIn") && app.state("btSignIn").value("enabled").toBool(); },
                              120000),
             qPrintable(shortTexts(app)));
    QVERIFY(app.setText("tfEmailNew", kEmail));
    QVERIFY(app.setText("tfPasswordSecure", kPassword));
    QVERIFY(app.click("btSignIn"));
}

// From the sign-in form to the home screen with the transmitter identified.
inline void signIn(AppUnderTest& app)
{
    ROAD_STEP(sendSignIn(app));
    QVERIFY2(app.advanceUntil([&] { return transmitterShown(app); }, 120000), qPrintable(shortTexts(app)));
}

// From the home screen to the upgrade page's start button, the release notes confirmed (an
// offer whose quiz is passed already, cloud-sim's `--upgrade-case quiz-passed`).
inline void openUpgradeStart(AppUnderTest& app)
{
    QVERIFY2(app.advanceUntil([&] { return app.clickText("Check for Upgrades"); }, 60000), qPrintable(shortTexts(app)));
    QVERIFY2(app.advanceUntil([&] { return app.showsText("Start Transmitter Upgrade"); }, 120000),
             qPrintable(shortTexts(app)));
    QVERIFY(app.clickText("I have reviewed the list of changes to my system."));
}

// A fresh app, signed in and at the upgrade page's start button; `cloudOptions` go to cloud-sim
// as well.
inline void signedInAtUpgradeStart(AppUnderTest& app, const QStringList& cloudOptions = {})
{
    QVERIFY2(app.start(false, QStringList{QStringLiteral("--upgrade-case"), QStringLiteral("quiz-passed")} + cloudOptions),
             qPrintable(app.error()));
    ROAD_STEP(acceptLicence(app));
    ROAD_STEP(signIn(app));
    ROAD_STEP(openUpgradeStart(app));
}

} // namespace road
