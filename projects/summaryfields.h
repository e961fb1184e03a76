#pragma once
// The project summary form as a table: its ten pages, the frames on each
// page, and the 58 input controls in their order on the form. The entry
// window and the editor build their pages from it, and the same table drives
// clearing, the checks, writing a row and loading a row.

#include "store/schema.h"

#include <QString>
#include <QVector>

namespace SummaryFields {

// Which window the form belongs to: the editor words page 7 differently.
enum class Variant { Entry, Editor };

struct Page {
    QString caption;
    QString editorCaption;  // empty: as in the entry window
};

struct Frame {
    int page;          // index into pages()
    QString caption;   // empty: a frame without caption
    QString editorCaption;
    QString note;      // a note shown under the caption, e.g. the unit
    int pairsPerRow;   // label/control pairs side by side
};

enum class Widget { Line, Multi, Combo };

struct Field {
    int frame;               // index into frames()
    QString objectName;
    QString label;           // empty: the frame caption says it
    QString column;          // column of 项目简表
    Schema::Kind kind;
    Widget widget;
    bool required;           // the first check: must not be empty
    int limit;               // most characters (formLength); 0: none
    QString tooLong;         // the message when over the limit
    bool followsPrevious;    // a month shown behind its year, after "-"
};

const QVector<Page> &pages();
const QVector<Frame> &frames();
const QVector<Field> &fields();

// The position of a control in fields() (-1 when unknown).
int indexOf(const QString &objectName);

QString pageCaption(int page, Variant v);
QString frameCaption(int frame, Variant v);

// The message of the first check when a required control is empty.
extern const QString kMissingRequired;

// The institutions and the kinds of institution of the two combo boxes.
const QStringList &comboItems(const QString &objectName);

}  // namespace SummaryFields
