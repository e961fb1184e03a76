/*
 * Waits, with events still handled, until the office job singleton reports it is no longer busy or
 * the timeout passes, whichever comes first.
 */
#include "officejobs.h"

#include "office/officejob.h"

#include <QTest>

bool waitForOfficeJob(int timeoutMs)
{
    return QTest::qWaitFor([] { return !Office::Jobs::instance().isBusy(); }, timeoutMs);
}
