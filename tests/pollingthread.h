// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef POLLINGTHREAD_H
#define POLLINGTHREAD_H

#include <QList>
#include <QThread>

#include <cstdint>
#include <vector>

// One poll through the monitor library, as the program's poll thread sends it; reply holds
// what came back (the 64 elements that fit, for a reply too long).
uint16_t poll(std::vector<uint32_t> &reply, uint16_t unit = 0);

// Sends polls from a thread of its own, as the program's poll thread does.
class PollingThread : public QThread
{
public:
    explicit PollingThread(int polls);
    QList<uint16_t> results() const { return m_results; }

protected:
    void run() override;

private:
    const int m_polls;
    QList<uint16_t> m_results; // read only after wait()
};

#endif // POLLINGTHREAD_H
