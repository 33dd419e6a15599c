// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/virtualergdialog.h"

#include <QSignalSpy>
#include <QTest>

// Exercises the two-way link between the dialog's slider and its spin box: a change to either must
// show in both, within the spin box's range of 0 to 99. The two data-driven tests set one control
// from code and count the valueChanged signals of both, which shows that the mutual updates settle
// instead of circling. The last test drives the same link with real key events on a visible
// window.
class TestVirtualErgDialog : public QObject
{
    Q_OBJECT

private slots:
    void sliderMovesSpinBox_data();
    void sliderMovesSpinBox();
    void spinBoxMovesSlider_data();
    void spinBoxMovesSlider();
    void userInputIsMirrored();
};

void TestVirtualErgDialog::sliderMovesSpinBox_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("sliderChanges");

    // A new dialog already stands at 0, and setting an unchanged value emits no signal.
    QTest::newRow("0 stays") << 0 << 0 << 0;
    QTest::newRow("1") << 1 << 1 << 1;
    QTest::newRow("50") << 50 << 50 << 1;
    QTest::newRow("99") << 99 << 99 << 1;
    // The spin box stops at 99 and pulls the slider back to it.
    QTest::newRow("100") << 100 << 99 << 2;
}

void TestVirtualErgDialog::sliderMovesSpinBox()
{
    QFETCH(int, set);
    QFETCH(int, shown);
    QFETCH(int, sliderChanges);

    VirtualErgDialog dialog(nullptr);
    QSignalSpy sliderSpy(dialog.verticalSlider, &QSlider::valueChanged);
    QSignalSpy spinSpy(dialog.spinBox, &QSpinBox::valueChanged);
    dialog.verticalSlider->setValue(set);
    QCOMPARE(dialog.spinBox->value(), shown);
    QCOMPARE(dialog.verticalSlider->value(), shown);
    // Each control changes at most as often as the value really moves, then the echo stops.
    QCOMPARE(sliderSpy.count(), sliderChanges);
    // At 100 the spin box still changes just once: it goes from 0 straight to 99, and the slider's
    // return to 99 brings it nothing new.
    QCOMPARE(spinSpy.count(), set == 0 ? 0 : 1);
}

void TestVirtualErgDialog::spinBoxMovesSlider_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("shown");

    QTest::newRow("1") << 1 << 1;
    QTest::newRow("42") << 42 << 42;
    QTest::newRow("99") << 99 << 99;
    QTest::newRow("100 clamped") << 100 << 99;
    // Clamping gives 0, the value already shown, so neither control signals.
    QTest::newRow("-1 clamped") << -1 << 0;
}

void TestVirtualErgDialog::spinBoxMovesSlider()
{
    QFETCH(int, set);
    QFETCH(int, shown);

    VirtualErgDialog dialog(nullptr);
    QSignalSpy sliderSpy(dialog.verticalSlider, &QSlider::valueChanged);
    QSignalSpy spinSpy(dialog.spinBox, &QSpinBox::valueChanged);
    dialog.spinBox->setValue(set);
    QCOMPARE(dialog.verticalSlider->value(), shown);
    QCOMPARE(dialog.spinBox->value(), shown);
    const int changes = shown == 0 ? 0 : 1;
    QCOMPARE(sliderSpy.count(), changes);
    QCOMPARE(spinSpy.count(), changes);
}

void TestVirtualErgDialog::userInputIsMirrored()
{
    VirtualErgDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // One page step up from 0 is 10.
    QTest::keyClick(dialog.verticalSlider, Qt::Key_PageUp);
    QCOMPARE(dialog.verticalSlider->value(), 10);
    QCOMPARE(dialog.spinBox->value(), 10);
    QTest::keyClick(dialog.verticalSlider, Qt::Key_End);
    QCOMPARE(dialog.verticalSlider->value(), 99);
    QCOMPARE(dialog.spinBox->value(), 99);

    // With the old 99 selected, the typed digits replace it instead of joining it. The slider is
    // checked without Enter or a loss of focus, so the value has to pass on during typing.
    dialog.spinBox->selectAll();
    QTest::keyClicks(dialog.spinBox, QStringLiteral("42"));
    QCOMPARE(dialog.verticalSlider->value(), 42);
    QTest::keyClick(dialog.spinBox, Qt::Key_Down);
    QCOMPARE(dialog.spinBox->value(), 41);
    QCOMPARE(dialog.verticalSlider->value(), 41);
}

QTEST_MAIN(TestVirtualErgDialog)
#include "tst_virtualergdialog.moc"
