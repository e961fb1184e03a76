#include "showntext.h"

#include <QStringList>

namespace ShownText {

namespace {
const QString kLeftOut = QStringLiteral("…");

// The first n characters of text, or one fewer should the cut halve a pair.
QString head(const QString &text, qsizetype n)
{
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// The last n characters of text, or one fewer should the cut halve a pair.
QString tail(const QString &text, qsizetype n)
{
    qsizetype from = text.size() - n;
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate())
        ++from;
    return text.mid(from);
}

// Whether a line may break after c: at a space, and beside the characters
// of Chinese text; a run of other characters (a path, a number, a name in
// Latin letters) is laid out unbroken.
bool breaksAt(QChar c) { return c.isSpace() || c.unicode() >= 0x2E80; }

// The line with each value quoted in it (“…”) and each unbroken run of
// characters shortened on its own, so that the words around them stay.
QString valuesShortened(const QString &line)
{
    QString out;
    out.reserve(qMin<qsizetype>(line.size(), kLineLength * 2));
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (c == QChar(0x201C)) {
            const qsizetype close = line.indexOf(QChar(0x201D), i + 1);
            if (close > i) {
                out += c + shortened(line.mid(i + 1, close - i - 1)) + QChar(0x201D);
                i = close + 1;
                continue;
            }
            out += c;  // a quote never closed
            ++i;
            continue;
        }
        if (!breaksAt(c)) {
            qsizetype end = i;
            while (end < line.size() && !breaksAt(line.at(end)) && line.at(end) != QChar(0x201C))
                ++end;
            out += shortened(line.mid(i, end - i));
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}
}  // namespace

QString shortened(const QString &value, int most)
{
    if (value.size() <= most)
        return value;
    if (most <= 1)
        return kLeftOut;
    // Two parts in three from the beginning, the rest from the end.
    const qsizetype kept = most - 1;
    const qsizetype front = (kept * 2 + 2) / 3;
    return head(value, front) + kLeftOut + tail(value, kept - front);
}

QString forBox(const QString &text)
{
    // Nothing to cut: as it is.
    if (text.size() <= kValueLength)
        return text;
    QStringList out;
    qsizetype total = 0;
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        const QString line = shortened(valuesShortened(text.mid(from, end - from)), kLineLength);
        // The last line that fits is "…" when more would follow.
        const bool last = end >= text.size();
        if (out.size() == kBoxLines - 1 && !last) {
            out << kLeftOut;
            break;
        }
        if (total + line.size() > kBoxLength) {
            const qsizetype room = kBoxLength - total;
            if (room > kValueLength)
                out << shortened(line, int(room));
            else
                out << kLeftOut;
            break;
        }
        out << line;
        total += line.size() + 1;
        from = end + 1;
    }
    return out.join(QLatin1Char('\n'));
}

QString forTip(const QString &text)
{
    const QString shown = forBox(text);
    QString out;
    out.reserve(shown.size() + shown.size() / kTipLineLength + 1);
    int inLine = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c == QLatin1Char('\n')) {
            inLine = 0;
        } else if (inLine >= kTipLineLength && !c.isLowSurrogate()) {
            out += QLatin1Char('\n');
            inLine = 0;
        }
        out += c;
        if (c != QLatin1Char('\n'))
            ++inLine;
    }
    return out;
}

}  // namespace ShownText
