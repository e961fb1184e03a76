#pragma once
// How long the GUI thread's event loop goes without turning while some work
// runs: a fast timer notes each of its turns, and every interval between two
// turns that both fell while the work ran is measured. This measures whether
// the window stays responsive, not how fast the work is.
//
//   LoopGaps gaps([&] { return !button->isEnabled(); });  // the work runs
//   click(window, "Command3");
//   QVERIFY(gaps.turns() > 10);
//   if (!LoopGaps::kSlowBuild)
//       QCOMPARE(gaps.longGaps(), 0);

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class LoopGaps : public QObject
{
    Q_OBJECT
public:
    // Whether this build runs several times slower than the program its
    // users run (AddressSanitizer): there every turn of the loop takes
    // longer, so a test holds the limit only in a plain build, and there
    // only checks that the loop turns at all while the work runs.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kSlowBuild = true;
#else
    static constexpr bool kSlowBuild = false;
#endif

    explicit LoopGaps(std::function<bool()> working, int intervalMs = 5, int limitMs = 100);

    // Turns of the loop while the work ran, and the time they spanned.
    int turns() const { return m_turns; }
    qint64 spannedMs() const { return m_spanned; }
    // Intervals longer than the limit, and the longest one.
    int longGaps() const { return m_longGaps; }
    qint64 longestMs() const { return m_longest; }

    void stop() { m_timer.stop(); }

private:
    void turned();

    std::function<bool()> m_working;
    int m_limitMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;  // when the loop last turned while the work ran
    int m_turns = 0;
    qint64 m_spanned = 0;
    int m_longGaps = 0;
    qint64 m_longest = 0;
};
