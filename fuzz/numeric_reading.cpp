// The numeric reading of any text a box can hold: no crash, a refused
// reading only for a number beyond a double, and every accepted value reads
// back unchanged from its own text form. Full-width digits, point, signs,
// exponent letters and the ideographic space read as the characters they are
// forms of, and a grid cell that takes the text as a whole number reads the
// value a form reads.

#include "store/values.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const Values::Reading r = Values::numericReading(text);
    if (!r.ok) {
        if (r.error.isEmpty())
            abort();  // a refusal always says why
        return 0;
    }
    if (!std::isfinite(r.value) || std::signbit(r.value) != (r.value < 0))
        abort();  // never infinity, NaN or a negative zero
    // Blanks anywhere are skipped: the text with a blank in front reads the same.
    const Values::Reading spaced = Values::numericReading(QStringLiteral(" ") + text);
    if (!spaced.ok || spaced.value != r.value)
        abort();
    // Typed in full-width mode: the same reading.
    QString wide;
    wide.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || u == '.' || u == '+' || u == '-' || u == 'e' || u == 'E')
            wide += QChar(char16_t(u + 0xFEE0));
        else if (u == ' ')
            wide += QChar(char16_t(0x3000));
        else
            wide += c;
    }
    const Values::Reading widened = Values::numericReading(wide);
    if (!widened.ok || widened.value != r.value)
        abort();
    // One rule: a text a cell takes as a number reads as a form reads it.
    bool blank = false;
    const Values::Reading whole = Values::wholeNumberReading(text, QStringLiteral("列"), &blank);
    if (!blank && whole.ok && whole.value != r.value)
        abort();
    if (!whole.ok && whole.error.isEmpty())
        abort();
    // The stored value shown as text and read again is the same value.
    const Values::Reading again = Values::numericReading(Values::numberText(r.value));
    if (!again.ok || again.value != r.value)
        abort();
    return 0;
}
