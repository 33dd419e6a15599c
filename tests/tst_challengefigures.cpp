// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/challengefigures.h"

#include <QTest>

#include <cmath>

// Checks the pure functions that turn monitor readings into what a challenge shows: the power's
// colour, the time, the calories and the distance. For a slot with a twin whose name ends in
// _data, QTest runs the twin first to fill a table, then runs the slot once for each row. The slot
// fetches its columns by name, so a column's name and type must agree in both. No state is shared
// between tests; the distance function's running start value lives in a local variable.
class TestChallengeFigures : public QObject
{
    Q_OBJECT

private slots:
    void colour_data();
    void colour();
    void timeText_data();
    void timeText();
    void calories_data();
    void calories();
    void paceZeroKeepsTheFigureShown();
    void calorieLogRow();
    void distance_data();
    void distance();
};

void TestChallengeFigures::colour_data()
{
    QTest::addColumn<quint32>("target");
    QTest::addColumn<quint32>("watts");
    QTest::addColumn<QString>("style");

    const QString green = "color: #00ff00;";
    const QString yellow = "color: #ffff00;";
    const QString red = "color: #ff0000;";
    // 92 is exactly 1.15 x 80 and stays yellow, while 115 for a target of 100 is green: in doubles
    // the first product rounds to 92 and the second to just under 115. Switching to integer
    // arithmetic would break one of the two rows.
    QTest::newRow("80: 92 yellow") << 80u << 92u << yellow;
    QTest::newRow("80: 93 green") << 80u << 93u << green;
    QTest::newRow("80: 80 red at the target") << 80u << 80u << red;
    QTest::newRow("80: 81 yellow") << 80u << 81u << yellow;
    QTest::newRow("100: 115 green (100 x 1.15 lies below 115)") << 100u << 115u << green;
    QTest::newRow("100: 114 yellow") << 100u << 114u << yellow;
    QTest::newRow("150: 172 yellow") << 150u << 172u << yellow;
    QTest::newRow("150: 173 green") << 150u << 173u << green;
    QTest::newRow("200: 230 green") << 200u << 230u << green;
    // With a target of 0 there is no yellow band: any power above 0 is green, and 0 itself counts
    // as at the target.
    QTest::newRow("0: 1 green") << 0u << 1u << green;
    QTest::newRow("0: 0 red") << 0u << 0u << red;
}

void TestChallengeFigures::colour()
{
    QFETCH(quint32, target);
    QFETCH(quint32, watts);
    QFETCH(QString, style);
    QCOMPARE(wattsStyleSheet(watts, target), style);
}

void TestChallengeFigures::timeText_data()
{
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0u << "Time Rowed: 00:00";
    QTest::newRow("65") << 65u << "Time Rowed: 01:05";
    QTest::newRow("3599") << 3599u << "Time Rowed: 59:59";
    // The hours appear only from 3600 s on and are not padded, unlike the minutes and seconds.
    QTest::newRow("3600") << 3600u << "Time Rowed: 1:00:00";
    QTest::newRow("3725") << 3725u << "Time Rowed: 1:02:05";
    QTest::newRow("36000") << 36000u << "Time Rowed: 10:00:00";
}

void TestChallengeFigures::timeText()
{
    QFETCH(quint32, seconds);
    QFETCH(QString, text);
    QCOMPARE(timeRowedText(seconds), text);
}

void TestChallengeFigures::calories_data()
{
    QTest::addColumn<quint32>("pace");
    QTest::addColumn<qint32>("weight");
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<double>("perHour");
    QTest::addColumn<int>("shown");

    // The shown figure is cut, not rounded: 997.0333 x 0.5 h = 498.52 gives 498.
    QTest::newRow("pace 240, 175 lb, half an hour") << 240u << 175 << 1800u << 997.0333333 << 498;
    QTest::newRow("pace 300, 150 lb, 600 s") << 300u << 150 << 600u << 614.0066667 << 102;
    QTest::newRow("first tick, 0 s") << 500u << 150 << 0u << 334.19184 << 0;
    // Without weight only the power term is left, 77.0918 per hour; the 150 lb of the row above
    // add 257.1 to it.
    QTest::newRow("weight 0") << 500u << 0 << 3600u << 77.0918 << 77;
}

void TestChallengeFigures::calories()
{
    QFETCH(quint32, pace);
    QFETCH(qint32, weight);
    QFETCH(quint32, seconds);
    QFETCH(double, perHour);
    QFETCH(int, shown);

    const CalorieEstimate estimate = estimateCalories(pace, weight, seconds);
    QVERIFY(std::abs(estimate.caloriesPerHour - perHour) < 1e-3);
    QCOMPARE(estimate.hours, seconds / 3600.0);
    // The second argument is the figure to fall back on; -1 matches no row, so a wrong fallback
    // would fail here.
    QCOMPARE(caloriesToShow(estimate.calories, -1), shown);
    QCOMPARE(caloriesBurnedText(shown), QString::asprintf("Calories Burned: %d", shown));
}

void TestChallengeFigures::paceZeroKeepsTheFigureShown()
{
    // The power term divides by the pace: infinite after some time, not a number at 0 s.
    const CalorieEstimate later = estimateCalories(0, 175, 60);
    QVERIFY(std::isinf(later.calories));
    QCOMPARE(caloriesToShow(later.calories, 12), 12);
    const CalorieEstimate first = estimateCalories(0, 175, 0);
    QVERIFY(std::isnan(first.calories));
    QCOMPARE(caloriesToShow(first.calories, 0), 0);
    QVERIFY(calorieLogText(later).startsWith("Pace: 0.000000, Calories/Hr: inf Hours: "));

    // A tiny pace gives a huge but finite figure, which is bounded, not wrapped.
    QCOMPARE(caloriesToShow(1e30, 0), INT_MAX);
}

void TestChallengeFigures::calorieLogRow()
{
    // The log gives the pace divided by 1000 and the calories uncut: 498.516667, where the window
    // shows 498.
    QCOMPARE(calorieLogText(estimateCalories(240, 175, 1800)),
             QStringLiteral("Pace: 0.240000, Calories/Hr: 997.033333 Hours: 0.500000 "
                            "Calories: 498.516667"));
}

void TestChallengeFigures::distance_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("rowedBefore");
    QTest::addColumn<quint32>("reading");
    QTest::addColumn<quint32>("rowed");
    QTest::addColumn<quint32>("newStart");
    QTest::addColumn<QString>("text");

    // Readings are in tenths of a metre: 26204 - 1234 = 24970, shown as 2497 m.
    QTest::newRow("1234 to 26204") << 1234u << 0u << 26204u << 24970u << 1234u
                                   << "Meters Rowed: 2497";
    QTest::newRow("tenths are dropped") << 0u << 0u << 19u << 19u << 0u << "Meters Rowed: 1";
    QTest::newRow("no movement yet") << 500u << 0u << 500u << 0u << 500u << "Meters Rowed: 0";
    // The new start wraps below zero on purpose: in unsigned arithmetic 0 - (0 - 5000) is 5000
    // again, and a next reading of 100 gives 5100.
    QTest::newRow("monitor reset to 0 keeps the distance rowed")
            << 1000u << 5000u << 0u << 5000u << quint32(0u - 5000u) << "Meters Rowed: 500";
    QTest::newRow("reset before the first tick") << 1000u << 0u << 30u << 0u << 30u
                                                 << "Meters Rowed: 0";
}

void TestChallengeFigures::distance()
{
    QFETCH(quint32, start);
    QFETCH(quint32, rowedBefore);
    QFETCH(quint32, reading);
    QFETCH(quint32, rowed);
    QFETCH(quint32, newStart);
    QFETCH(QString, text);

    // The function may rewrite the start it is given, so it gets a variable that carries over to
    // the second call. That call also proves that a wrapped start, larger than the reading, is not
    // taken for another reset.
    quint32 startDistance = start;
    QCOMPARE(distanceSinceStart(reading, startDistance, rowedBefore), rowed);
    QCOMPARE(startDistance, newStart);
    QCOMPARE(metersRowedText(rowed), text);

    // Rowing on after a reset counts on from the new reading.
    QCOMPARE(distanceSinceStart(reading + 100, startDistance, rowed), rowed + 100);
}

// No widgets are created, so the test runs without a GUI application or display.
QTEST_GUILESS_MAIN(TestChallengeFigures)
#include "tst_challengefigures.moc"
