// The text form of stored values: doubles of every bit pattern, whole
// numbers and texts. Finite numbers read back unchanged from their text,
// written without an exponent; whole numbers carry no point, and a text is
// shown as stored.

#include "store/values.h"

#include <QVariant>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 4;
    ++data;
    --size;
    switch (kind) {
    case 0: {  // a double from its bytes
        double v = 0;
        std::memcpy(&v, data, size < sizeof v ? size : sizeof v);
        const QString text = Values::valueText(QVariant(v));
        if (!std::isfinite(v))
            break;  // never stored: the reading refuses it
        if (text.isEmpty())
            abort();
        const Values::Reading back = Values::numericReading(text);
        if (!back.ok || back.value != (v == 0 ? 0.0 : v))
            abort();
        if (v == std::trunc(v) && text.contains(QLatin1Char('.')))
            abort();  // a whole number of any size has no point
        if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E')))
            abort();  // plain decimal notation, never an exponent
        if (text.contains(QLatin1Char(',')))
            abort();  // no digit grouping, no decimal comma
        break;
    }
    case 1: {  // a whole number
        qint64 n = 0;
        std::memcpy(&n, data, size < sizeof n ? size : sizeof n);
        if (Values::valueText(QVariant(n)) != QString::number(n))
            abort();
        break;
    }
    case 2: {  // a text, as stored
        const QString s = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
        if (Values::valueText(QVariant(s)) != s)
            abort();
        if (Values::isBlank(QVariant(s)) != s.isEmpty())
            abort();
        // Line breaks go to the store as CR LF and come back as the box had them.
        const QString stored = Values::toStoredLineBreaks(s);
        if (Values::toStoredLineBreaks(Values::fromStoredLineBreaks(stored)) != stored)
            abort();
        if (Values::formLength(s) > s.size())
            abort();
        break;
    }
    default:  // null and the empty text alike give the empty text
        if (!Values::valueText(QVariant()).isEmpty() || !Values::valueText(QVariant(QMetaType::fromType<QString>())).isEmpty())
            abort();
        break;
    }
    return 0;
}
