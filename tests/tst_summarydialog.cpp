// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/summarydialog.h"
#include "modalrun.h"
#include "widgets/fontsubstitutions.h"

#include <QApplication>
#include <QTest>

// Runs the summary dialog as the main window would and checks which result code each way of
// leaving it gives, and which button has the keyboard focus. The data table pairs an answer with a
// code; result() opens the dialog modally, gives the answer from inside the event loop and
// compares the code that comes back. focusOrder() shows the dialog without a modal loop and walks
// through it with the Tab key.
class TestSummaryDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void result_data();
    void result();
    void focusOrder();
};

namespace {
enum class Answer { TryAgain, Close, Escape };
}
// QTest stores table cells in QVariant, so the enum needs a metatype. The macro specialises a Qt
// template and must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Answer)

void TestSummaryDialog::initTestCase()
{
    // QTest calls initTestCase() once before the other tests, so the substitutions are in place
    // before a dialog is built.
    registerFontSubstitutions();
}

void TestSummaryDialog::result_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("result");

    QTest::newRow("Try Again") << Answer::TryAgain << int(QDialog::Accepted);
    QTest::newRow("Close") << Answer::Close << int(QDialog::Rejected);
    QTest::newRow("Escape") << Answer::Escape << int(QDialog::Rejected);
}

void TestSummaryDialog::result()
{
    QFETCH(Answer, answer);
    QFETCH(int, result);

    SummaryDialog dialog(nullptr);
    // The main window runs the same instance after every challenge.
    for (int run = 0; run < 2; ++run) {
        // The call blocks until the dialog closes, so the click or key press has to come from the
        // callback. Without it the loop would have nothing to end it.
        const int code = execWhile(dialog, [&dialog, answer] {
            switch (answer) {
            case Answer::TryAgain:
                QTest::mouseClick(dialog.resetButton, Qt::LeftButton);
                break;
            case Answer::Close:
                QTest::mouseClick(dialog.closeButton, Qt::LeftButton);
                break;
            case Answer::Escape:
                QTest::keyClick(&dialog, Qt::Key_Escape);
                break;
            }
        });
        QCOMPARE(code, result);
        QVERIFY(!dialog.isVisible());
    }
}

void TestSummaryDialog::focusOrder()
{
    SummaryDialog dialog(nullptr);
    dialog.show();
    // Key events and focusWidget() depend on the active window, so being exposed is not enough
    // here.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_COMPARE(QApplication::focusWidget(), dialog.resetButton);
    QTest::keyClick(dialog.resetButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.closeButton);
    // The second Tab must wrap round to the first button, which shows that no third widget takes
    // part in the tab order.
    QTest::keyClick(dialog.closeButton, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.resetButton);
}

QTEST_MAIN(TestSummaryDialog)
#include "tst_summarydialog.moc"
