#pragma once
// The five tables of the project database and their columns, in the order
// the file holds them. Forms, grids, import, export and the report take the
// names from here.

#include <QString>
#include <QStringList>
#include <QVector>

namespace Schema {

enum class Kind { Text, Number, Year, Month };

struct Column {
    QString name;
    Kind kind;
};

struct Table {
    QString name;
    QVector<Column> columns;

    QStringList columnNames() const;
    const Column *column(const QString &name) const;  // nullptr when unknown
    bool isNumber(const QString &name) const;
};

extern const QString kProjectNumber;  // 项目编号, the link between the tables

const Table &summary();     // 项目简表
const Table &researchers(); // 研究人员
const Table &results();     // 研究成果
const Table &papers();      // 论文著
const Table &followOns();   // 后续项目

// The five tables in the order of the database file, which is also the
// order the clearing empties them in (the import copies 论文著 before 研究成果).
const QVector<const Table *> &allTables();
const Table *table(const QString &name);  // nullptr when unknown

// Institution list shared by the summary form and the researcher form.
const QStringList &institutions();

// PRAGMA application_id stamped into our database files.
constexpr int kApplicationId = 1279415378;  // 'LNTR'
// PRAGMA user_version of the files this program makes (data/schema.sql): a
// file of a higher version comes from a newer program.
constexpr int kSchemaVersion = 1;

}  // namespace Schema
