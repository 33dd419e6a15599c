// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SCREENAWAKE_H
#define SCREENAWAKE_H

#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

// Keeps the desktop from blanking the screen or locking the session for idleness while held: a
// rower holding a pace touches neither mouse nor keyboard for many minutes. It asks the desktop
// portal where one runs on the session bus, else the older ScreenSaver service; with neither, or
// no session bus at all, holding does nothing and says nothing. Asking never waits on the bus;
// giving back waits briefly, so that it has gone out when the program ends straight after.
class ScreenAwake : public QObject
{
    Q_OBJECT

public:
    explicit ScreenAwake(QObject *parent = nullptr);
    // Gives back what is held, as releaseAndWait does.
    ~ScreenAwake() override;

    void hold();
    // A hold still being asked for is given back once its answer comes.
    void release();
    // For the program's end, when no later answer would be heard: waits for the answer to a hold
    // still being asked for (a few seconds at most) and gives it back too.
    void releaseAndWait();

private:
    // The services asked, in the order tried.
    enum class Service { Portal, ScreenSaver, ScreenSaverAtRoot, None };

    void ask(Service service);
    void answered(Service service, QDBusPendingCallWatcher *call);
    void giveBack();

    bool wanted = false;
    QDBusPendingCallWatcher *pending = nullptr;
    Service heldThrough = Service::None;
    QString portalHandle; // the portal's request object, closed to give the hold back
    uint cookie = 0; // the ScreenSaver's number for the hold
};

#endif // SCREENAWAKE_H
