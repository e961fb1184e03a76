#pragma once
// How long the GUI thread's event loop goes without turning while some work
// runs: a fast timer notes each of its turns, and every interval between two
// turns that both fell while the work ran is measured. This measures whether
// the window stays responsive, not how fast the work is.
//
//   LoopGaps gaps([&] { return !button->isEnabled(); });  // the work runs
//   click(window, "Command3");
//   gaps.stop();
//   QVERIFY2(gaps.keptTurning(), qPrintable(gaps.summary()));
//
// The verdict allows for the machine, not for the program: a thread of a
// machine shared by parallel test runs (and by the office starting) is now
// and then not scheduled for a tenth of a second, with no fault of ours. The
// faults this catches - a copy, an import, an office start or a document's
// filling run on the window thread - stop the loop for the whole work, which
// lasts seconds in every test that uses this. So the work must turn the loop
// at least minTurns times and never stop it for a second; the gaps over a
// tenth of a second are counted and shown in the summary.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class LoopGaps : public QObject
{
    Q_OBJECT
public:
    // Whether this build runs several times slower than the program its
    // users run (AddressSanitizer): there every turn of the loop takes
    // longer, and the longest gap allowed is longer with it.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kSlowBuild = true;
#else
    static constexpr bool kSlowBuild = false;
#endif
    // A gap the user notices (counted), and the longest one allowed.
    static constexpr int kNoticedMs = 100;
    static constexpr int kFrozenMs = kSlowBuild ? 3000 : 1000;

    explicit LoopGaps(std::function<bool()> working, int intervalMs = 5);

    // Turns of the loop while the work ran, and the time they spanned.
    int turns() const { return m_turns; }
    qint64 spannedMs() const { return m_spanned; }
    // Intervals longer than kNoticedMs, and the longest one.
    int longGaps() const { return m_longGaps; }
    qint64 longestMs() const { return m_longest; }

    // The verdict: the loop turned at least minTurns times while the work
    // ran, and never stood still for kFrozenMs or longer.
    bool keptTurning(int minTurns = 10) const;
    // The figures, for the failure message.
    QString summary() const;

    void stop() { m_timer.stop(); }

private:
    void turned();

    std::function<bool()> m_working;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;  // when the loop last turned while the work ran
    int m_turns = 0;
    qint64 m_spanned = 0;
    int m_longGaps = 0;
    qint64 m_longest = 0;
};
