// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/startchallengedialog.h"

#include <QTest>

class TestStartChallengeDialog : public QObject
{
    Q_OBJECT

private slots:
    void escapeHidesAndShowBringsItBack();
};

// The main window keeps one panel for the whole run, hides and shows it, and never rewrites
// the instructions between challenges.
void TestStartChallengeDialog::escapeHidesAndShowBringsItBack()
{
    StartChallengeDialog dialog(nullptr);
    const QString instructions = QStringLiteral("Row as long as you can without dropping below 250 "
                                                "Watts.  Once the watt meter drops into the red, "
                                                "the challenge is over. Good Luck!");
    dialog.instructionsLabel->setText(instructions);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.instructionsLabel->text(), instructions);
}

QTEST_MAIN(TestStartChallengeDialog)
#include "tst_startchallengedialog.moc"
