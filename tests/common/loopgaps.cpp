#include "common/loopgaps.h"

LoopGaps::LoopGaps(std::function<bool()> working, int intervalMs, int limitMs)
    : m_working(std::move(working)), m_limitMs(limitMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LoopGaps::turned);
    m_clock.start();
    m_timer.start();
}

void LoopGaps::turned()
{
    const qint64 now = m_clock.elapsed();
    if (!m_working()) {
        m_last = -1;
        return;
    }
    if (m_last >= 0) {
        const qint64 gap = now - m_last;
        ++m_turns;
        m_spanned += gap;
        m_longest = qMax(m_longest, gap);
        if (gap > m_limitMs)
            ++m_longGaps;
    }
    m_last = now;
}
