// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/challengefigures.h"
#include "app/monitorchoice.h"
#include "app/powerholddialog.h"
#include "dialogs/configchallengedialog.h"
#include "dialogs/startchallengedialog.h"
#include "dialogs/virtualergdialog.h"
#include "erg/monitorapi.h"
#include "startupanswers.h"
#include "widgets/fontsubstitutions.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The power in the monitor's reply to one poll, or -1 when it does not answer.
int polledWatts()
{
    const uint32_t command[] = { 0x1A, 0x01, 0xA3, 0xA6, 0xB4 };
    uint32_t reply[64];
    uint16_t length = 0;
    if (tkcmdsetCSAFE_command(0, 5, command, &length, reply) != 0 || length < 18)
        return -1;
    return int(reply[16] | reply[17] << 8);
}

} // namespace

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
    void virtualErgDialogOnlyForTheVirtualErg_data();
    void virtualErgDialogOnlyForTheVirtualErg();
    void virtualErgSliderSetsThePower();
    void virtualErgDialogClearOfGaugeAndNumber_data();
    void virtualErgDialogClearOfGaugeAndNumber();
    void startPanelClearOfWhatTheRowerWatches_data();
    void startPanelClearOfWhatTheRowerWatches();
    void everyControlHasAName();
    void monitorProblemIsToldOnceBesideTheGame_data();
    void monitorProblemIsToldOnceBesideTheGame();
    void picturesFromAnyFolder_data();
    void picturesFromAnyFolder();
};

void TestMainWindow::initTestCase()
{
    // The faces the program uses, so that the layout's minimum width is the real one; and no
    // monitor, so that no tick changes what the window shows.
    registerFontSubstitutions();
    selectMonitorChoice({ QStringLiteral("none"), MonitorSource::Environment }, QString());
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
    QCOMPARE(
        number->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(118, 116, 108));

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
    QTest::addColumn<qreal>("pixelRatio");

    // Against 80 W: yellow above the target, green above 115 % of it, red at or below it.
    QTest::newRow("yellow") << 85u << QColor(255, 255, 0) << 1.0;
    QTest::newRow("green") << 100u << QColor(0, 255, 0) << 1.0;
    QTest::newRow("red") << 70u << QColor(255, 0, 0) << 1.0;
    // On a screen of two device pixels to a pixel, the outline is drawn at that scale.
    QTest::newRow("yellow, two device pixels to a pixel") << 85u << QColor(255, 255, 0) << 2.0;
}

// Yellow and green on white are nearly invisible: the digits keep their colour inside and are
// edged in a dark outline. Seen from outside, along every row and every column that crosses the
// digits, from both ends, a dark pixel comes before the first pixel of the digits' colour.
void TestMainWindow::numberIsOutlined()
{
    QFETCH(quint32, watts);
    QFETCH(QColor, colour);
    QFETCH(qreal, pixelRatio);

    PowerholdDialog window(nullptr, false);
    window.resize(1014, 662);
    QLabel *number = window.currentWattsLabel;
    number->setStyleSheet(wattsStyleSheet(watts, 80));
    number->setText(QString::number(watts));
    QImage image = number->grab().toImage();
    if (pixelRatio != 1.0) {
        image = QImage(number->size() * pixelRatio, QImage::Format_RGB32);
        image.setDevicePixelRatio(pixelRatio);
        image.fill(Qt::white);
        number->render(&image);
    }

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
    // The installed faces in place of "Impact", which spare start-up fontconfig's fallbacks.
    const QStringList installed = QFontDatabase::families();
    const QLabel *labels[] = { window.currentWattsLabel, window.label, window.timeRowedLabel };
    for (const QLabel *label : labels)
        QVERIFY2(installed.contains(label->font().family()), qPrintable(label->font().family()));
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

void TestMainWindow::virtualErgDialogOnlyForTheVirtualErg_data()
{
    QTest::addColumn<QByteArray>("monitor");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("title");

    QTest::newRow("virtual") << QByteArray("virtual") << true
                             << QStringLiteral("T5 Powerhold (virtual erg)");
    QTest::newRow("sim") << QByteArray("sim") << false
                         << QStringLiteral("T5 Powerhold (simulated rower)");
    QTest::newRow("none") << QByteArray("none") << false << QStringLiteral("T5 Powerhold");
}

void TestMainWindow::virtualErgDialogOnlyForTheVirtualErg()
{
    QFETCH(QByteArray, monitor);
    QFETCH(bool, shown);
    QFETCH(QString, title);

    selectMonitorChoice({ QString::fromLocal8Bit(monitor), MonitorSource::Environment }, QString());
    PowerholdDialog window(nullptr, false);
    selectMonitorChoice({ QStringLiteral("none"), MonitorSource::Environment }, QString());
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto *dialog = window.findChild<VirtualErgDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->isVisible(), shown);
    QCOMPARE(window.windowTitle(), title);
    const auto *start = window.findChild<StartChallengeDialog *>();
    QVERIFY(start && start->windowHandle());
    QCOMPARE(start->windowHandle()->transientParent(), window.windowHandle());
    if (!shown)
        return;
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Virtual Erg"));
    // Kept above the main window where the system places windows itself (Wayland).
    QVERIFY(dialog->windowHandle());
    QCOMPARE(dialog->windowHandle()->transientParent(), window.windowHandle());
    QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Escape would leave the player nothing to steer with: the dialog stays.
    QTest::keyClick(dialog->verticalSlider, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
}

void TestMainWindow::virtualErgSliderSetsThePower()
{
    selectMonitorChoice({ QStringLiteral("virtual"), MonitorSource::Environment }, QString());
    PowerholdDialog window(nullptr, false);
    selectMonitorChoice({ QStringLiteral("none"), MonitorSource::Environment }, QString());
    window.showMaximized();
    auto *dialog = window.findChild<VirtualErgDialog *>();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(polledWatts(), 0);

    // Percent of the gauge's scale.
    dialog->verticalSlider->setValue(30);
    QCOMPARE(polledWatts(), 30 * window.wattmeter->maxWatts() / 100);
    // The slider has the dialog's keyboard focus, so the arrows steer it at once.
    QCOMPARE(dialog->focusWidget(), dialog->verticalSlider);
    QTest::keyClick(dialog->verticalSlider, Qt::Key_Up);
    QCOMPARE(polledWatts(), 31 * window.wattmeter->maxWatts() / 100);
    QTest::keyClick(dialog->verticalSlider, Qt::Key_Down);
    QTest::keyClick(dialog->verticalSlider, Qt::Key_Down);
    QCOMPARE(polledWatts(), 29 * window.wattmeter->maxWatts() / 100);
    // So does the spin box beside it.
    dialog->spinBox->setValue(55);
    QCOMPARE(polledWatts(), 55 * window.wattmeter->maxWatts() / 100);
    // The gauge shows the power at the next ticks.
    QTRY_COMPARE_WITH_TIMEOUT(
        window.wattmeter->watts(), 55 * window.wattmeter->maxWatts() / 100, 5000);
}

void TestMainWindow::virtualErgDialogClearOfGaugeAndNumber_data()
{
    QTest::addColumn<QSize>("screen");

    QTest::newRow("1366 x 768") << QSize(1366, 768);
    QTest::newRow("1280 x 1024") << QSize(1280, 1024);
    QTest::newRow("1400 x 900") << QSize(1400, 900);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    QTest::newRow("2560 x 1440") << QSize(2560, 1440);
}

// The main window fills the screen; the dialog, with a frame around it, must cover neither the
// gauge nor the number.
void TestMainWindow::virtualErgDialogClearOfGaugeAndNumber()
{
    QFETCH(QSize, screen);

    PowerholdDialog window(nullptr, false);
    window.resize(screen);
    window.layout()->activate();
    VirtualErgDialog dialog(nullptr);
    const QRect available(QPoint(0, 0), screen);
    const QPoint position = virtualErgPosition(available, dialog.size());
    // A window manager's frame: borders of a few pixels and a title bar.
    const QRect framed
        = QRect(position, dialog.size() + QSize(0, 30)).marginsAdded(QMargins(4, 0, 4, 4));
    QVERIFY(available.contains(framed));
    for (const QWidget *kept : { static_cast<QWidget *>(window.wattmeter),
             static_cast<QWidget *>(window.currentWattsLabel) }) {
        const QRect area(kept->mapTo(&window, QPoint(0, 0)), kept->size());
        QVERIFY2(!framed.intersects(area),
            qPrintable(QStringLiteral("dialog at %1,%2 over %3 at %4,%5 %6x%7")
                           .arg(framed.x())
                           .arg(framed.y())
                           .arg(kept->objectName())
                           .arg(area.x())
                           .arg(area.y())
                           .arg(area.width())
                           .arg(area.height())));
    }
}

void TestMainWindow::startPanelClearOfWhatTheRowerWatches_data()
{
    virtualErgDialogClearOfGaugeAndNumber_data();
}

// The panel is shown before the window manager has maximised the window, and again after each
// summary: wherever the window then stands, the panel lies inside it, in the bottom left corner
// below the statistics, and covers neither them, the gauge nor the number.
void TestMainWindow::startPanelClearOfWhatTheRowerWatches()
{
    QFETCH(QSize, screen);

    PowerholdDialog window(nullptr, false);
    auto *panel = window.findChild<StartChallengeDialog *>();
    QVERIFY(panel->isVisible());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Maximised: moved to the screen's corner and grown to fill it.
    window.setGeometry(QRect(QPoint(0, 24), screen - QSize(0, 24)));
    QTRY_COMPARE(window.size(), screen - QSize(0, 24));
    const auto globalArea = [](const QWidget *widget) {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    };
    for (bool again : { false, true }) {
        if (again) {
            // Hidden through a challenge while the window moves, then shown again.
            panel->hide();
            const QPoint before = window.mapToGlobal(QPoint(0, 0));
            window.move(window.pos() + QPoint(40, 10));
            QTRY_VERIFY(window.mapToGlobal(QPoint(0, 0)) != before);
            panel->show();
        }
        const QRect placed = panel->frameGeometry();
        QVERIFY2(globalArea(&window).contains(placed),
            qPrintable(QStringLiteral("panel at %1,%2 outside the window")
                           .arg(placed.x())
                           .arg(placed.y())));
        for (const QWidget *kept : { static_cast<QWidget *>(window.timeRowedLabel),
                 static_cast<QWidget *>(window.metersRowedLabel),
                 static_cast<QWidget *>(window.caloriesBurnedLabel),
                 static_cast<QWidget *>(window.wattmeter),
                 static_cast<QWidget *>(window.currentWattsLabel) }) {
            const QRect area = globalArea(kept);
            QVERIFY2(!placed.intersects(area),
                qPrintable(QStringLiteral("panel at %1,%2 %3x%4 over %5 at %6,%7 %8x%9")
                               .arg(placed.x())
                               .arg(placed.y())
                               .arg(placed.width())
                               .arg(placed.height())
                               .arg(kept->objectName())
                               .arg(area.x())
                               .arg(area.y())
                               .arg(area.width())
                               .arg(area.height())));
        }
    }
}

// A screen reader names every control that the keyboard reaches, in every window of the game,
// and the gauge and the number, though a control's caption may be a label of its own.
void TestMainWindow::everyControlHasAName()
{
    PowerholdDialog window(nullptr, false);
    QList<QWidget *> named { window.wattmeter, window.currentWattsLabel };
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        // A spin box's own line edit is part of it, read with it.
        if (widget->focusPolicy() != Qt::NoFocus && !widget->isWindow()
            && !qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
            named.append(widget);
    }
    const auto *config = window.findChild<ConfigChallengeDialog *>();
    const auto *erg = window.findChild<VirtualErgDialog *>();
    for (QWidget *uncaptioned : { static_cast<QWidget *>(config->Watts80Button),
             static_cast<QWidget *>(config->WattsCustomButton),
             static_cast<QWidget *>(erg->verticalSlider), static_cast<QWidget *>(erg->spinBox) })
        QVERIFY(named.contains(uncaptioned));
    for (QWidget *widget : named) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(),
            qPrintable(widget->objectName()));
    }
}

void TestMainWindow::monitorProblemIsToldOnceBesideTheGame_data()
{
    QTest::addColumn<QByteArray>("setting"); // @: a device that the system refuses to open
    QTest::addColumn<QString>("reason");

    QTest::newRow("refused setting")
        << QByteArray("bogus") << QStringLiteral("POWERHOLD_MONITOR=bogus is not accepted; use ");
    QTest::newRow("serial port this user may not open")
        << QByteArray("serial:@") << QStringLiteral(": Permission denied. ");
}

// Started from the menu, the program's standard error goes nowhere: the window says why the
// monitor cannot be used, once, in a message that lets the game go on.
void TestMainWindow::monitorProblemIsToldOnceBesideTheGame()
{
    QFETCH(QByteArray, setting);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    if (setting.contains('@')) {
        // Root may open any file, but not a read-only attribute of the kernel for writing.
        QFile locked(dir.filePath(QStringLiteral("locked")));
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        QVERIFY(locked.setPermissions(QFileDevice::Permissions()));
        const QByteArray device = geteuid() == 0 ? QByteArray("/sys/kernel/uevent_seqnum")
                                                 : locked.fileName().toLocal8Bit();
        const int probe = ::open(device.constData(), O_RDWR | O_NOCTTY);
        if (probe >= 0 || errno != EACCES) {
            if (probe >= 0)
                ::close(probe);
            QSKIP("no file here that the system refuses to open");
        }
        setting.replace('@', device);
    }
    selectMonitorChoice({ QString::fromLocal8Bit(setting), MonitorSource::Environment }, QString());
    PowerholdDialog window(nullptr, false);
    selectMonitorChoice({ QStringLiteral("none"), MonitorSource::Environment }, QString());
    window.findChild<QTimer *>()->stop();
    const auto tick
        = [&window] { return QMetaObject::invokeMethod(&window, "updateCurrentWatts"); };
    const auto messages = [&window] { return window.findChildren<QMessageBox *>(); };

    // A serial port is opened in the background: its reason comes with a later discovery.
    QTRY_VERIFY_WITH_TIMEOUT(tick() && !messages().isEmpty(), 10000);
    QMessageBox *const message = messages().constFirst();
    QVERIFY(message->isVisible());
    QVERIFY(!message->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY2(message->text().contains(reason), qPrintable(message->text()));
    QVERIFY2(
        message->text().contains(QStringLiteral("the README's section \""), Qt::CaseInsensitive),
        qPrintable(message->text()));

    // The search goes on, and the same reason is not told again.
    for (int i = 0; i < 30; ++i)
        QVERIFY(tick());
    QCOMPARE(messages().size(), 1);
    QCOMPARE(window.currentWattsLabel->text(), QStringLiteral("---"));
}

void TestMainWindow::picturesFromAnyFolder_data()
{
    QTest::addColumn<bool>("ownPictures"); // pictures of the same names in the current folder

    QTest::newRow("built in") << false;
    QTest::newRow("the current folder's own") << true;
}

// Started from a folder without the pictures, the window still shows its logo and icon, the
// ones built into the program; pictures put into the current folder win over those.
void TestMainWindow::picturesFromAnyFolder()
{
    QFETCH(bool, ownPictures);
    QTemporaryDir folder;
    const QSize own(7, 5);
    if (ownPictures) {
        QImage picture(own, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        QVERIFY(picture.save(folder.filePath(QStringLiteral("T5LogoPowerhold.PNG")), "PNG"));
        QVERIFY(picture.save(folder.filePath(QStringLiteral("phicon.gif")), "PNG"));
    }
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    PowerholdDialog window(nullptr, false);
    QDir::setCurrent(before);

    const QPixmap logo = window.label_2->pixmap();
    QVERIFY(!logo.isNull());
    QVERIFY(!window.windowIcon().isNull());
    const QList<QSize> iconSizes = window.windowIcon().availableSizes();
    QVERIFY(!iconSizes.isEmpty());
    if (ownPictures) {
        QCOMPARE(logo.size(), own);
        QCOMPARE(iconSizes.constFirst(), own);
    } else {
        QCOMPARE(logo.size(), QImage(QStringLiteral(":/images/T5LogoPowerhold.PNG")).size());
        QVERIFY(logo.width() > own.width());
        QCOMPARE(iconSizes.constFirst(), QImage(QStringLiteral(":/images/phicon.gif")).size());
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
