// SPDX-License-Identifier: GPL-3.0-or-later
#include "screenawake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverInterface = kScreenSaverService;
// Desktops differ in where they put the object; some offer only the second.
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverRootPath = QStringLiteral("/ScreenSaver");

// The portal's flag for "the session is not idle".
constexpr uint kIdleFlag = 8;
// A portal started on demand may take a moment; only the program's end waits for the answer.
constexpr int kAskTimeoutMs = 3000;
// Giving back waits for its answer, only so that the call has surely gone out.
constexpr int kGiveBackTimeoutMs = 500;

} // namespace

ScreenAwake::ScreenAwake(QObject *parent)
    : QObject(parent)
{
}

ScreenAwake::~ScreenAwake()
{
    releaseAndWait();
}

void ScreenAwake::hold()
{
    wanted = true;
    if (pending || heldThrough != Service::None)
        return;
    if (!QDBusConnection::sessionBus().isConnected())
        return;
    ask(Service::Portal);
}

void ScreenAwake::release()
{
    wanted = false;
    giveBack();
}

void ScreenAwake::releaseAndWait()
{
    wanted = false;
    // Delivers the answer, which gives back what it brings.
    if (pending)
        pending->waitForFinished();
    giveBack();
}

void ScreenAwake::ask(Service service)
{
    const QString reason = tr("A rowing challenge is running");
    QDBusMessage call;
    if (service == Service::Portal) {
        call = QDBusMessage::createMethodCall(
            kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Inhibit"));
        // No parent window: the hold is the program's, not one window's.
        call << QString() << kIdleFlag << QVariantMap { { QStringLiteral("reason"), reason } };
    } else {
        call = QDBusMessage::createMethodCall(kScreenSaverService,
            service == Service::ScreenSaver ? kScreenSaverPath : kScreenSaverRootPath,
            kScreenSaverInterface, QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << reason;
    }
    pending = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kAskTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
        [this, service](QDBusPendingCallWatcher *answer) { answered(service, answer); });
}

void ScreenAwake::answered(Service service, QDBusPendingCallWatcher *call)
{
    pending = nullptr;
    call->deleteLater();
    bool taken = false;
    if (service == Service::Portal) {
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        taken = !reply.isError();
        portalHandle = reply.value().path();
    } else {
        const QDBusPendingReply<uint> reply = *call;
        taken = !reply.isError();
        cookie = reply.value();
    }
    if (!taken) {
        // Not there, or not answering: the next service, until none is left.
        const auto next = Service(int(service) + 1);
        if (wanted && next != Service::None)
            ask(next);
        return;
    }
    heldThrough = service;
    if (!wanted)
        giveBack();
}

void ScreenAwake::giveBack()
{
    QDBusMessage call;
    switch (heldThrough) {
    case Service::None:
        return;
    case Service::Portal:
        call = QDBusMessage::createMethodCall(
            kPortalService, portalHandle, kRequestInterface, QStringLiteral("Close"));
        break;
    case Service::ScreenSaver:
    case Service::ScreenSaverAtRoot:
        call = QDBusMessage::createMethodCall(kScreenSaverService,
            heldThrough == Service::ScreenSaver ? kScreenSaverPath : kScreenSaverRootPath,
            kScreenSaverInterface, QStringLiteral("UnInhibit"));
        call << cookie;
        break;
    }
    heldThrough = Service::None;
    // Whatever the answer, the hold is no longer this program's to give back.
    QDBusConnection::sessionBus().call(call, QDBus::Block, kGiveBackTimeoutMs);
}
