/*
 * Checks the styling helpers by their visible effect. Palette reads named colours from a JSON
 * file. Free functions such as setButton and add style buttons and views with those colours or
 * with given ones. ViewBorder's attributes act on a widget only once ViewLayer has attached a
 * layer to it. Most tests render a widget with grab() and compare pixels at chosen points within a
 * tolerance, while the rest read values back. init reloads the bundled ":/palette.json" before
 * every test, because usePalette replaces the loaded palette.
 */
#include "TUExtensions/Palette.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUExtensions/ViewBorder.h"
#include "TUExtensions/ViewLayer.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <cmath>

using namespace TessalineExtensions;

namespace {

const QColor kRed(200, 20, 20);
const QColor kGreen(20, 160, 40);
const QColor kBlue(10, 60, 220);
// The four test colours differ by far more than near's default tolerance of 8 per channel, so no
// one can pass for another.
const QColor kYellow(230, 200, 10);

// A colour as drawn: channel by channel within a small tolerance (antialiasing aside).
bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    // Only red, green and blue are compared, never alpha.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor pixel(QWidget* w, int x, int y)
{
    // grab renders the widget into a pixmap even when it is not shown. x and y are in the widget's
    // own coordinates.
    return w->grab().toImage().pixelColor(x, y);
}

bool anyPixelNear(QWidget* w, const QColor& color)
{
    // Scans every pixel and stops at the first one within 40 per channel, a wide margin that still
    // finds antialiased text pixels blended with the fill.
    const QImage image = w->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), color, 40))
                return true;
    return false;
}

} // namespace

class TestStyling : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;

    void usePalette(const QByteArray& json)
    {
        // Writes the JSON to a file and loads it, replacing the current palette until init reloads
        // the bundled one.
        const QString path = m_env.root() + QStringLiteral("/palette.json");
        TestEnvironment::writeAll(path, json);
        Palette::load(path);
    }

private slots:
    void init() { Palette::load(QStringLiteral(":/palette.json")); }

    void paletteResourceHoldsTheNamedColours()
    {
        for (const char* name : {"appColor", "blue", "grey", "lightgrey", "red"})
            QVERIFY2(Palette::color(QLatin1String(name)).has_value(), name);
        QVERIFY(!Palette::color(QStringLiteral("purple")));
        // A hex string gives a colour, but a string that is not a colour and a number give none.
        usePalette("{\"blue\": \"#102030\", \"grey\": \"not a colour\", \"x\": 5}");
        QCOMPARE(Palette::color(QStringLiteral("blue")), std::optional(QColor(0x10, 0x20, 0x30)));
        QVERIFY(!Palette::color(QStringLiteral("grey")));
        QVERIFY(!Palette::color(QStringLiteral("x")));
        // JSON that cannot be parsed leaves no colours at all, not even the "blue" loaded just
        // before.
        usePalette("{ broken");
        QVERIFY(!Palette::color(QStringLiteral("blue")));
    }

    // Texts drawn in the palette's colours on its light surface ("appColor"), and its white
    // on the blue, read at a contrast of at least 4.5 to 1.
    void paletteTextContrast_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("surface");
        for (const char* text : {"grey", "blue", "red"})
            QTest::newRow(text) << QString::fromLatin1(text) << QStringLiteral("appColor");
        QTest::newRow("white on blue") << QStringLiteral("appColor") << QStringLiteral("blue");
    }
    void paletteTextContrast()
    {
        QFETCH(QString, text);
        QFETCH(QString, surface);
        // Relative luminance as in WCAG: each channel from 0 to 1 is linearised, then weighted.
        // For white every channel gives 1, so a is 1.05. Against black's 0.05, the ratio is 1.05 /
        // 0.05 = 21, the largest possible.
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const std::optional<QColor> fore = Palette::color(text);
        const std::optional<QColor> back = Palette::color(surface);
        QVERIFY(fore && back);
        const double a = luminance(*fore) + 0.05;
        const double b = luminance(*back) + 0.05;
        // Dividing the larger by the smaller makes the order of text and surface irrelevant.
        const double contrast = std::max(a, b) / std::min(a, b);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    void buttonBackgroundAndRoundedCorners()
    {
        QWidget window;
        window.resize(140, 60);
        window.setStyleSheet(QStringLiteral("background: white;"));
        QPushButton button(&window);
        button.setGeometry(10, 10, 120, 40);
        setButton(&button, kRed);
        // Window pixel 70, 30 is the button's centre (button-local 60, 20) and 70, 10 is the
        // middle of its top edge. Pixel 10, 10 is its top-left corner.
        QVERIFY(near(pixel(&window, 70, 30), kRed));
        QVERIFY(near(pixel(&window, 70, 10), kRed));
        QVERIFY2(near(pixel(&window, 10, 10), Qt::white), "a corner radius of 10 leaves the corner unpainted");
        QCOMPARE(ViewBorder::cornerRadius(&button), 10.0);
        // With no border argument, the button gets no border.
        QCOMPARE(ViewBorder::borderWidth(&button), 0.0);
    }

    void borderStaysWhenStyledAgainUnbordered()
    {
        QPushButton button;
        button.resize(120, 40);
        // The third argument turns the border on and the fourth gives its colour, so the top edge
        // shows blue and the middle shows green.
        setButton(&button, kGreen, true, kBlue);
        QVERIFY(near(pixel(&button, 60, 0), kBlue));
        QVERIFY(near(pixel(&button, 60, 20), kGreen));
        // Restyling without a border changes the fill but keeps the earlier blue border, and the
        // button's text colour is blue as well.
        setButton(&button, kYellow);
        QVERIFY(near(pixel(&button, 60, 0), kBlue));
        QVERIFY(near(pixel(&button, 60, 20), kYellow));
        QCOMPARE(button.palette().color(QPalette::ButtonText), kBlue);
    }

    void defaultColoursComeFromThePalette_data()
    {
        QTest::addColumn<QByteArray>("palette");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("shadow");
        // "#0A3CDC" is kBlue's 10, 60, 220 and "#646464" is 100, 100, 100, so the border comes
        // from "blue" and the shadow from "grey".
        QTest::newRow("named") << QByteArray("{\"blue\": \"#0A3CDC\", \"grey\": \"#646464\"}") << kBlue
                               << QColor(100, 100, 100);
        // An empty palette falls back to the application palette: Highlight for the border and Mid
        // for the shadow.
        QTest::newRow("missing: the platform's") << QByteArray("{}") << QApplication::palette().color(QPalette::Highlight)
                                                 << QApplication::palette().color(QPalette::Mid);
    }

    void defaultColoursComeFromThePalette()
    {
        QFETCH(QByteArray, palette);
        QFETCH(QColor, border);
        QFETCH(QColor, shadow);
        usePalette(palette);
        QPushButton button;
        button.resize(120, 40);
        setButton(&button, kYellow, true);
        QCOMPARE(ViewBorder::borderColor(&button), std::optional(border));
        QVERIFY(near(pixel(&button, 60, 0), border));

        QPushButton shadowed;
        // add gives the widget a drop shadow offset 2 pixels down with blur radius 4, and sets its
        // background. A third argument, as below, sets the shadow colour.
        add(&shadowed, kYellow);
        auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(shadowed.graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->color(), shadow);
        QCOMPARE(effect->offset(), QPointF(0, 2));
        QCOMPARE(effect->blurRadius(), 4.0);
        QCOMPARE(backgroundColor(&shadowed), std::optional(kYellow));
        add(&shadowed, kYellow, kRed);
        QCOMPARE(qobject_cast<QGraphicsDropShadowEffect*>(shadowed.graphicsEffect())->color(), kRed);
    }

    void textColourKeepsTheFontAndWinsOverTheTint()
    {
        QPushButton button(QStringLiteral("WWWW"));
        QFont bold = button.font();
        bold.setBold(true);
        // Large bold W glyphs give many text pixels, so the red text is found in spite of
        // antialiasing.
        bold.setPixelSize(24);
        button.setFont(bold);
        button.resize(160, 50);
        setButton(&button, QColor(Qt::white));
        setTextColor(&button, kRed);
        QVERIFY(anyPixelNear(&button, kRed));
        // Unlike the blue text after a bordered restyle in borderStaysWhenStyledAgainUnbordered,
        // the colour from setTextColor stays, along with the bold font and the text.
        setButton(&button, QColor(Qt::white), true, kBlue);
        QCOMPARE(button.palette().color(QPalette::ButtonText), kRed);
        QVERIFY(anyPixelNear(&button, kRed));
        QVERIFY(button.font().bold());
        QCOMPARE(button.text(), QStringLiteral("WWWW"));
    }

    void buttonKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("edge");
        QTest::addColumn<QColor>("title");
        const QColor blue = *Palette::color(QStringLiteral("blue"));
        const QColor white = *Palette::color(QStringLiteral("appColor"));
        QTest::newRow("main") << 0 << blue << blue << white;
        QTest::newRow("second") << 1 << white << blue << blue;
    }

    // A styled button shows its kind's colours, and a dark ring at its edge exactly while it
    // has the keyboard focus.
    void buttonKinds()
    {
        QFETCH(int, kind);
        QFETCH(QColor, fill);
        QFETCH(QColor, edge);
        QFETCH(QColor, title);
        QWidget window;
        window.resize(300, 80);
        auto* other = new QPushButton(QStringLiteral("Other"), &window);
        other->setGeometry(200, 10, 80, 40);
        auto* button = new QPushButton(QStringLiteral("Continue"), &window);
        button->setGeometry(10, 10, 160, 40);
        // Kind 0 is styled as the main button, and any other kind as the second.
        if (kind == 0)
            styleMainButton(button);
        else
            styleSecondButton(button);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus goes to Other first so the button is checked while unfocused. From Other, Backtab
        // moves back to Continue, the window's only other button.
        other->setFocus();
        QVERIFY(!button->hasFocus());
        QVERIFY(near(pixel(button, 8, 20), fill));
        // 80, 0 is the middle of the button's top edge, checked with a looser tolerance of 30.
        QVERIFY(near(pixel(button, 80, 0), edge, 30));
        QCOMPARE(button->palette().color(QPalette::ButtonText), title);
        QVERIFY(anyPixelNear(button, title));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);

        QTest::keyClick(&window, Qt::Key_Backtab);
        QVERIFY(button->hasFocus());
        QVERIFY(near(pixel(button, 80, 0), focusRingColor(), 30));
        QVERIFY(near(pixel(button, 8, 20), fill));
    }

    void handCursor()
    {
        // CustomCursorButton has the hand cursor from construction. A plain button gets it only
        // through setHandCursorOnHover, which also turns on hover events.
        CustomCursorButton custom(QStringLiteral("Go"));
        QCOMPARE(custom.cursor().shape(), Qt::PointingHandCursor);
        QPushButton plain;
        QCOMPARE(plain.cursor().shape(), Qt::ArrowCursor);
        setHandCursorOnHover(&plain);
        QCOMPARE(plain.cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(plain.testAttribute(Qt::WA_Hover));
    }

    void viewAttributesNeedALayer()
    {
        QWidget view;
        // With no layer yet, each ViewBorder setter here is ignored and the getters read empty or
        // zero.
        ViewBorder::setBgColor(&view, kRed);
        ViewBorder::setBorderColor(&view, kBlue);
        ViewBorder::setBorderWidth(&view, 2);
        ViewBorder::setCornerRadius(&view, 8);
        QVERIFY(!ViewBorder::bgColor(&view));
        QVERIFY(!ViewBorder::borderColor(&view));
        QCOMPARE(ViewBorder::borderWidth(&view), 0.0);
        QCOMPARE(ViewBorder::cornerRadius(&view), 0.0);
        QVERIFY(!backgroundColor(&view));
        QVERIFY(!ViewLayer::of(&view));

        // setBackgroundColor attaches a layer itself, and ViewBorder then reads the same colour
        // back. nullopt clears it again.
        setBackgroundColor(&view, kGreen);
        QVERIFY(ViewLayer::of(&view));
        QCOMPARE(backgroundColor(&view), std::optional(kGreen));
        QCOMPARE(ViewBorder::bgColor(&view), std::optional(kGreen));
        setBackgroundColor(&view, std::nullopt);
        QVERIFY(!backgroundColor(&view));
    }

    // The four attributes set by their names, as a screen definition does.
    void viewAttributesByName()
    {
        QWidget view;
        // setAttribute reports success here even though no layer exists yet.
        QVERIFY(ViewBorder::setAttribute(&view, u"cornerRadius", 6.0));
        QCOMPARE(ViewBorder::attribute(&view, u"cornerRadius").toDouble(), 0.0);  // no layer, no effect
        ViewLayer::ensure(&view);
        QVERIFY(ViewBorder::setAttribute(&view, u"borderColor", QVariant::fromValue(kBlue)));
        QVERIFY(ViewBorder::setAttribute(&view, u"bgColor", QVariant::fromValue(kYellow)));
        // An int is accepted for borderWidth and reads back as 2.0, while the string "3" below is
        // refused.
        QVERIFY(ViewBorder::setAttribute(&view, u"borderWidth", 2));
        QVERIFY(ViewBorder::setAttribute(&view, u"cornerRadius", 6.5));
        QCOMPARE(ViewBorder::borderColor(&view), std::optional(kBlue));
        QCOMPARE(ViewBorder::bgColor(&view), std::optional(kYellow));
        QCOMPARE(ViewBorder::borderWidth(&view), 2.0);
        QCOMPARE(ViewBorder::cornerRadius(&view), 6.5);
        QCOMPARE(ViewBorder::attribute(&view, u"bgColor").value<QColor>(), kYellow);
        QCOMPARE(ViewBorder::attribute(&view, u"borderWidth").toDouble(), 2.0);

        // Another name or a value of another type sets nothing.
        QVERIFY(!ViewBorder::setAttribute(&view, u"bordercolor", QVariant::fromValue(kRed)));
        QVERIFY(!ViewBorder::setAttribute(&view, u"borderColor", QStringLiteral("red")));
        QVERIFY(!ViewBorder::setAttribute(&view, u"borderWidth", QStringLiteral("3")));
        QCOMPARE(ViewBorder::borderColor(&view), std::optional(kBlue));
        QCOMPARE(ViewBorder::borderWidth(&view), 2.0);
        // An unknown name reads as an invalid QVariant.
        QVERIFY(!ViewBorder::attribute(&view, u"shadow").isValid());

        // An invalid colour clears.
        QVERIFY(ViewBorder::setAttribute(&view, u"bgColor", QVariant::fromValue(QColor())));
        QVERIFY(!ViewBorder::bgColor(&view));
        QVERIFY(!ViewBorder::attribute(&view, u"bgColor").isValid());
    }

    void borderOnAPlainView()
    {
        QWidget view;
        view.resize(100, 60);
        ViewLayer::ensure(&view);
        ViewBorder::setBgColor(&view, kYellow);
        ViewBorder::setBorderColor(&view, kBlue);
        ViewBorder::setBorderWidth(&view, 3);
        // With a 3-pixel border, row 1 and column 1 lie inside it and the centre shows the fill.
        // Width 0 lets the fill reach the edge.
        QVERIFY(near(pixel(&view, 50, 1), kBlue));
        QVERIFY(near(pixel(&view, 1, 30), kBlue));
        QVERIFY(near(pixel(&view, 50, 30), kYellow));
        ViewBorder::setBorderWidth(&view, 0);
        QVERIFY(near(pixel(&view, 50, 1), kYellow));
    }

    void cornerRadiusClipsExactlyWhenPositive()
    {
        QWidget view;
        view.resize(100, 60);
        view.show();
        ViewLayer::ensure(&view);
        // A positive radius turns on masksToBounds and gives the shown view a mask that leaves out
        // the corner point 0, 0.
        ViewBorder::setCornerRadius(&view, 8);
        QVERIFY(ViewLayer::of(&view)->masksToBounds());
        QVERIFY(!view.mask().contains(QPoint(0, 0)));
        QVERIFY(view.mask().contains(QPoint(50, 30)));
        // Point 250, 150 lay outside the old 100 by 60 size, so finding it in the mask shows the
        // mask was rebuilt on resize.
        view.resize(300, 200);
        QVERIFY2(view.mask().contains(QPoint(250, 150)), "the clip follows the size");
        // Radius 0 turns clipping off and leaves an empty mask.
        ViewBorder::setCornerRadius(&view, 0);
        QVERIFY(!ViewLayer::of(&view)->masksToBounds());
        QVERIFY(view.mask().isEmpty());
    }

    void layerRuleStaysWithItsOwnWidget()
    {
        QWidget parent;
        parent.resize(200, 100);
        parent.setStyleSheet(QStringLiteral("QLabel { color: rgb(1, 2, 3); }"));
        auto* child = new QLabel(QStringLiteral("child"), &parent);
        // The child covers x 50 to 150 and y 25 to 75 of the parent, so parent pixel 100, 50 is
        // its centre.
        child->setGeometry(50, 25, 100, 50);
        child->setAutoFillBackground(true);
        setBackgroundColor(&parent, kRed);
        setBackgroundColor(&parent, kGreen);
        QVERIFY(near(pixel(&parent, 10, 10), kGreen));
        QVERIFY2(!near(pixel(&parent, 100, 50), kGreen), "the child keeps its own background");
        QVERIFY(parent.styleSheet().startsWith(QStringLiteral("QLabel { color: rgb(1, 2, 3); }")));
        QCOMPARE(parent.styleSheet().count(QStringLiteral("/* layer */")), 1);
    }

    void subviewsDepthFirst()
    {
        QWidget root;
        auto* a = new QWidget(&root);
        auto* a1 = new QWidget(a);
        auto* a2 = new QWidget(a);
        new QObject(a); // not a view
        auto* b = new QWidget(&root);
        // Depth first, each parent before its children, leaving out the root and the plain
        // QObject.
        QCOMPARE(allSubviews(&root), (QList<QWidget*>{a, a1, a2, b}));
        QVERIFY(allSubviews(a1).isEmpty());

        QList<QWidget*> visited;
        loopViewHierarchy(&root, [&](QWidget* v, bool& stop) {
            visited.append(v);
            // Setting stop on a skips a's children, yet the walk goes on to b, so stop prunes one
            // subtree. The root itself is visited first.
            stop = v == a;
        });
        QCOMPARE(visited, (QList<QWidget*>{&root, a, b}));
    }
};

QTEST_MAIN(TestStyling)
#include "tst_styling.moc"
