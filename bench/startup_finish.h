#pragma once
// The end both start-up programs of the benchmark share: at the first
// event-loop turn at which the shown window is exposed (so that it has been
// painted: a repaint before that draws nothing), or with ready given, the
// first such turn at which ready() holds too, the window is painted once
// more, the process's peak memory is printed in kB and the loop ends.
// Header only, so that the anchor stays linked with Qt Widgets alone.

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace StartupBench {

inline long long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

inline void finishWhenShown(QApplication &app, QWidget &window, std::function<bool()> ready = {})
{
    QTimer::singleShot(0, &app, [&app, &window, ready] {
        const bool exposed = window.windowHandle() && window.windowHandle()->isExposed();
        if (!exposed || (ready && !ready())) {
            finishWhenShown(app, window, ready);
            return;
        }
        window.repaint();
        std::printf("%lld\n", peakKb());
        std::fflush(stdout);
        app.quit();
    });
}

}  // namespace StartupBench
