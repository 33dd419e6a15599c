#include "app/challengefigures.h"
#include "app/fontsubstitutions.h"
#include "app/powerholddialog.h"
#include "startupanswers.h"

#include <QLabel>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void initialTexts();
    void numberStartsRed();
    void numberIsOutlined_data();
    void numberIsOutlined();
    void windowSettings();
    void minimumSizesHoldWhenSmall();
    void restoredSizeAfterMaximise();
};

void TestMainWindow::initTestCase()
{
    // The faces the program uses, so that the layout's minimum width is the real one; and no
    // monitor, so that no tick changes what the window shows.
    registerFontSubstitutions();
    qputenv("POWERHOLD_MONITOR", "none");
}

void TestMainWindow::init()
{
    answerStartUpDialogs({});
}

void TestMainWindow::initialTexts()
{
    PowerholdDialog window(nullptr, false);
    QCOMPARE(window.windowTitle(), QStringLiteral("T5 Powerhold"));
    QCOMPARE(window.timeRowedLabel->text(), QStringLiteral("Time Rowed: 00:00"));
    QCOMPARE(window.metersRowedLabel->text(), QStringLiteral("Meters Rowed: 0"));
    QCOMPARE(window.caloriesBurnedLabel->text(), QStringLiteral("Calories Burned: 0"));
    QCOMPARE(window.label->text(), QStringLiteral("Current Watts:"));
    QCOMPARE(window.currentWattsLabel->text(), QStringLiteral("0"));
    QCOMPARE(window.wattmeter->watts(), 0);
    QCOMPARE(window.wattmeter->target(), 80);
}

void TestMainWindow::numberStartsRed()
{
    PowerholdDialog window(nullptr, false);
    window.resize(1014, 662);
    QLabel *number = window.currentWattsLabel;
    QCOMPARE(number->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(number->palette().color(QPalette::Disabled, QPalette::WindowText),
             QColor(118, 116, 108));

    // What is painted: the digit's pixels are red on white.
    const QImage image = number->grab().toImage();
    bool redInk = false;
    for (int y = 0; y < image.height() && !redInk; ++y)
        for (int x = 0; x < image.width() && !redInk; ++x)
            redInk = image.pixel(x, y) == qRgb(255, 0, 0);
    QVERIFY(redInk);
}

void TestMainWindow::numberIsOutlined_data()
{
    QTest::addColumn<quint32>("watts");
    QTest::addColumn<QColor>("colour");

    // Against 80 W: yellow above the target, green above 115 % of it, red at or below it.
    QTest::newRow("yellow") << 85u << QColor(255, 255, 0);
    QTest::newRow("green") << 100u << QColor(0, 255, 0);
    QTest::newRow("red") << 70u << QColor(255, 0, 0);
}

// Yellow and green on white are nearly invisible: the digits keep their colour inside and are
// edged in a dark outline. Seen from outside, along every row and every column that crosses the
// digits, from both ends, a dark pixel comes before the first pixel of the digits' colour.
void TestMainWindow::numberIsOutlined()
{
    QFETCH(quint32, watts);
    QFETCH(QColor, colour);

    PowerholdDialog window(nullptr, false);
    window.resize(1014, 662);
    QLabel *number = window.currentWattsLabel;
    number->setStyleSheet(wattsStyleSheet(watts, 80));
    number->setText(QString::number(watts));
    const QImage image = number->grab().toImage();

    // A grey level at least 4:1 in contrast against white; red is 76, green 150, yellow 226.
    constexpr int kDark = 116;
    int lines = 0;
    int darkEdges = 0;
    // Walks from `from` by `step` to the first pixel of the digits' colour, if any.
    const auto look = [&](QPoint from, QPoint step) {
        int darkest = 255;
        for (QPoint at = from; image.valid(at); at += step) {
            if (image.pixel(at) == colour.rgb()) {
                ++lines;
                darkEdges += darkest < kDark;
                return;
            }
            darkest = qMin(darkest, qGray(image.pixel(at)));
        }
    };
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (int y = 0; y <= bottom; ++y) {
        look(QPoint(0, y), QPoint(1, 0));
        look(QPoint(right, y), QPoint(-1, 0));
    }
    for (int x = 0; x <= right; ++x) {
        look(QPoint(x, 0), QPoint(0, 1));
        look(QPoint(x, bottom), QPoint(0, -1));
    }
    QVERIFY2(lines > 100, qPrintable(QString::number(lines)));
    QCOMPARE(darkEdges, lines);
    // Inside the outline the colour is the one the style sheet asks for.
    QCOMPARE(number->palette().color(QPalette::Active, QPalette::WindowText), colour);
}

void TestMainWindow::windowSettings()
{
    PowerholdDialog window(nullptr, false);
    QCOMPARE(window.objectName(), QStringLiteral("PowerholdDialog"));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(window.styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
    QCOMPARE(window.wattmeter->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(window.wattmeter->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(window.currentWattsLabel->alignment(), Qt::AlignCenter);
    QCOMPARE(window.currentWattsLabel->font().pointSize(), 48);
    QCOMPARE(window.label->font().pointSize(), 32);
    QCOMPARE(window.timeRowedLabel->font().pointSize(), 26);
}

void TestMainWindow::minimumSizesHoldWhenSmall()
{
    PowerholdDialog window(nullptr, false);
    window.show();
    window.resize(200, 200);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.wattmeter->width() >= 350);
    QVERIFY(window.wattmeter->height() >= 400);
    for (const QLabel *label :
         { window.timeRowedLabel, window.metersRowedLabel, window.caloriesBurnedLabel })
        QVERIFY(label->width() >= 340);
}

void TestMainWindow::restoredSizeAfterMaximise()
{
    PowerholdDialog window(nullptr, false);
    QCOMPARE(window.size(), QSize(1014, 662));
    // The texts must leave room for that size: the layout would otherwise widen the window.
    QVERIFY(window.minimumSizeHint().width() <= 1014);
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showNormal();
    QTRY_COMPARE(window.size(), QSize(1014, 662));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
