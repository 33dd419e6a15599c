// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/configchallengedialog.h"
#include "dialogs/startchallengedialog.h"
#include "dialogs/summarydialog.h"
#include "dialogs/virtualergdialog.h"
#include "widgets/fontsubstitutions.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

// Builds the real dialogs and checks their window properties, the pixels they draw and the fonts
// they ask for. Qt Test calls initTestCase() first, and the style and font substitutions it sets
// apply to the whole run, so the drawing and font checks depend on it. The table-driven dialog
// tests carry a Kind, from which makeDialog() builds a fresh dialog for each row. The drawing
// checks grab a widget into an image and compare single pixels with the colours below or with
// other pixels of the same image.
class TestDialogLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void window_data();
    void window();
    void backdropLabelsAndButtons_data();
    void backdropLabelsAndButtons();
    void radioButtonsShowTheChoice();
    void disabledStartLooksGreyed();
    void facesAreInstalled_data();
    void facesAreInstalled();
    void installedFamiliesDrawTheSubstitutedFaces_data();
    void installedFamiliesDrawTheSubstitutedFaces();
};

namespace {
enum class Kind { Config, Start, Summary, VirtualErg };

// Each call builds a new dialog without a parent, so the returned pointer is its sole owner and
// one row cannot leave state behind for the next.
std::unique_ptr<QDialog> makeDialog(Kind kind)
{
    switch (kind) {
    case Kind::Config:
        return std::make_unique<ConfigChallengeDialog>(nullptr);
    case Kind::Start:
        return std::make_unique<StartChallengeDialog>(nullptr);
    case Kind::Summary:
        return std::make_unique<SummaryDialog>(nullptr);
    case Kind::VirtualErg:
        return std::make_unique<VirtualErgDialog>(nullptr);
    }
    // The switch covers every enumerator, so this is reached only by a value cast from outside
    // them; it also gives the function a return on every path.
    return nullptr;
}

// The two backdrop colours are compared through near(), the two button colours exactly.
constexpr QRgb kBackdropTop = qRgb(255, 255, 255);
constexpr QRgb kBackdropBottom = qRgb(172, 173, 213);
constexpr QRgb kButtonFill = qRgb(0, 170, 255);
constexpr QRgb kButtonBorder = qRgb(0, 0, 0);

// Compares channel by channel and ignores alpha. The edge row of a gradient need not have exactly
// the end colour, so each channel may be off by 2: a blue of 213 accepts 211 to 215.
bool near(QRgb actual, QRgb expected)
{
    constexpr int kTolerance = 2;
    return qAbs(qRed(actual) - qRed(expected)) <= kTolerance
        && qAbs(qGreen(actual) - qGreen(expected)) <= kTolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= kTolerance;
}

// Builds the failure text for QVERIFY2, for example "name at 11,59: #ffffff, expected #00aaff".
QByteArray describe(const QWidget *widget, QPoint at, QRgb actual, QRgb expected)
{
    return QStringLiteral("%1 at %2,%3: %4, expected %5")
        .arg(widget->objectName())
        .arg(at.x())
        .arg(at.y())
        .arg(QColor(actual).name(), QColor(expected).name())
        .toUtf8();
}
}
// Lets QVariant carry a Kind, which addColumn() and QFETCH need. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

void TestDialogLook::initTestCase()
{
    // Fusion is drawn by Qt itself, so the pixels do not follow the desktop's theme. It is set
    // before a test creates its first widget.
    QApplication::setStyle(QStringLiteral("Fusion"));
    registerFontSubstitutions();
}

void TestDialogLook::window_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Qt::WindowModality>("modality");
    QTest::addColumn<Qt::WindowFlags>("flags");

    QTest::newRow("configuration") << Kind::Config << "ConfigChallengeDialog"
                                   << "T5 Powerhold" << QSize(412, 292) << Qt::WindowModal
                                   << (Qt::Dialog | Qt::CustomizeWindowHint);
    QTest::newRow("start") << Kind::Start << "StartChallengeDialog"
                           << "T5 Powerhold" << QSize(480, 184) << Qt::NonModal
                           << (Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    QTest::newRow("summary") << Kind::Summary << "SummaryDialog"
                             << "T5 Powerhold" << QSize(412, 292) << Qt::ApplicationModal
                             << (Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    // No flags of its own: Qt gives a plain dialog its usual title bar controls.
    QTest::newRow("virtual erg") << Kind::VirtualErg << "VirtualErg"
                                 << "Virtual Erg" << QSize(180, 518) << Qt::NonModal
                                 << (Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                        | Qt::WindowCloseButtonHint);
}

void TestDialogLook::window()
{
    QFETCH(Kind, kind);
    QFETCH(QString, objectName);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(Qt::WindowModality, modality);
    QFETCH(Qt::WindowFlags, flags);

    const std::unique_ptr<QDialog> dialog = makeDialog(kind);
    QCOMPARE(dialog->objectName(), objectName);
    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->size(), size);
    QCOMPARE(dialog->windowModality(), modality);
    // The whole flag set is compared, so an extra hint fails just as a missing one does.
    QCOMPARE(dialog->windowFlags(), flags);
    // A layout would take over the positions and sizes of the child widgets.
    QVERIFY(!dialog->layout());
}

void TestDialogLook::backdropLabelsAndButtons_data()
{
    QTest::addColumn<Kind>("kind");
    // How many QPushButtons the dialog must have; radio buttons are of another class and do not
    // count.
    QTest::addColumn<int>("buttons");

    QTest::newRow("configuration") << Kind::Config << 1;
    // With 0 the button loop does not run, and the row checks the backdrop and labels alone.
    QTest::newRow("start") << Kind::Start << 0;
    QTest::newRow("summary") << Kind::Summary << 2;
}

// The dialog fades from white at the top to pale blue at the bottom; the labels let it show
// through; the buttons are blue with a black rim.
void TestDialogLook::backdropLabelsAndButtons()
{
    QFETCH(Kind, kind);
    QFETCH(int, buttons);

    const std::unique_ptr<QDialog> dialog = makeDialog(kind);
    // "Start!" is enabled once a weight is typed; disabled, it is grey (below).
    if (auto *config = qobject_cast<ConfigChallengeDialog *>(dialog.get()))
        config->weightEdit->setText(QStringLiteral("150"));
    // grab() renders the dialog with its children without showing it on screen.
    const QImage image = dialog->grab().toImage();
    const int bottom = image.height() - 1;
    QVERIFY(near(image.pixel(1, 0), kBackdropTop));
    QVERIFY(near(image.pixel(1, bottom), kBackdropBottom));
    // The middle row must differ from both ends, which rules out a flat colour. An even fade would
    // give about 213, 214, 234 there.
    QVERIFY(!near(image.pixel(1, bottom / 2), kBackdropTop));
    QVERIFY(!near(image.pixel(1, bottom / 2), kBackdropBottom));

    // Below the text, a label shows the backdrop of its row (nothing is placed at x = 1).
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    // Without this, a dialog with no labels would pass with nothing compared.
    QVERIFY(!labels.isEmpty());
    for (const QLabel *label : labels) {
        // bottom() is the last row inside the label: y 40 and height 20 give row 59. Label
        // positions are relative to the parent, so using them as image coordinates needs labels
        // that are direct children of the dialog and an image at scale 1.
        const QPoint at(label->x() + 1, label->geometry().bottom());
        const QRgb backdrop = image.pixel(1, at.y());
        // An exact match is right here, unlike near() above: both pixels come from the same row of
        // the same image.
        QVERIFY2(image.pixel(at) == backdrop, describe(label, at, image.pixel(at), backdrop));
    }

    const QList<QPushButton *> pushButtons = dialog->findChildren<QPushButton *>();
    QCOMPARE(pushButtons.size(), buttons);
    for (const QPushButton *button : pushButtons) {
        // Four pixels in from the left edge at half height, to be past the rim and short of the
        // centred text.
        const QPoint fill(button->x() + 4, button->y() + button->height() / 2);
        QVERIFY2(image.pixel(fill) == kButtonFill,
            describe(button, fill, image.pixel(fill), kButtonFill));
        // The middle of the top row, away from the corners.
        const QPoint rim(button->x() + button->width() / 2, button->y());
        QVERIFY2(image.pixel(rim) == kButtonBorder,
            describe(button, rim, image.pixel(rim), kButtonBorder));
    }
}

void TestDialogLook::radioButtonsShowTheChoice()
{
    ConfigChallengeDialog dialog(nullptr);
    dialog.WattsCustomButton->setChecked(true);
    const auto centre = [](QRadioButton *button) {
        const QImage image = button->grab().toImage();
        QStyleOptionButton option;
        // Takes over the button's rectangle and state, from which the style works out where the
        // indicator sits. The checked state is not filled in, but only the position is needed.
        option.initFrom(button);
        const QRect indicator
            = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        return QColor(image.pixel(indicator.center()));
    };
    // The centre of the indicator is black where the dot is drawn and white where the circle is
    // empty.
    QCOMPARE(centre(dialog.WattsCustomButton), QColor(Qt::black));
    QCOMPARE(centre(dialog.Watts80Button), QColor(Qt::white));
}

// A disabled "Start!" must not look like one that can be pressed: grey fill, rim and text, where
// the enabled one is blue with a black rim and white text.
void TestDialogLook::disabledStartLooksGreyed()
{
    ConfigChallengeDialog dialog(nullptr);
    QPushButton *start = dialog.startButton;
    // No weight has been typed yet; typing one below enables the same button, so the two images
    // differ by that state.
    QVERIFY(!start->isEnabled());
    const QImage disabled = start->grab().toImage();
    dialog.weightEdit->setText(QStringLiteral("150"));
    QVERIFY(start->isEnabled());
    const QImage enabled = start->grab().toImage();
    // The checks below use one set of coordinates for both images, so their sizes must agree.
    QCOMPARE(disabled.size(), enabled.size());

    // Equal channels also cover black and white, which is why the rim check below rules out black
    // separately.
    const auto isGrey
        = [](QRgb pixel) { return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel); };
    const QPoint fill(4, start->height() / 2);
    const QPoint rim(start->width() / 2, 0);
    QCOMPARE(enabled.pixel(fill), kButtonFill);
    QCOMPARE(enabled.pixel(rim), kButtonBorder);
    QVERIFY2(isGrey(disabled.pixel(fill)), qPrintable(QColor(disabled.pixel(fill)).name()));
    QVERIFY2(isGrey(disabled.pixel(rim)) && disabled.pixel(rim) != kButtonBorder,
        qPrintable(QColor(disabled.pixel(rim)).name()));

    // The text, inside the rim: white on blue when enabled; when disabled, grey and darker than
    // the grey fill around it.
    int whiteText = 0;
    int darkText = 0;
    const QRgb greyFill = disabled.pixel(fill);
    constexpr int kInsideRim = 4;
    // Skips 4 pixels on every side, so the rim counts neither as white nor as dark text: at a
    // height of 30, y runs from 4 to 25.
    for (int y = kInsideRim; y < enabled.height() - kInsideRim; ++y) {
        for (int x = kInsideRim; x < enabled.width() - kInsideRim; ++x) {
            whiteText += enabled.pixel(x, y) == qRgb(255, 255, 255);
            // Counts greys strictly between black and the fill. With a fill of 200, a pixel of 120
            // counts, while 0 and 200 do not.
            darkText += isGrey(disabled.pixel(x, y))
                && qGray(disabled.pixel(x, y)) < qGray(greyFill) && qGray(disabled.pixel(x, y)) > 0;
        }
    }
    QVERIFY(whiteText > 0);
    QVERIFY(darkText > 0);
    QVERIFY(disabled != enabled);
}

// A window asking for a family that this machine lacks makes Qt ask fontconfig for that family's
// fallbacks, which is most of what fonts cost at start-up: every face a dialog sets must be one
// that is installed.
void TestDialogLook::facesAreInstalled_data()
{
    QTest::addColumn<Kind>("kind");

    QTest::newRow("configuration") << Kind::Config;
    QTest::newRow("start") << Kind::Start;
    QTest::newRow("summary") << Kind::Summary;
    QTest::newRow("virtual erg") << Kind::VirtualErg;
}

void TestDialogLook::facesAreInstalled()
{
    QFETCH(Kind, kind);

    const std::unique_ptr<QDialog> dialog = makeDialog(kind);
    const QStringList installed = QFontDatabase::families();
    for (const QWidget *widget : dialog->findChildren<QWidget *>()) {
        // The attribute marks widgets with a font set on them; those that inherit theirs are
        // passed over.
        if (widget->testAttribute(Qt::WA_SetFont)) {
            // family() is the name asked for, not the face Qt found for it, so a name that works
            // only through a substitution fails here.
            QVERIFY2(installed.contains(widget->font().family()),
                qPrintable(widget->objectName() + ": " + widget->font().family()));
        }
    }
}

void TestDialogLook::installedFamiliesDrawTheSubstitutedFaces_data()
{
    QTest::addColumn<QFont>("font");

    QTest::newRow("Impact 48") << QFont(QStringLiteral("Impact"), 48);
    QTest::newRow("Impact 26") << QFont(QStringLiteral("Impact"), 26);
    QTest::newRow("Arial 19 bold") << QFont(QStringLiteral("Arial"), 19, QFont::Bold);
    QTest::newRow("Arial 10") << QFont(QStringLiteral("Arial"), 10);
}

// The family put in place of a missing one draws what Qt drew for it through the substitutions,
// and a widget that sets no font of its own keeps inheriting.
void TestDialogLook::installedFamiliesDrawTheSubstitutedFaces()
{
    QFETCH(QFont, font);

    QWidget window;
    auto *label = new QLabel(QStringLiteral("Meters Rowed: 1234"), &window);
    label->setFont(font);
    label->adjustSize();
    auto *inheriting = new QLabel(QStringLiteral("0"), &window);
    // The reference image, taken while the label still asks for the original family; the
    // replacement below must draw the same pixels.
    const QImage substituted = label->grab().toImage();

    useInstalledFamilies(&window);
    QVERIFY(QFontDatabase::families().contains(label->font().family()));
    QCOMPARE(label->grab().toImage(), substituted);
    // Only the family may change; size and weight must survive the replacement.
    QCOMPARE(label->font().pointSize(), font.pointSize());
    QCOMPARE(label->font().weight(), font.weight());
    // Setting a font on this label would mark it as having its own.
    QVERIFY(!inheriting->testAttribute(Qt::WA_SetFont));
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestDialogLook)
#include "tst_dialoglook.moc"
