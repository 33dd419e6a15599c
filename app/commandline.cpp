// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include "app/monitorchoice.h"
#include "monitorlib/backendfactory.h"

namespace {

// Reads the program's options from the argument list and builds the help text. parseCommandLine
// goes through the words once and prints nothing: what it cannot use becomes a complaint line in
// the result, for the caller to show. The help text takes its monitor lines from monitorForms(),
// so a form added there appears in the help without a change here.
const QString kMonitorOption = QStringLiteral("--monitor");

// Matches "-d", "-D" and "-debug", but not "--debug", whose second character is a dash. The size
// test keeps a lone "-" from being read past its end.
bool isDebugSwitch(const QString &argument)
{
    return argument.size() > 1 && argument.at(0) == QLatin1Char('-')
        && argument.at(1).toLower() == QLatin1Char('d');
}

// Widths in characters: a form starts after 20 spaces, its description after 35, and a line is
// wrapped at 79. A form of up to 14 characters therefore leaves a gap before its description.
constexpr int kUsageWidth = 79;
constexpr int kFormIndent = 20;
constexpr int kFormColumn = 35;

QString complaint(const QString &text)
{
    return QStringLiteral("Powerhold: %1; powerhold --help lists the options").arg(text);
}

// One line for each monitor form, its description wrapped at word boundaries beside it.
QString monitorFormLines()
{
    QString lines;
    for (const MonitorForm &form : monitorForms()) {
        QString line = QString(kFormIndent, QLatin1Char(' ')) + QLatin1String(form.form);
        for (const QString &word : QString::fromUtf8(form.description).split(QLatin1Char(' '))) {
            // True at most for the first word of a form, since padding brings the line to the
            // column and a wrapped line starts there. A form of 15 characters or more is not
            // padded; its description follows after one space.
            if (line.size() < kFormColumn) {
                line = line.leftJustified(kFormColumn) + word;
            } else if (line.size() + 1 + word.size() > kUsageWidth) {
                // The 1 is the joining space, so a line may be exactly 79 long. A word too wide
                // for the column is not split.
                lines += line + QLatin1Char('\n');
                line = QString(kFormColumn, QLatin1Char(' ')) + word;
            } else {
                line += QLatin1Char(' ') + word;
            }
        }
        // The loop writes a line out only when the next word does not fit, so the last one is
        // still pending here.
        lines += line + QLatin1Char('\n');
    }
    return lines;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Passed over before the branches below, so that a plain word, "-debug" or "--version" is
        // not reported as an unknown option.
        if (!argument.startsWith(QLatin1Char('-')) || isDebugSwitch(argument)
            || argument == QLatin1String("--version"))
            continue;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
        } else if (argument.startsWith(kMonitorOption + QLatin1Char('='))) {
            // "--monitor=" sets an empty text, which is not the same as no value: it also replaces
            // a setting given earlier on the line.
            line.monitor = argument.mid(kMonitorOption.size() + 1);
        } else if (argument == kMonitorOption) {
            // A monitor setting never begins with "-": a word that does is the next option.
            if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-')))
                line.monitor = arguments.at(++i);
            else
                line.complaints.append(complaint(QStringLiteral("--monitor needs a SPEC")));
        } else {
            // An unknown option does not end the loop; the options after it still count.
            line.complaints.append(
                complaint(QStringLiteral("unknown option \"%1\" ignored").arg(argument)));
        }
    }
    return line;
}

// QApplication takes the options it knows out of argv, so a list made earlier still holds words
// such as -platform.
QStringList argumentList(int argc, const char *const argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

QString usageText(const QString &settingsFile)
{
    // One arg() call fills the three places together, so a "%3" inside the settings path stays as
    // it is. The monitor lines bring their own line ends, which is why no \n follows %1.
    return QStringLiteral(
        "Usage: powerhold [-d] [--monitor SPEC]\n"
        "       powerhold --version | --help\n"
        "\n"
        "Powerhold: row and hold your target power for as long as you can.\n"
        "\n"
        "  -d              write a debug log (an HTML file; the program asks where)\n"
        "  --monitor SPEC  the rowing monitor to use, one of:\n"
        "%1"
        "  --version       print the version and exit\n"
        "  -h, --help      print this text and exit\n"
        "\n"
        "The monitor comes from --monitor; without it, from the environment variable\n"
        "POWERHOLD_MONITOR (for example POWERHOLD_MONITOR=serial:/dev/ttyUSB0 powerhold);\n"
        "without that, from the line \"monitor=SPEC\" in the settings file\n"
        "%2;\n"
        "and without any of them it is %3. An empty value counts as none given.\n")
        .arg(monitorFormLines(), settingsFile, QLatin1String(kDefaultMonitorSpec));
}
