// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ROWERNOTICES_H
#define ROWERNOTICES_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the rower must be told in the window about the monitor, since standard error goes
// nowhere when the program is started from the desktop's menu: why the monitor cannot be used
// as asked, with what to do about it. Each text is handed out once, however often its reason
// comes up again. Every call is thread safe.
class RowerNotices
{
public:
    // Keeps text for the next take(), unless it was kept before.
    void add(const std::string &text);
    // The texts kept since the last call, oldest first.
    std::vector<std::string> take();
    // Forgets every text, given or not.
    void clear();

private:
    std::mutex m_mutex;
    std::set<std::string> m_kept;
    std::vector<std::string> m_pending;
};

// The notice for a monitor setting that was refused with code, from its message.
std::string refusedSettingNotice(uint16_t code, const std::string &message);

// The notice for a discovery that failed with code, detail saying why, while setting is the
// monitor setting in use; nothing for a failure that the rower cannot act on here (a monitor
// switched off, one that does not answer). A device this user may not open names the group
// that owns it, read from the device itself.
std::optional<std::string> discoveryNotice(
    uint16_t code, const std::string &detail, const std::string &setting);

#endif // ROWERNOTICES_H
