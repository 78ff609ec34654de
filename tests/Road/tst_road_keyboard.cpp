#include "RoadSteps.h"

#include <QtTest>

// The whole road with the keyboard alone: every press is a key delivered to the window that
// has the keyboard, as the platform delivers a real one (no clicks, no calls into the app).
// After each step the window must show a whole page whose controls all have a name.
namespace {

using road::shortTexts;
using road::visible;

// With TU_SCREENSHOT_DIR set, the window after each key, numbered in the order pressed.
void shoot(AppUnderTest& app, const QString& key)
{
    static int count = 0;
    const QString folder = qEnvironmentVariable("TU_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    (void)app.advance(500);  // the slides come to rest
    (void)app.grab(QStringLiteral("%1/keyboard-%2-%3.png").arg(folder).arg(++count, 3, 10, QLatin1Char('0')).arg(key));
}

bool press(AppUnderTest& app, const QString& key)
{
    const QJsonObject answer = app.request({{"op", "key"}, {"key", key}});
    if (!AppUnderTest::ok(answer))
        qWarning("%s: %s", qPrintable(key), qPrintable(answer.value("error").toString()));
    shoot(app, key);
    return AppUnderTest::ok(answer);
}

bool type(AppUnderTest& app, const QString& text)
{
    const bool typed = AppUnderTest::ok(app.request({{"op", "key"}, {"text", text}}));
    shoot(app, QStringLiteral("text"));
    return typed;
}

// What the focused control is called: its accessible name, else its text.
QString focused(const QJsonObject& focus)
{
    if (!AppUnderTest::ok(focus))
        return QStringLiteral("(nothing focused)");
    const QString name = focus.value("accessibleName").toString();
    return name.isEmpty() ? focus.value("text").toString() : name;
}

// Tab until the control called `name` (or of that object name) has the focus, within about
// a round of the page; the controls passed on the way are named in the failure. The focus
// must show on it.
void tabTo(AppUnderTest& app, const QString& name, int maxTabs = 30)
{
    QStringList passed;
    for (int i = 0; i <= maxTabs; ++i) {
        const QJsonObject focus = app.request({{"op", "focus"}});
        const QString now = focused(focus);
        if (now == name || focus.value("name").toString() == name) {
            QVERIFY2(app.request({{"op", "focus"}, {"shown", true}}).value("focusShown").toBool(),
                     qPrintable(name + " does not show its focus"));
            return;
        }
        passed << now;
        QVERIFY2(press(app, QStringLiteral("Tab")), qPrintable("on the way to " + name));
        (void)app.advance(0);
    }
    QFAIL(qPrintable(QStringLiteral("Tab never reached \"%1\"; it went: %2").arg(name, passed.join(" > "))));
}

// The window after `step`: a whole page at each size, every control named.
void windowWhole(AppUnderTest& app, const QString& step)
{
    const QJsonObject check = app.request({{"op", "windowCheck"}, {"step", step}});
    QVERIFY2(AppUnderTest::ok(check), qPrintable(check.value("error").toString()));
    QStringList faults;
    for (const char* kind : {"faults", "unnamed"})
        for (const QJsonValue& fault : check.value(QLatin1String(kind)).toArray())
            faults << fault.toString();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n  ")));
    // Tab reads the window as a user does: down a column, or on to a column to the right;
    // back to the top only once, when the round starts again.
    const QJsonArray chain = check.value("tabChain").toArray();
    QStringList order;
    int backwards = 0;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        const QJsonObject b = chain[i].toObject();
        order << b.value("name").toString();
        if (i == 0)
            continue;
        const QJsonObject a = chain[i - 1].toObject();
        const bool below = b.value("y").toInt() + 4 >= a.value("y").toInt();
        const bool columnToTheRight = b.value("x").toInt() >= a.value("x").toInt() + a.value("width").toInt();
        if (!below && !columnToTheRight)
            ++backwards;
    }
    QVERIFY2(backwards <= 1, qPrintable(step + ": Tab goes back and forth: " + order.join(" > ")));
}


} // namespace

class TestRoadKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void licenceToUpgradeComplete()
    {
        AppUnderTest app;
        QVERIFY2(app.start(), qPrintable(app.error()));

        // The licence: Tab to Accept, Space presses it.
        QVERIFY2(app.advanceUntil([&] { return visible(app, "btAccept_ViewEula"); }, 120000), qPrintable(shortTexts(app)));
        ROAD_STEP(windowWhole(app, "licence"));
        ROAD_STEP(tabTo(app, "Accept"));
        QVERIFY(press(app, "Space"));

        // The sign-in form: typed into, Tab between the fields, Enter sends it.
        QVERIFY2(app.advanceUntil([&] { return visible(app, "btSignIn") && app.state("btSignIn").value("enabled").toBool(); },
                                  120000),
                 qPrintable(shortTexts(app)));
        ROAD_STEP(windowWhole(app, "sign-in form"));
        QVERIFY(app.state("tfEmailNew").value("visible").toBool());
        ROAD_STEP(tabTo(app, "tfEmailNew"));
        QVERIFY(type(app, road::kEmail));
        QVERIFY(press(app, "Tab"));
        QCOMPARE(app.request({{"op", "focus"}}).value("name").toString(), QStringLiteral("tfPasswordSecure"));
        QVERIFY(type(app, road::kPassword));
        QVERIFY(press(app, "Return"));
        QVERIFY2(app.advanceUntil([&] { return road::transmitterShown(app); }, 120000), qPrintable(shortTexts(app)));
        ROAD_STEP(windowWhole(app, "signed in"));

        // The upgrade page: its check, the release notes confirmed with Space, the quiz
        // started with Enter.
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Check for Upgrades"); }, 60000), qPrintable(shortTexts(app)));
        ROAD_STEP(tabTo(app, "Check for Upgrades"));
        QVERIFY(press(app, "Return"));
        // While the page waits the keyboard stays on it, never on "Log out", where a Space
        // would sign the user out; the page that comes gives it to its own control.
        QVERIFY(focused(app.request({{"op", "focus"}})) != QLatin1String("Log out"));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Start Quiz"); }, 120000), qPrintable(shortTexts(app)));
        ROAD_STEP(windowWhole(app, "release notes"));
        QCOMPARE(focused(app.request({{"op", "focus"}})), QStringLiteral("I have reviewed the list of changes to my system."));
        ROAD_STEP(tabTo(app, "I have reviewed the list of changes to my system."));
        QVERIFY(press(app, "Space"));
        QVERIFY(app.request({{"op", "focus"}}).value("checked").toBool());
        ROAD_STEP(tabTo(app, "Start Quiz"));
        QVERIFY(press(app, "Return"));
        QVERIFY(focused(app.request({{"op", "focus"}})) != QLatin1String("Log out"));

        // The quiz: the saved progress marks the first question's right choices. Space takes
        // one back and marks the other answers, Enter goes on; the quiz fails once.
        const QStringList bothRight{"Keep the computer connected to the internet", "Keep the transmitter in the cradle"};
        QVERIFY2(app.advanceUntil([&] { return road::markedChoices(app) == bothRight; }, 10000),
                 qPrintable(road::markedChoices(app).join(" | ")));
        // The quiz's first choice has the keyboard.
        const QJsonObject firstChoice = app.request({{"op", "focus"}});
        QVERIFY2(QStringList({"QCheckBox", "QRadioButton"}).contains(firstChoice.value("class").toString()),
                 qPrintable(focused(firstChoice)));
        const auto answer = [&](const QString& question, const QString& choice, bool marked) {
            QVERIFY2(app.advanceUntil([&] { return app.showsText(question); }, 10000), qPrintable(shortTexts(app)));
            ROAD_STEP(windowWhole(app, question));
            ROAD_STEP(tabTo(app, choice));
            QVERIFY(press(app, "Space"));
            QVERIFY2(road::markedChoices(app).contains(choice) == marked, qPrintable(road::markedChoices(app).join(" | ")));
            ROAD_STEP(tabTo(app, "Next"));
            QVERIFY(press(app, "Return"));
        };
        ROAD_STEP(answer("Question 1 of 3", "Keep the computer connected to the internet", false));
        ROAD_STEP(answer("Question 2 of 3", "True", true));
        ROAD_STEP(answer("Question 3 of 3", "Leave the transmitter in the cradle and try again", true));

        // The failure sheet: Escape would change the quiz, so it stays; Enter on Resume Quiz
        // retries the question answered wrongly.
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Resume Quiz"); }, 30000), qPrintable(shortTexts(app)));
        ROAD_STEP(windowWhole(app, "quiz failed"));
        QVERIFY(app.request({{"op", "focus"}}).value("sheet").toBool());
        QVERIFY(press(app, "Escape"));
        QVERIFY(app.advance(100));
        QVERIFY(app.showsText("Resume Quiz"));
        ROAD_STEP(tabTo(app, "Resume Quiz"));
        QVERIFY(press(app, "Return"));
        ROAD_STEP(answer("Question 1 of 1", "Keep the computer connected to the internet", true));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Quiz Complete!"); }, 30000), qPrintable(shortTexts(app)));
        ROAD_STEP(windowWhole(app, "quiz complete"));

        // The run, started with Enter, to its end.
        ROAD_STEP(tabTo(app, "Start Transmitter Upgrade"));
        QVERIFY(press(app, "Return"));
        QVERIFY2(app.advanceUntil([&] { return road::runPastHalfWay(app); }, 300000, 200, 25),
                 qPrintable(shortTexts(app)));
        ROAD_STEP(windowWhole(app, "upgrade running"));
        // Escape during the run cancels nothing; Alt+F4, the close key where no window manager
        // takes it, closes nothing and says why, until the run has ended.
        QVERIFY(press(app, "Escape"));
        QVERIFY(press(app, "Alt+F4"));
        const QString refusal = QStringLiteral("Your transmitter's firmware is being upgraded. Closing the application or "
                                               "logging out now could leave your transmitter unusable.\n\nYou can close "
                                               "the application when the upgrade has ended.");
        QVERIFY2(app.showsText(refusal), qPrintable(shortTexts(app)));
        ROAD_STEP(windowWhole(app, "close refused during the run"));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Upgrade Complete"); }, 900000, 200, 25),
                 qPrintable(shortTexts(app) + "\n" + app.appOutput().right(3000)));
        QVERIFY(!app.showsText(refusal));
        ROAD_STEP(windowWhole(app, "upgrade complete"));
        QCOMPARE(road::mailsSent(app).size(), 1);

        // Signed out with the keyboard: what is typed next goes into the sign-in form.
        ROAD_STEP(tabTo(app, "Log out"));
        QVERIFY(press(app, "Space"));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Are you sure you want to log out?"); }, 10000),
                 qPrintable(shortTexts(app)));
        ROAD_STEP(tabTo(app, "Log out"));
        QVERIFY(press(app, "Space"));
        QVERIFY2(app.advanceUntil([&] { return visible(app, "tfEmailNew"); }, 60000), qPrintable(shortTexts(app)));
        QVERIFY(app.advance(500));
        QCOMPARE(app.request({{"op", "focus"}}).value("name").toString(), QStringLiteral("tfEmailNew"));
        QVERIFY(type(app, road::kEmail));
        QCOMPARE(app.state("tfEmailNew").value("text").toString(), road::kEmail);
    }
};

QTEST_MAIN(TestRoadKeyboard)
#include "tst_road_keyboard.moc"
