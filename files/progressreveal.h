#pragma once
// Shows a window's progress bar while a long operation runs.
//
// The bars of the file services stay hidden for short operations; once an
// operation has run for the delay (half a second), its bar is shown and
// repainted at each step, and it is hidden again when the operation ends.
// Everything happens in the one thread: the bar is repainted directly, the
// event loop is not entered.

#include <QElapsedTimer>
#include <QPointer>

class QProgressBar;

class ProgressReveal
{
public:
    static constexpr int kDefaultDelayMs = 500;

    explicit ProgressReveal(QProgressBar *bar, int delayMs = kDefaultDelayMs);
    ~ProgressReveal();
    ProgressReveal(const ProgressReveal &) = delete;
    ProgressReveal &operator=(const ProgressReveal &) = delete;

    // Call after each step: shows the bar once the delay has passed and
    // repaints it when shown.
    void stepped();
    bool revealed() const { return m_revealed; }

private:
    QPointer<QProgressBar> m_bar;
    QElapsedTimer m_clock;
    int m_delayMs;
    bool m_wasHidden = false;
    bool m_revealed = false;
};
