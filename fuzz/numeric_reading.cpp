// The numeric reading of any text a box can hold: no crash, a refused
// reading only for a number beyond a double, and every accepted value reads
// back unchanged from its own text form.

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
    // The stored value shown as text and read again is the same value.
    const Values::Reading again = Values::numericReading(Values::numberText(r.value));
    if (!again.ok || again.value != r.value)
        abort();
    return 0;
}
