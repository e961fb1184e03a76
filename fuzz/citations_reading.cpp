// Reading a reference list from any bytes: the reading ends, and either
// refuses the file with a reason or gives records whose fields stay in
// range, with every warning naming one of them. The first byte, when it is
// odd, stops the reading at the step it names.

#include "citations/identifiers.h"
#include "citations/reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int stopAt = data[0] % 2 ? data[0] / 2 % 8 : -1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    int calls = 0;
    const Citations::Reading reading = Citations::readBytes(bytes, [&](qint64 done, qint64 total) {
        if (done < 0 || done > total)
            abort();
        return calls++ != stopAt;
    });
    if (reading.ok() != reading.reason.isEmpty())
        abort();
    if (!reading.ok()) {
        if (!reading.records.isEmpty())
            abort();
        return 0;
    }
    if (reading.records.isEmpty())
        abort();
    for (const Citations::Record &r : reading.records) {
        if (r.month < 0 || r.month > 12 || r.line < 1 || r.format != reading.format)
            abort();
        Citations::normalisedTitle(r.title);
        Citations::doiProblem(r.doi);
        Citations::issnProblem(r.issn);
        Citations::isbnProblem(r.isbn);
    }
    for (const Citations::Warning &w : reading.warnings) {
        if (w.record < 0 || w.record >= reading.records.size() || w.message.isEmpty())
            abort();
    }
    return 0;
}
