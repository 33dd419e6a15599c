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
