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
// stamped with the time of day. Rows may come from any thread; each is written whole, and every
// line reaches the file as soon as it is written.
class T5Logger : public QObject
{
public:
    using Clock = std::function<QDateTime()>;

    T5Logger();
    ~T5Logger() override;

    // Empties the file and writes the head. When the file cannot be opened, every later row is
    // dropped without notice.
    void open(const QString &fileName);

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
    // Writes one whole line, line feed included, to the file at once.
    void writeLine(QByteArrayView bytes);

    std::unique_ptr<QFile> file;
    std::mutex mutex;
    Clock clock = [] { return QDateTime::currentDateTime(); };
};

#endif // T5LOGGER_H
