#pragma once
// A window in which a stored record is corrected, for a finding that names
// the record: the summary editor shows a project by its number, a browser
// goes to a row of its table. The main window opens the window and hands it
// the record (MDIFrmDsk::showRecord); windows never call each other.

#include <QString>

struct RecordRef {
    QString table;      // the table of the record
    qint64 rowId = -1;  // its row
    QString number;     // its project number
    QString column;     // the value to correct, when one is named
};

class RecordTarget
{
public:
    virtual ~RecordTarget() = default;
    // Shows the record. False when it cannot, with a Chinese message in
    // *message (empty when the window has said why itself).
    virtual bool showRecord(const RecordRef &record, QString *message) = 0;
};
