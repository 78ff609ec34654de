// The check of what a window shows (tests/support/WindowCheck): each fault it is there to
// find, in a small window that has just that fault, and a sound window that has none.

#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "WindowCheck.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Builder = std::function<QWidget*()>;

// A window of 600 by 400 (minimum 400 by 300) whose content is `content`.
QWidget* windowWith(const std::function<void(QWidget* content)>& fill)
{
    // The window has no parent, so the caller owns it: the tests hold it in a std::unique_ptr. Its
    // minimum of 400 by 300 lies below the starting 600 by 400, so the window can still be made
    // smaller than it starts.
    auto* window = new QMainWindow;
    window->setMinimumSize(400, 300);
    window->resize(600, 400);
    auto* content = new QWidget;
    window->setCentralWidget(content);
    // fill runs after setCentralWidget, so the content widget is already in the window when
    // children are parented to it or placed with setGeometry.
    fill(content);
    return window;
}

// A window expected to yield no fault. Its heading repeats the text of the "Continue" button and
// two labels both read "---", so these repeats pass, unlike the two "OK" buttons further down.
QWidget* sound()
{
    return windowWith([](QWidget* content) {
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("Continue")));  // a heading naming the action
        auto* text = new QLabel(QStringLiteral("A sentence that wraps when the window is narrow enough for it to wrap."));
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addWidget(new QLabel(QStringLiteral("---")));
        layout->addWidget(new QLabel(QStringLiteral("---")));
        // The stretch takes the spare height and keeps the button row at the bottom. The stretch
        // inside the row pushes both buttons to the right.
        layout->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new QPushButton(QStringLiteral("Cancel")));
        row->addWidget(new QPushButton(QStringLiteral("Continue")));
        layout->addLayout(row);
    });
}

} // namespace

// Registers Builder as a meta-type, which QTest::addColumn<Builder> and QFETCH need in order to
// carry a std::function through the data table.
Q_DECLARE_METATYPE(Builder)

class TestWindowCheck : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void soundWindowHasNoFault()
    {
        std::unique_ptr<QWidget> window(sound());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(WindowCheck::faults(window.get(), QStringLiteral("sound")), QStringList());
        // Whatever the check does to the window, it must end at the 600 by 400 it began with.
        QCOMPARE(window->size(), QSize(600, 400));
    }

    // The check leaves the window as it found it: its size and where it was scrolled to.
    void leavesTheWindowAsItWas()
    {
        QMainWindow window;
        window.setMinimumSize(400, 300);
        window.resize(600, 400);
        auto* area = new QScrollArea;
        auto* tall = new QWidget;
        // A child 3000 high inside a 400-high window gives the scroll area a long vertical range.
        tall->setMinimumSize(200, 3000);
        area->setWidget(tall);
        area->setWidgetResizable(true);
        window.setCentralWidget(area);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(bar->maximum());
        const int end = bar->value();
        // end is read back rather than assumed, and it must be above zero so that there is a
        // scroll position to lose.
        QVERIFY(end > 0);
        QCOMPARE(WindowCheck::faults(&window, QStringLiteral("scrolled")), QStringList());
        QCOMPARE(window.size(), QSize(600, 400));
        QCOMPARE(bar->value(), end);
    }

    // Each row pairs a builder for a window with one fault and a fragment of the line that fault
    // should produce. The builder runs only in eachFault, so each row gets a fresh window.
    void eachFault_data()
    {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no page") << Builder([] {
            auto* window = new QMainWindow;
            window->resize(600, 400);
            return window;
        }) << u"QMainWindow shows no page"_qs;
        QTest::newRow("two pages of a stack") << Builder([] {
            return windowWith([](QWidget* content) {
                auto* stack = new QStackedLayout(content);
                stack->addWidget(new QLabel(QStringLiteral("first page")));
                auto* second = new QLabel(QStringLiteral("second page"));
                stack->addWidget(second);
                // A stacked layout shows only its current page, here the first one added. Showing
                // the second by hand makes two pages visible at once.
                second->show();
            });
        }) << u"QLabel \"second page\" is visible beside the page"_qs;
        QTest::newRow("two pages in one place") << Builder([] {
            return windowWith([](QWidget* content) {
                auto* grid = new QGridLayout(content);
                grid->addWidget(new QWidget, 0, 0);
                grid->addWidget(new QWidget, 0, 0);
            });
        }) << u"is visible at once with QWidget in one place"_qs;
        QTest::newRow("label cut at the side") << Builder([] {
            return windowWith([](QWidget* content) {
                auto* label = new QLabel(QStringLiteral("Transmitter / Firmware"), content);
                // A width of 40 pixels is far less than this text needs on one line.
                label->setGeometry(10, 10, 40, 30);
            });
        }) << u"QLabel \"Transmitter / Firmware\" is cut off"_qs;
        QTest::newRow("wrapped past its height") << Builder([] {
            return windowWith([](QWidget* content) {
                auto* label = new QLabel(QStringLiteral("Sorry! All questions must be answered\ncorrectly and completely."),
                                         content);
                label->setWordWrap(true);
                // The text has a hard line break, so even wrapped at 300 pixels it takes at least
                // two lines, which is more than the 20 pixels of height it is given.
                label->setGeometry(10, 10, 300, 20);
            });
        }) << u"is cut off: its wrapped text needs"_qs;
        QTest::newRow("button cut") << Builder([] {
            return windowWith([](QWidget* content) {
                (new QPushButton(QStringLiteral("Save and Continue Later"), content))->setGeometry(10, 10, 60, 30);
            });
        }) << u"QPushButton \"Save and Continue Later\" is cut off"_qs;
        QTest::newRow("outside its parent") << Builder([] {
            return windowWith([](QWidget* content) {
                auto* box = new QWidget(content);
                // The box is 100 wide. The button starts at 80 inside it and is 60 wide, so it
                // reaches 140 in the box's coordinates.
                box->setGeometry(10, 10, 100, 100);
                (new QPushButton(QStringLiteral("Go"), box))->setGeometry(80, 10, 60, 30);
            });
        }) << u"QPushButton \"Go\" lies outside its parent"_qs;
        // Previous covers x 10 to 130 and y 10 to 40, and Next covers x 100 to 220 and y 20 to 50,
        // so they share x 100 to 130, y 20 to 40. The expected line names the later button first.
        QTest::newRow("controls overlap") << Builder([] {
            return windowWith([](QWidget* content) {
                (new QPushButton(QStringLiteral("Previous"), content))->setGeometry(10, 10, 120, 30);
                (new QPushButton(QStringLiteral("Next"), content))->setGeometry(100, 20, 120, 30);
            });
        }) << u"QPushButton \"Next\" overlaps QPushButton \"Previous\""_qs;
        QTest::newRow("two controls with one text") << Builder([] {
            return windowWith([](QWidget* content) {
                auto* layout = new QVBoxLayout(content);
                layout->addWidget(new QPushButton(QStringLiteral("OK")));
                layout->addWidget(new QPushButton(QStringLiteral("OK")));
            });
        }) << u"shows the same text as QPushButton \"OK\""_qs;
        QTest::newRow("reached only sideways") << Builder([] {
            return windowWith([](QWidget* content) {
                auto* model = new QStandardItemModel(3, 4, content);
                auto* table = new QTableView;
                table->setModel(model);
                // Four columns of 300 pixels need 1200 pixels, twice the window's 600, so some
                // columns lie beyond the view's right edge.
                for (int column = 0; column < 4; ++column)
                    table->setColumnWidth(column, 300);
                (new QVBoxLayout(content))->addWidget(table);
            });
        }) << u"reached only by scrolling sideways"_qs;
        QTest::newRow("column title cut") << Builder([] {
            return windowWith([](QWidget* content) {
                auto* model = new QStandardItemModel(3, 2, content);
                model->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Transmitter / Firmware")});
                auto* table = new QTableView;
                table->setModel(model);
                // Only the second column is narrowed to 40 pixels, too narrow for its title. The
                // "Date" column keeps its default width.
                table->setColumnWidth(1, 40);
                (new QVBoxLayout(content))->addWidget(table);
            });
        }) << u"cuts the title \"Transmitter / Firmware\""_qs;
        QTest::newRow("sheet outside the window") << Builder([] {
            QWidget* window = sound();
            auto* sheet = new QDialog(window);
            sheet->resize(300, 200);
            // The zero-delay timer runs once the event loop turns, after show(). It puts the
            // dialog's left edge 50 pixels inside the window's right edge, which leaves most of
            // its 300 width outside. The dialog is a child of the window, so it is deleted with
            // it.
            QTimer::singleShot(0, sheet, [sheet, window] { sheet->move(window->geometry().right() - 50, 0); });
            sheet->show();
            return window;
        }) << u"is not inside the window"_qs;
    }

    // Each fault is named with the step and the widget, at every size where it shows.
    void eachFault()
    {
        QFETCH(Builder, build);
        QFETCH(QString, expected);
        std::unique_ptr<QWidget> window(build());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Runs pending events once more, so queued work such as the sheet's zero-delay move is
        // done before the check.
        QCoreApplication::processEvents();
        const QStringList faults = WindowCheck::faults(window.get(), QStringLiteral("the step"));
        // filter matches substrings, so the row's fragment may sit anywhere in a line. On failure,
        // every line found is printed.
        QVERIFY2(!faults.filter(expected).isEmpty(), qPrintable(faults.join(u'\n')));
        // Each line must begin with the step name passed to faults, followed by " (".
        for (const QString& line : faults)
            QVERIFY2(line.startsWith(u"the step ("_qs), qPrintable(line));
    }

    // The detail pane of the signed-in window is a content area: its page fills it, and a page
    // left off its place, or none, is found.
    // A control Tab stops on without a name, a scrolled document among them.
    void unnamedControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fault");
        QTest::newRow("a named document") << "List of changes" << false;
        QTest::newRow("a document without a name") << "" << true;
    }
    void unnamedControls()
    {
        QFETCH(QString, name);
        QFETCH(bool, fault);
        std::unique_ptr<QWidget> window(windowWith([&](QWidget* content) {
            auto* layout = new QVBoxLayout(content);
            auto* document = new QScrollArea;
            // StrongFocus makes the scroll area a Tab stop, and its accessible name comes from the
            // data row.
            document->setFocusPolicy(Qt::StrongFocus);
            document->setAccessibleName(name);
            layout->addWidget(document);
        }));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QStringList found = WindowCheck::unnamedControls(window.get(), u"step"_qs);
        // The empty name must produce exactly one line, and the named document none.
        QCOMPARE(found.size(), fault ? 1 : 0);
        if (fault)
            QVERIFY2(found.first().contains(u"QScrollArea has no accessible name"_qs), qPrintable(found.first()));
    }

    void detailPane()
    {
        ShellFixture::signIn();
        std::unique_ptr<TessalineSplitViewController> split(ShellFixture::showSplitView());
        QVERIFY(QTest::qWaitForWindowExposed(split.get()));
        auto* page = new QWidget;
        page->setObjectName(u"somePage"_qs);
        // The object name somePage is what the expected line below names once the page stops
        // filling the pane.
        split->transition(page, 2, false);
        // Widgets queued with deleteLater are destroyed now, so nothing still pending remains when
        // faultsNow looks at the pane.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(WindowCheck::faultsNow(split.get(), u"shown"_qs), QStringList());
        // Moving the page 200 pixels down means it no longer covers its pane.
        page->move(0, 200);
        const QStringList faults = WindowCheck::faultsNow(split.get(), u"moved"_qs);
        QVERIFY2(!faults.filter(u"QWidget#somePage does not fill"_qs).isEmpty(), qPrintable(faults.join(u'\n')));
        // With its page hidden, the pane is reported as showing none.
        page->hide();
        QVERIFY(!WindowCheck::faultsNow(split.get(), u"hidden"_qs).filter(u"detailPane shows no page"_qs).isEmpty());
    }
};

QTEST_MAIN(TestWindowCheck)
#include "tst_window_check.moc"
