#pragma once
// A window in which a stored record is corrected, for a finding that names
// the record: the summary editor shows a project by its number, a browser
// goes to a row of its table. The main window opens the window and hands it
// the record (MDIFrmDsk::showRecord); windows never call each other.

#include <QByteArray>
#include <QString>

struct RecordRef {
    QString table;      // the table of the record
    qint64 rowId = -1;  // its row
    QString number;     // its project number
    QString column;     // the value to correct, when one is named
    // The row's version when it was read (Database::rowVersionOf over every
    // column): a window that finds the row by its id shows it only while it
    // holds that version, else says it is gone. Empty: the id alone.
    QByteArray version;
};

class RecordTarget
{
public:
    virtual ~RecordTarget() = default;
    // Shows the record. False when it cannot, with a Chinese message in
    // *message (empty when the window has said why itself).
    virtual bool showRecord(const RecordRef &record, QString *message) = 0;
};
