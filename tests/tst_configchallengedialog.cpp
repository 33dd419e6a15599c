// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/configchallengedialog.h"
#include "modalrun.h"
#include "widgets/fontsubstitutions.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QTest>

// Drives the challenge dialog as a user would, with key presses, pastes and clicks, and checks
// when its entries accept input, which target is chosen and when "Start!" is enabled. Each test
// run builds a dialog of its own, so no state passes between rows except the clipboard, which
// edit() fills before it pastes. Other tests set the entries by code instead, because that path
// skips the checks on typed input but must still update the button. The last tests cover the
// dialog's result, the first focus and the grouping of the radio buttons.
class TestConfigChallengeDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void weightEntry_data();
    void weightEntry();
    void customEntry_data();
    void customEntry();
    void startFollowsWeightSetByCode();
    void startFollowsChosenTarget_data();
    void startFollowsChosenTarget();
    void result_data();
    void result();
    void firstFocusInWeightEntry();
    void radioButtonsFormOneGroup();
};

namespace {
// What the rower does to one entry: types, deletes some characters, then pastes.
void edit(QLineEdit *entry, const QString &typed, int backspaces, const QString &pasted)
{
    // Typed characters arrive one at a time and are accepted or refused singly, while a paste is
    // judged as a whole. That is why "075" typed leaves "75", but "075" pasted leaves nothing.
    QTest::keyClicks(entry, typed);
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(entry, Qt::Key_Backspace);
    // An empty text means no paste, so the clipboard stays untouched in rows that do not need it.
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
    }
}

// The columns shared by both entry tests. A row must give these four values first and in this
// order, then those the test adds itself.
void addEditColumns()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");
}
}

void TestConfigChallengeDialog::initTestCase()
{
    registerFontSubstitutions();
}

// Qt Test calls this before each test function and data row. The setting for warnings lasts for
// the current test alone, so making it once in initTestCase() would not do.
void TestConfigChallengeDialog::init()
{
    // setupUi connects the weight slot by name; Qt warns when that finds no signal or several.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("connectSlotsByName")));
}

void TestConfigChallengeDialog::weightEntry_data()
{
    addEditColumns();
    QTest::addColumn<bool>("startEnabled");

    // clang-format off
    QTest::newRow("empty") << "" << 0 << "" << "" << false;
    // The entry accepts a text that can still grow into a valid weight, but "Start!" waits until
    // the weight is in the range from 10 to 999.
    QTest::newRow("one digit") << "1" << 0 << "" << "1" << false;
    QTest::newRow("two digits") << "15" << 0 << "" << "15" << true;
    QTest::newRow("three digits") << "150" << 0 << "" << "150" << true;
    QTest::newRow("fourth digit refused") << "1501" << 0 << "" << "150" << true;
    QTest::newRow("lowest") << "10" << 0 << "" << "10" << true;
    QTest::newRow("highest") << "999" << 0 << "" << "999" << true;
    QTest::newRow("leading zero refused") << "0" << 0 << "" << "" << false;
    QTest::newRow("zero refused, digits after it kept") << "075" << 0 << "" << "75" << true;
    QTest::newRow("letters and signs refused") << "1a-5 " << 0 << "" << "15" << true;
    QTest::newRow("deleted back to one digit") << "150" << 2 << "" << "1" << false;
    QTest::newRow("deleted to empty") << "15" << 2 << "" << "" << false;
    QTest::newRow("pasted whole weight") << "" << 0 << "175" << "175" << true;
    QTest::newRow("pasted beginning") << "" << 0 << "2" << "2" << false;
    QTest::newRow("pasted rest") << "1" << 0 << "75" << "175" << true;
    // A text that is too long is not cut to fit: "1500" leaves the entry empty, not at "150".
    QTest::newRow("pasted too long refused") << "" << 0 << "1500" << "" << false;
    QTest::newRow("pasted onto a full weight refused") << "150" << 0 << "0" << "150" << true;
    QTest::newRow("pasted leading zero refused") << "" << 0 << "075" << "" << false;
    QTest::newRow("pasted with blank refused") << "" << 0 << "175 " << "" << false;
    // Refusing the paste leaves the earlier text as it was, so "17" remains a valid weight and the
    // button stays enabled.
    QTest::newRow("pasted decimal refused") << "17" << 0 << ".5" << "17" << true;
    // clang-format on
}

void TestConfigChallengeDialog::weightEntry()
{
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(QString, pasted);
    QFETCH(QString, text);
    QFETCH(bool, startEnabled);

    ConfigChallengeDialog dialog(nullptr);
    // A new dialog has no weight, so the button must start out disabled; otherwise the rows that
    // expect false would prove little.
    QVERIFY(!dialog.startButton->isEnabled());
    edit(dialog.weightEdit, typed, backspaces, pasted);
    QCOMPARE(dialog.weightEdit->text(), text);
    QCOMPARE(dialog.startButton->isEnabled(), startEnabled);
}

void TestConfigChallengeDialog::customEntry_data()
{
    addEditColumns();
    // Whether the edit chose "Custom Challenge", and so whether "Start!" waits for a target.
    QTest::addColumn<bool>("customChosen");
    QTest::addColumn<bool>("startEnabled");

    // clang-format off
    QTest::newRow("empty") << "" << 0 << "" << "" << false << true;
    QTest::newRow("one digit") << "4" << 0 << "" << "4" << true << false;
    QTest::newRow("two digits") << "40" << 0 << "" << "40" << true << true;
    // The upper limit of 399 shows at the third digit: "40" may not become "400", and "99" may not
    // become "999", while "39" can still become "399".
    QTest::newRow("third digit after 4 refused") << "400" << 0 << "" << "40" << true << true;
    QTest::newRow("third digit after 9 refused") << "999" << 0 << "" << "99" << true << true;
    QTest::newRow("lowest") << "10" << 0 << "" << "10" << true << true;
    QTest::newRow("three digits") << "100" << 0 << "" << "100" << true << true;
    QTest::newRow("highest") << "399" << 0 << "" << "399" << true << true;
    QTest::newRow("fourth digit refused") << "3990" << 0 << "" << "399" << true << true;
    // A refused key changes no text and so does not choose the custom target. In the next row the
    // 5 is accepted after the zero, which does choose it.
    QTest::newRow("leading zero refused") << "0" << 0 << "" << "" << false << true;
    QTest::newRow("zero refused, digits after it kept") << "05" << 0 << "" << "5" << true << false;
    QTest::newRow("letters refused") << "2x5" << 0 << "" << "25" << true << true;
    QTest::newRow("deleted back") << "250" << 2 << "" << "2" << true << false;
    // Emptying the entry does not undo the choice: the custom target stays selected, now without a
    // value, and so "Start!" is disabled.
    QTest::newRow("deleted to empty") << "25" << 2 << "" << "" << true << false;
    QTest::newRow("pasted") << "" << 0 << "250" << "250" << true << true;
    QTest::newRow("pasted rest") << "1" << 0 << "05" << "105" << true << true;
    QTest::newRow("pasted 400 refused") << "" << 0 << "400" << "" << false << true;
    QTest::newRow("pasted leading zero refused") << "" << 0 << "080" << "" << false << true;
    QTest::newRow("pasted onto two digits refused") << "40" << 0 << "0" << "40" << true << true;
    // clang-format on
}

void TestConfigChallengeDialog::customEntry()
{
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(QString, pasted);
    QFETCH(QString, text);
    QFETCH(bool, customChosen);
    QFETCH(bool, startEnabled);

    ConfigChallengeDialog dialog(nullptr);
    QCOMPARE(dialog.wattCustomEdit->text(), QStringLiteral("120"));
    // With a valid weight in place, the state of the button depends on the target alone.
    QTest::keyClicks(dialog.weightEdit, QStringLiteral("175"));
    // Cleared by code, which chooses nothing.
    dialog.wattCustomEdit->clear();
    QVERIFY(dialog.Watts80Button->isChecked());
    edit(dialog.wattCustomEdit, typed, backspaces, pasted);
    QCOMPARE(dialog.wattCustomEdit->text(), text);
    // Checked from both sides, so that a row also fails if both buttons or neither were chosen.
    QCOMPARE(dialog.WattsCustomButton->isChecked(), customChosen);
    QCOMPARE(dialog.Watts80Button->isChecked(), !customChosen);
    QCOMPARE(dialog.startButton->isEnabled(), startEnabled);
}

void TestConfigChallengeDialog::startFollowsWeightSetByCode()
{
    ConfigChallengeDialog dialog(nullptr);
    dialog.weightEdit->setText(QStringLiteral("175"));
    QVERIFY(dialog.startButton->isEnabled());
    // Text set by code is not held back by the validator, so an incomplete weight can get in this
    // way. The button has to follow the content, not just the keys pressed.
    dialog.weightEdit->setText(QStringLiteral("7"));
    QVERIFY(!dialog.startButton->isEnabled());
    dialog.weightEdit->setText(QStringLiteral("80"));
    QVERIFY(dialog.startButton->isEnabled());
    dialog.weightEdit->clear();
    QVERIFY(!dialog.startButton->isEnabled());
}

void TestConfigChallengeDialog::startFollowsChosenTarget_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("startEnabled");

    QTest::newRow("80 W, custom entry empty") << "175" << false << "" << true;
    // The entry holds "5", which is no valid target, but it does not count while 80 watts is
    // chosen.
    QTest::newRow("80 W, custom entry one digit") << "175" << false << "5" << true;
    QTest::newRow("custom, empty") << "175" << true << "" << false;
    QTest::newRow("custom, one digit") << "175" << true << "5" << false;
    QTest::newRow("custom, lowest") << "175" << true << "10" << true;
    QTest::newRow("custom, highest") << "175" << true << "399" << true;
    QTest::newRow("custom, weight missing") << "" << true << "150" << false;
    QTest::newRow("custom, weight one digit") << "7" << true << "150" << false;
}

// Whichever is set last, the weight, the choice or the target, "Start!" follows all three.
void TestConfigChallengeDialog::startFollowsChosenTarget()
{
    QFETCH(QString, weight);
    QFETCH(bool, custom);
    QFETCH(QString, target);
    QFETCH(bool, startEnabled);

    ConfigChallengeDialog dialog(nullptr);
    // Mouse clicks go to a position inside a widget, so the dialog is shown and laid out first.
    // weightEntry(), which sends keys alone, does without this.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.wattCustomEdit->setText(target);
    dialog.weightEdit->setText(weight);
    if (custom)
        QTest::mouseClick(dialog.WattsCustomButton, Qt::LeftButton);
    // Also shows that setting the target by code did not choose the custom button in the rows
    // where nothing was clicked.
    QCOMPARE(dialog.WattsCustomButton->isChecked(), custom);
    QCOMPARE(dialog.startButton->isEnabled(), startEnabled);

    // Back to 80 W, only the weight counts; choosing the custom target again brings it back.
    if (custom) {
        QTest::mouseClick(dialog.Watts80Button, Qt::LeftButton);
        QCOMPARE(dialog.startButton->isEnabled(), dialog.weightEdit->hasAcceptableInput());
        QTest::mouseClick(dialog.WattsCustomButton, Qt::LeftButton);
        QCOMPARE(dialog.startButton->isEnabled(), startEnabled);
    }

    // The target set by code after the choice counts too.
    dialog.wattCustomEdit->setText(QStringLiteral("200"));
    // 200 is a valid target, so under either choice the weight alone decides now. In the row with
    // target "5" the button becomes enabled here; with the weight "7" it stays disabled.
    QCOMPARE(dialog.startButton->isEnabled(), dialog.weightEdit->hasAcceptableInput());
}

void TestConfigChallengeDialog::result_data()
{
    QTest::addColumn<bool>("pressStart");
    QTest::addColumn<int>("result");

    QTest::newRow("Start!") << true << int(QDialog::Accepted);
    QTest::newRow("Escape") << false << int(QDialog::Rejected);
}

void TestConfigChallengeDialog::result()
{
    QFETCH(bool, pressStart);
    QFETCH(int, result);

    ConfigChallengeDialog dialog(nullptr);
    const int code = execWhile(dialog, [&dialog, pressStart] {
        QTest::keyClicks(dialog.weightEdit, QStringLiteral("175"));
        // Selects the preset "120" so that the typed digits replace it. Added to it, the first
        // would make "1202", which the entry refuses.
        QTest::keyClick(dialog.wattCustomEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.wattCustomEdit, QStringLiteral("250"));
        QTest::mouseClick(dialog.WattsCustomButton, Qt::LeftButton);
        // Either branch ends the dialog. Escape is sent to the line edit, which has no use for it,
        // so it passes on to the dialog and rejects it.
        if (pressStart)
            QTest::mouseClick(dialog.startButton, Qt::LeftButton);
        else
            QTest::keyClick(dialog.weightEdit, Qt::Key_Escape);
    });
    QCOMPARE(code, result);
    QVERIFY(!dialog.isVisible());
    // Whatever ended the dialog, the entries stay for the caller to read.
    QCOMPARE(dialog.weightEdit->text(), QStringLiteral("175"));
    QCOMPARE(dialog.wattCustomEdit->text(), QStringLiteral("250"));
    QVERIFY(dialog.WattsCustomButton->isChecked());
}

void TestConfigChallengeDialog::firstFocusInWeightEntry()
{
    ConfigChallengeDialog dialog(nullptr);
    dialog.show();
    // A widget gets the keyboard focus only in an active window, and the focus may arrive a little
    // later, hence the comparison that retries.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_COMPARE(QApplication::focusWidget(), dialog.weightEdit);
}

void TestConfigChallengeDialog::radioButtonsFormOneGroup()
{
    ConfigChallengeDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.Watts80Button->isChecked());
    QVERIFY(!dialog.WattsCustomButton->isChecked());

    // The captions above the buttons do not react to clicks.
    QTest::mouseClick(dialog.label_5, Qt::LeftButton);
    QVERIFY(!dialog.WattsCustomButton->isChecked());

    QTest::mouseClick(dialog.WattsCustomButton, Qt::LeftButton);
    QVERIFY(dialog.WattsCustomButton->isChecked());
    QVERIFY(!dialog.Watts80Button->isChecked());

    QTest::mouseClick(dialog.Watts80Button, Qt::LeftButton);
    QVERIFY(dialog.Watts80Button->isChecked());
    QVERIFY(!dialog.WattsCustomButton->isChecked());

    // With "80 Watts" chosen the custom entry still takes input, and typing there chooses
    // "Custom Challenge".
    QTest::keyClick(dialog.wattCustomEdit, Qt::Key_Backspace);
    QVERIFY(dialog.WattsCustomButton->isChecked());
    QVERIFY(!dialog.Watts80Button->isChecked());
    QTest::keyClicks(dialog.wattCustomEdit, QStringLiteral("5"));
    QCOMPARE(dialog.wattCustomEdit->text(), QStringLiteral("125"));
    QVERIFY(dialog.WattsCustomButton->isChecked());
}

// Widgets need a QApplication, which this main function creates, so unlike the command line test
// this one needs a platform to run on.
QTEST_MAIN(TestConfigChallengeDialog)
#include "tst_configchallengedialog.moc"
