// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/challengefigures.h"
#include "app/monitorchoice.h"
#include "app/powerholddialog.h"
#include "app/translations.h"
#include "dialogs/configchallengedialog.h"
#include "dialogs/startchallengedialog.h"
#include "dialogs/summarydialog.h"
#include "dialogs/virtualergdialog.h"
#include "logrows.h"
#include "startupanswers.h"
#include "widgets/fontsubstitutions.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

const QStringList kLanguages { QStringLiteral("de"), QStringLiteral("fr") };

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete"; empty when finished
};

// Every message of a .ts file, or an empty list with error set.
QList<Message> readMessages(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    QList<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages.append({ context, {}, {}, {} });
        } else if (xml.name() == QLatin1String("source")) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            messages.last().type = xml.attributes().value(QLatin1String("type")).toString();
            messages.last().translation = xml.readElementText();
        }
    }
    if (xml.hasError())
        error = xml.errorString();
    return messages;
}

// The printf conversions, in order, and the numbered places (%1, %2), in any order, that a text
// is filled through: a translation must take the same values as its source.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("%(0?\\d*[dfs]|\\d+)"));
    QStringList conversions;
    QStringList places;
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text)) {
        const QString found = match.captured(0);
        (found.back().isDigit() ? places : conversions).append(found);
    }
    places.sort();
    return conversions + places;
}

void removeTranslations()
{
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace

// The windows in the rower's language: English as written under C and English locales, German
// and French complete, in faces that have their letters and within the dialogs' fixed boxes.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowsSpeakTheLocale_data();
    void windowsSpeakTheLocale();
    void startPanelTranslatedAndLogInEnglish_data();
    void startPanelTranslatedAndLogInEnglish();
    void everyTextTranslated_data();
    void everyTextTranslated();
    void facesHaveEveryLetter_data();
    void facesHaveEveryLetter();
    void textsFitTheDialogs_data();
    void textsFitTheDialogs();
};

void TestTranslations::initTestCase()
{
    registerFontSubstitutions();
    selectMonitorChoice({ QStringLiteral("none"), MonitorSource::Environment }, QString());
}

void TestTranslations::cleanup()
{
    removeTranslations();
}

void TestTranslations::windowsSpeakTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("start"); // the configuration's button
    QTest::addColumn<QString>("heading"); // the summary's heading
    QTest::addColumn<QString>("tryAgain");
    QTest::addColumn<QString>("time"); // one hour, two minutes and five seconds
    QTest::addColumn<QString>("metres"); // 2597.9 m
    QTest::addColumn<QString>("gauge"); // the gauge's top label
    QTest::addColumn<QString>("cancel"); // Qt's own button in its dialogs

    // clang-format off
    QTest::newRow("C") << "C" << "Start!" << "Challenge is Over!" << "Try Again"
        << "Time Rowed: 1:02:05" << "Meters Rowed: 2597" << "400 Watts" << "Cancel";
    QTest::newRow("English") << "en_GB" << "Start!" << "Challenge is Over!" << "Try Again"
        << "Time Rowed: 1:02:05" << "Meters Rowed: 2597" << "400 Watts" << "Cancel";
    QTest::newRow("German") << "de_DE" << "Los!" << "Runde beendet!" << "Noch mal"
        << "Ruderzeit: 1:02:05" << "Strecke: 2597 m" << "400 Watt" << "Abbrechen";
    QTest::newRow("Swiss German, as German") << "de_CH" << "Los!" << "Runde beendet!"
        << "Noch mal" << "Ruderzeit: 1:02:05" << "Strecke: 2597 m" << "400 Watt" << "Abbrechen";
    QTest::newRow("French") << "fr_FR" << QString::fromUtf8("Partez\u00a0!")
        << QString::fromUtf8("D\u00e9fi termin\u00e9\u00a0!") << "Rejouer"
        << QString::fromUtf8("Dur\u00e9e\u00a0: 1:02:05")
        << QString::fromUtf8("Distance\u00a0: 2597 m") << "400 watts" << "Annuler";
    // A language without a translation stays English.
    QTest::newRow("Italian") << "it_IT" << "Start!" << "Challenge is Over!" << "Try Again"
        << "Time Rowed: 1:02:05" << "Meters Rowed: 2597" << "400 Watts" << "Annulla";
    // clang-format on
}

void TestTranslations::windowsSpeakTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, start);
    QFETCH(QString, heading);
    QFETCH(QString, tryAgain);
    QFETCH(QString, time);
    QFETCH(QString, metres);
    QFETCH(QString, gauge);
    QFETCH(QString, cancel);
    installTranslations(qApp, QLocale(locale));

    const ConfigChallengeDialog config(nullptr);
    QCOMPARE(config.startButton->text(), start);
    const SummaryDialog summary(nullptr);
    QCOMPARE(summary.label_2->text(), heading);
    QCOMPARE(summary.resetButton->text(), tryAgain);
    QCOMPARE(timeRowedText(3725), time);
    QCOMPARE(metersRowedText(25979), metres);
    QCOMPARE(WattMeter::tr("400 Watts"), gauge);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
}

void TestTranslations::startPanelTranslatedAndLogInEnglish_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("instructions");
    QTest::addColumn<QString>("title");

    const QString english = QStringLiteral(
        "Row as long as you can without dropping below 120 Watts.  Once the watt meter drops "
        "into the red, the challenge is over. Good Luck!");
    QTest::newRow("C") << "C" << english << "T5 Powerhold (simulated rower)";
    QTest::newRow("German") << "de"
                            << QString::fromUtf8(
                                   "Rudere, so lange du kannst, ohne unter 120 Watt zu fallen.  "
                                   "Sobald die Wattanzeige in den roten Bereich f\u00e4llt, ist "
                                   "die Runde vorbei. Viel Gl\u00fcck!")
                            << "T5 Powerhold (simulierter Ruderer)";
}

// The start panel and the title follow the rower's language; the debug log, which the
// maintainer reads, does not.
void TestTranslations::startPanelTranslatedAndLogInEnglish()
{
    QFETCH(QString, locale);
    QFETCH(QString, instructions);
    QFETCH(QString, title);
    installTranslations(qApp, QLocale(locale));
    selectMonitorChoice({ QStringLiteral("sim"), MonitorSource::Environment }, QString());
    QTemporaryDir dir;
    StartUpAnswers answers;
    answers.logFile = dir.filePath(QStringLiteral("debug.html"));
    answers.customWatts = QStringLiteral("120");
    answerStartUpDialogs(answers);
    {
        PowerholdDialog window(nullptr, true);
        selectMonitorChoice({ QStringLiteral("none"), MonitorSource::Environment }, QString());
        const auto *start = window.findChild<StartChallengeDialog *>();
        QVERIFY(start);
        QCOMPARE(start->instructionsLabel->text(), instructions);
        QCOMPARE(window.windowTitle(), title);
        window.endMonitorLink();
    }

    QList<LogRow> rows;
    QString error;
    QVERIFY2(readLogRows(answers.logFile, rows, error), qPrintable(error));
    QVERIFY2(rowTexts(rows).contains(QStringLiteral(
                 "Launching User Information Dialog | Row as long as you can without dropping "
                 "below 120 Watts.  Once the watt meter drops into the red, the challenge is "
                 "over. Good Luck!")),
        qPrintable(rowTexts(rows).join('\n')));
}

void TestTranslations::everyTextTranslated_data()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : kLanguages)
        QTest::newRow(qPrintable(language)) << language;
}

// lupdate, run over the sources as they are, finds every text of the .ts file translated in
// full: none new and untranslated, none whose source has gone, each translation filled with
// the same values as its source.
void TestTranslations::everyTextTranslated()
{
    QFETCH(QString, language);
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("powerhold_%1.ts").arg(language));
    QVERIFY(QFile::copy(
        QStringLiteral(POWERHOLD_SOURCE_DIR "/translations/powerhold_%1.ts").arg(language), ts));
    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(POWERHOLD_SOURCE_DIR));
    lupdate.start(QStringLiteral(POWERHOLD_LUPDATE),
        { QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
            QStringLiteral("app"), QStringLiteral("dialogs"), QStringLiteral("erg"),
            QStringLiteral("forms"), QStringLiteral("log"), QStringLiteral("widgets"),
            QStringLiteral("-ts"), ts });
    QVERIFY(lupdate.waitForFinished(60000));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());

    QString error;
    const QList<Message> messages = readMessages(ts, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!messages.isEmpty());
    for (const Message &message : messages) {
        const QString where = message.context + QLatin1String(": ") + message.source;
        QVERIFY2(message.type.isEmpty(), qPrintable(message.type + QLatin1String(" in ") + where));
        QVERIFY2(!message.translation.isEmpty(), qPrintable(where));
        QVERIFY2(placeholders(message.translation) == placeholders(message.source),
            qPrintable(where + QLatin1String(" -> ") + message.translation));
    }
}

void TestTranslations::facesHaveEveryLetter_data()
{
    QTest::addColumn<QString>("family"); // as the windows ask for it
    QTest::addColumn<QString>("language");

    for (const char *family : { "Arial", "Impact" })
        for (const QString &language : kLanguages)
            QTest::addRow("%s, %s", family, qPrintable(language)) << family << language;
}

// The faces that stand in for the families the windows ask for draw every letter of the
// translations themselves, not some other face that fontconfig falls back on.
void TestTranslations::facesHaveEveryLetter()
{
    QFETCH(QString, family);
    QFETCH(QString, language);
    const QRawFont face = QRawFont::fromFont(QFont(installedFamily(family), 20));
    QVERIFY(face.isValid());
    QString error;
    const QList<Message> messages = readMessages(
        QStringLiteral(POWERHOLD_SOURCE_DIR "/translations/powerhold_%1.ts").arg(language), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const Message &message : messages)
        for (const QChar letter : message.translation)
            QVERIFY2(face.supportsCharacter(letter),
                qPrintable(QStringLiteral("%1 (U+%2) in %3 of %4")
                               .arg(letter)
                               .arg(letter.unicode(), 4, 16, QLatin1Char('0'))
                               .arg(message.translation, face.familyName())));
}

// How wide each text of the dialogs is drawn, and how wide its box is, by "dialog.widget"; for
// the wrapped instructions, how high. With the statistics as long as a long challenge makes
// them.
QHash<QString, QPair<int, int>> dialogTextSizes()
{
    ConfigChallengeDialog config(nullptr);
    StartChallengeDialog start(nullptr);
    start.instructionsLabel->setText(QString::asprintf(
        qUtf8Printable(PowerholdDialog::tr(
            "Row as long as you can without dropping below %d Watts.  Once the watt meter drops "
            "into the red, the challenge is over. Good Luck!")),
        399));
    SummaryDialog summary(nullptr);
    summary.labelTime->setText(timeRowedText(9 * 3600 + 59 * 60 + 59));
    summary.labelMeters->setText(metersRowedText(999999));
    summary.labelCalories->setText(caloriesBurnedText(9999));
    VirtualErgDialog virtualErg(nullptr);

    QHash<QString, QPair<int, int>> sizes;
    for (QDialog *dialog : { static_cast<QDialog *>(&config), static_cast<QDialog *>(&start),
             static_cast<QDialog *>(&summary), static_cast<QDialog *>(&virtualErg) }) {
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            label->ensurePolished();
            const QString key = dialog->objectName() + QLatin1Char('.') + label->objectName();
            if (label->wordWrap())
                sizes[key] = { label->heightForWidth(label->width()), label->height() };
            else
                sizes[key] = { label->fontMetrics().horizontalAdvance(label->text()),
                    label->contentsRect().width() };
        }
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            button->ensurePolished();
            // Inside the 2-pixel rim of the blue buttons.
            sizes[dialog->objectName() + QLatin1Char('.') + button->objectName()]
                = { button->fontMetrics().horizontalAdvance(button->text()), button->width() - 4 };
        }
    }
    return sizes;
}

void TestTranslations::textsFitTheDialogs_data()
{
    everyTextTranslated_data();
}

// The dialogs keep their fixed geometry in every language: each translated text fits its label
// or button, the wrapped instructions their box, or takes no more room than the English text
// where that already fills more than its box.
void TestTranslations::textsFitTheDialogs()
{
    QFETCH(QString, language);
    const QHash<QString, QPair<int, int>> english = dialogTextSizes();
    installTranslations(qApp, QLocale(language));
    const QHash<QString, QPair<int, int>> translated = dialogTextSizes();

    QCOMPARE(translated.keys().size(), english.keys().size());
    for (auto size = translated.cbegin(); size != translated.cend(); ++size) {
        const int room = std::max(size->second, english.value(size.key()).first);
        QVERIFY2(size->first <= room,
            qPrintable(
                QStringLiteral("%1 takes %2 of %3").arg(size.key()).arg(size->first).arg(room)));
    }
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
