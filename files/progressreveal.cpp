/*
 * Reveals a progress bar once the delay has passed since construction and repaints it at each
 * step; destruction hides only a bar this object showed.
 */
#include "progressreveal.h"

#include <QProgressBar>

ProgressReveal::ProgressReveal(QProgressBar *bar, int delayMs) : m_bar(bar), m_delayMs(delayMs)
{
    m_clock.start();
    if (m_bar)
        m_wasHidden = m_bar->isHidden();
}

ProgressReveal::~ProgressReveal()
{
    // A bar that was already visible at construction stays shown.
    if (m_bar && m_revealed && m_wasHidden)
        m_bar->hide();
}

void ProgressReveal::stepped()
{
    if (!m_bar)
        return;
    if (!m_revealed && m_clock.elapsed() >= m_delayMs) {
        m_revealed = true;
        if (m_wasHidden)
            m_bar->show();
    }
    if (m_revealed && m_bar->isVisible())
        m_bar->repaint();
}
