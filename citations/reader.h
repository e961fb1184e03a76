#pragma once
// Reading a reference list from a file: the format told by the content,
// never by the file's name, the text decoded whatever the program that wrote
// it used (UTF-8 with or without a BOM, UTF-16 with a BOM, GB18030/GBK), and
// every record read into a Record.
//
// Nothing here touches a window or a database: the reading may run on any
// thread, told its progress and stopped through steps.

#include "record.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

namespace Citations {

// Told the characters read and the characters in all, on the reading
// thread; returning false stops the reading, which then ends with
// Reading::Refusal::Cancelled and no records.
using Steps = std::function<bool(qint64 done, qint64 total)>;

// Something about one record the user should know; the record is kept.
struct Warning {
    int record = 0;  // the record's index in Reading::records
    int line = 0;    // its line in the file
    QString message;
};

struct Reading {
    enum class Refusal { None, Unreadable, Empty, Binary, UnknownFormat, NoRecords, Cancelled };
    Refusal refusal = Refusal::None;
    QString reason;  // why the file was not read, in Chinese; empty when read
    Format format = Format::Unknown;
    QVector<Record> records;
    QVector<Warning> warnings;

    bool ok() const { return refusal == Refusal::None; }
};

Reading readBytes(const QByteArray &bytes, const Steps &steps = {});
Reading readFile(const QString &path, const Steps &steps = {});

// The text of the file's bytes: false when they are no text in any encoding
// we read (then *text is empty).
bool decodeText(const QByteArray &bytes, QString *text);
// The format of a decoded text, by its first lines.
Format detectFormat(const QString &text);

}  // namespace Citations
