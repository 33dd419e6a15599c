// SPDX-License-Identifier: GPL-3.0-or-later
#include "rowernotices.h"

#include "monitorerrors.h"

#include <grp.h>
#include <sys/stat.h>

namespace {

constexpr const char *kSerialPrefix = "serial:";

std::string sentence(const std::string &text)
{
    // Advice is appended after this, so the text must end in exactly one full stop; an empty text
    // becomes a lone ".".
    return !text.empty() && text.back() == '.' ? text : text + ".";
}

// The group that owns device, unless it is root's, whom a rower does not join.
std::optional<std::string> owningGroup(const std::string &device)
{
    struct stat status
    {
    };
    // A device that cannot be examined, one unplugged since for example, gives no group, and the
    // remedy then leaves out the advice to join one.
    if (::stat(device.c_str(), &status) != 0 || status.st_gid == 0)
        return std::nullopt;
    group entry {};
    group *owner = nullptr;
    std::vector<char> buffer(16384);
    // A group id without an entry is not an error to getgrgid_r: it returns 0 and sets owner to
    // null, so both are tested.
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &owner) != 0 || !owner)
        return std::nullopt;
    // The name lies in buffer, which ends with this call, so it is copied out.
    return std::string(owner->gr_name);
}

std::string deniedRemedy(const std::string &setting)
{
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    if (setting.rfind(kSerialPrefix, 0) != 0)
        return "The README's section \"A monitor on USB\" says how to let yourself use your "
               "own monitor, and nothing else.";
    // "serial:/dev/ttyUSB0" leaves "/dev/ttyUSB0".
    const std::string device = setting.substr(std::char_traits<char>::length(kSerialPrefix));
    std::string advice;
    if (const std::optional<std::string> group = owningGroup(device))
        advice = "Join the group " + *group + " that owns " + device + " (sudo usermod -aG "
            + *group + " $USER), then log out and back in. ";
    return advice + "The README's section \"A monitor on a serial port\" says more.";
}

} // namespace

void RowerNotices::add(const std::string &text)
{
    const std::lock_guard lock(m_mutex);
    // m_kept still holds a text after take() has handed it out, so the same text added again is
    // not queued a second time.
    if (m_kept.insert(text).second)
        m_pending.push_back(text);
}

std::vector<std::string> RowerNotices::take()
{
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> taken;
    // The swap empties only m_pending; m_kept must stay as it is, or a repeated reason would be
    // told again.
    taken.swap(m_pending);
    return taken;
}

void RowerNotices::clear()
{
    const std::lock_guard lock(m_mutex);
    // With m_kept emptied too, a text that was already handed out can be added and given once
    // more.
    m_kept.clear();
    m_pending.clear();
}

std::string refusedSettingNotice(uint16_t code, const std::string &message)
{
    // A plugin that cannot be loaded is a broken installation, not a mistake in the setting.
    if (code == kMonitorPluginMissing)
        return sentence(message)
            + " Powerhold goes on without a monitor; installing Powerhold again puts its "
              "monitor plugins back.";
    return sentence(message)
        + " Powerhold goes on without a monitor; the README's section \"Which monitor\" says "
          "where the setting lives and which forms it takes.";
}

std::optional<std::string> discoveryNotice(
    uint16_t code, const std::string &detail, const std::string &setting)
{
    switch (code) {
    case kMonitorPortDenied:
        // The setting is passed on because the remedy depends on its form: only a serial one names
        // a device whose group can be looked up.
        return sentence(detail) + " " + deniedRemedy(setting);
    case kMonitorNoAdapter:
        return sentence(detail)
            + " Plug in a Bluetooth adapter, and check that the system's Bluetooth service "
              "(bluez) runs; the README's section \"A Bluetooth rower\" says more.";
    case kMonitorAdapterOff:
        return sentence(detail)
            + " Switch Bluetooth on, in the desktop's settings or with bluetoothctl power on; "
              "the README's section \"A Bluetooth rower\" says more.";
    default:
        return std::nullopt;
    }
}
