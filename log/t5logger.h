// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef T5LOGGER_H
#define T5LOGGER_H

#include <QByteArrayView>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

class QFile;

// The debug log: an HTML table of state changes and monitor exchanges, one row per call, each
// stamped with the time of day. Rows may come from any thread; each is written whole, with one
// write, and reaches the file at once. The first write that fails (a full disk) is reported once
// on standard error, the row is taken back, and nothing more is written: the game goes on.
class T5Logger : public QObject
{
public:
    using Clock = std::function<QDateTime()>;

    T5Logger();
    ~T5Logger() override;

    // Empties the file and writes the head. When the file cannot be opened, returns false and
    // every later row is dropped; errorString() then gives the system's reason.
    bool open(const QString &fileName);
    QString errorString() const;

    void logState(const char *state);
    void logEvent(const QString &event, const QString &rawData);
    void logEvent(const char *event, const QString &rawData);
    void logEvent(const QString &event, const char *rawData);
    void logEvent(const QString &event);
    void logEvent(const char *event);

    // Where the date of the head and the time of each row come from; the local clock unless a
    // test sets another.
    void setClock(Clock clock);

private:
    void writeRow(const QString &state, const QString &event, const QString &rawData);
    // Writes whole lines, line feeds included, to the file with one write. Called with the lock
    // held.
    void writeLines(QByteArrayView bytes);

    std::unique_ptr<QFile> file;
    qint64 wholeRowsEnd = 0; // where the last whole row ends in the file
    bool writeFailed = false;
    mutable std::mutex mutex;
    Clock clock = [] { return QDateTime::currentDateTime(); };
};

#endif // T5LOGGER_H
