// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include "app/monitorchoice.h"

namespace {

const QString kMonitorOption = QStringLiteral("--monitor");

bool isDebugSwitch(const QString &argument)
{
    return argument.size() > 1 && argument.at(0) == QLatin1Char('-')
        && argument.at(1).toLower() == QLatin1Char('d');
}

QString complaint(const QString &text)
{
    return QStringLiteral("Powerhold: %1; powerhold --help lists the options").arg(text);
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(QLatin1Char('-')) || isDebugSwitch(argument)
            || argument == QLatin1String("--version"))
            continue;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
        } else if (argument.startsWith(kMonitorOption + QLatin1Char('='))) {
            line.monitor = argument.mid(kMonitorOption.size() + 1);
        } else if (argument == kMonitorOption) {
            // A monitor setting never begins with "-": a word that does is the next option.
            if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-')))
                line.monitor = arguments.at(++i);
            else
                line.complaints.append(complaint(QStringLiteral("--monitor needs a SPEC")));
        } else {
            line.complaints.append(
                complaint(QStringLiteral("unknown option \"%1\" ignored").arg(argument)));
        }
    }
    return line;
}

QStringList argumentList(int argc, const char *const argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

QString usageText(const QString &settingsFile)
{
    return QStringLiteral(
        "Usage: powerhold [-d] [--monitor SPEC]\n"
        "       powerhold --version | --help\n"
        "\n"
        "Powerhold: row and hold your target power for as long as you can.\n"
        "\n"
        "  -d              write a debug log (an HTML file; the program asks where)\n"
        "  --monitor SPEC  the rowing monitor to use, one of:\n"
        "                    auto           a monitor on USB when one is attached, else\n"
        "                                   the simulated rower\n"
        "                    usb            a monitor on USB\n"
        "                    usb:NODE       the monitor on one hidraw node, such as\n"
        "                                   usb:/dev/hidraw0\n"
        "                    sim            a simulated rower rowing a built-in session\n"
        "                    sim:FILE       the simulated rower following a session file\n"
        "                                   of \"seconds,watts\" lines\n"
        "                    none           no monitor\n"
        "                    serial:DEVICE  a monitor on a serial port, such as\n"
        "                                   serial:/dev/ttyUSB0\n"
        "                    tcp:HOST:PORT  a monitor's serial line behind a serial server\n"
        "                                   on the network, such as tcp:192.168.1.20:4001\n"
        "                    replay:FILE    a session recorded in a debug log, played "
        "back\n"
        "                    ble            the first Bluetooth LE rower found that offers\n"
        "                                   Rower Data\n"
        "                    ble:ADDRESS    the Bluetooth LE rower with that address, such as\n"
        "                                   ble:C0:FF:EE:00:00:01\n"
        "                    virtual        a virtual erg: a slider beside the window sets\n"
        "                                   the power by hand\n"
        "  --version       print the version and exit\n"
        "  -h, --help      print this text and exit\n"
        "\n"
        "The monitor comes from --monitor; without it, from the environment variable\n"
        "POWERHOLD_MONITOR (for example POWERHOLD_MONITOR=serial:/dev/ttyUSB0 powerhold);\n"
        "without that, from the line \"monitor=SPEC\" in the settings file\n"
        "%1;\n"
        "and without any of them it is %2. An empty value counts as none given.\n")
        .arg(settingsFile, QLatin1String(kDefaultMonitorSpec));
}
