// The probe of the build without the LibreOffice SDK: nothing to read back.

#include "officeprobe.h"

namespace Office {

namespace {
// This is the error text set by the stub methods that fail at once without touching office.
const QString kNoOffice = QStringLiteral("本程序编译时未带 LibreOffice 支持。");
}

// Every stub method returns false and fills only *error, leaving its other outputs as passed.
bool LibreOfficeProbe::storeLastLoaded(LibreOffice &, const QString &, QString *error)
{
    *error = kNoOffice;
    return false;
}

bool LibreOfficeProbe::lastLoadedState(LibreOffice &, QString *, bool *, QString *error)
{
    *error = kNoOffice;
    return false;
}

bool LibreOfficeProbe::openDocumentCount(LibreOffice &, int *, QString *error)
{
    *error = kNoOffice;
    return false;
}

// The three readers ask office to start and pass on the message of its Failure, rather than
// kNoOffice.
bool LibreOfficeProbe::readBookmarks(LibreOffice &office, const QString &, QVector<Bookmark> *, QString *error)
{
    Failure failure;
    office.start(&failure);
    *error = failure.message;
    return false;
}

bool LibreOfficeProbe::readCells(LibreOffice &office, const QString &, int, int, QVector<QVector<Cell>> *,
                                 QString *error)
{
    Failure failure;
    office.start(&failure);
    *error = failure.message;
    return false;
}

bool LibreOfficeProbe::readTable(LibreOffice &office, const QString &, const QString &, Table *, QString *error)
{
    Failure failure;
    office.start(&failure);
    *error = failure.message;
    return false;
}

bool LibreOfficeProbe::formulaValue(LibreOffice &, const QString &, const QString &, double *, QString *error)
{
    *error = kNoOffice;
    return false;
}

bool LibreOfficeProbe::defaultSpreadsheetFilter(LibreOffice &, QString *, QString *error)
{
    *error = kNoOffice;
    return false;
}

bool LibreOfficeProbe::saveProposal(LibreOffice &, SaveProposal *, QString *error)
{
    *error = kNoOffice;
    return false;
}

}  // namespace Office
