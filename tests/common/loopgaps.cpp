/*
 * A precise timer calls turned() every interval. turned() asks m_working whether the work runs,
 * and adds the gap between two consecutive working turns to the figures. A turn while the work is
 * idle resets m_last, so idle time never counts.
 */
#include "common/loopgaps.h"

LoopGaps::LoopGaps(std::function<bool()> working, int intervalMs)
    : m_working(std::move(working))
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
    // Turns at 0, 5 and 130 ms give gaps of 5 and 125 ms: two turns, 130 ms spanned, one long gap.
    if (m_last >= 0) {
        const qint64 gap = now - m_last;
        ++m_turns;
        m_spanned += gap;
        m_longest = qMax(m_longest, gap);
        if (gap > kNoticedMs)
            ++m_longGaps;
    }
    m_last = now;
}

bool LoopGaps::keptTurning(int minTurns) const
{
    return m_turns >= minTurns && m_longest < kFrozenMs;
}

QString LoopGaps::summary() const
{
    return QStringLiteral("%1 turns over %2 ms, %3 gaps over %4 ms, the longest %5 ms (allowed: under %6 ms)")
        .arg(m_turns)
        .arg(m_spanned)
        .arg(m_longGaps)
        .arg(kNoticedMs)
        .arg(m_longest)
        .arg(kFrozenMs);
}
