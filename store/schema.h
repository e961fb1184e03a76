#pragma once
// The project database, defined once: its tables, their columns (name,
// declared type, order), their indexes and the version of the files that
// hold them. The empty database the program ships, every statement that
// lists columns, the upgrade of a file made by an earlier version and the
// check of an upload file of any version all come from this definition.
//
// The definition grows only at its end: a column added in a later version
// comes after every column of the earlier ones (the engine adds a column
// at the end of its table), a table added later after the earlier tables.
// A file of version N holds the tables and columns whose version is at most
// N, in the order defined here.

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

namespace Schema {

enum class Kind { Text, Number, Year, Month };

struct Column {
    QString name;
    Kind kind;
    int since = 1;        // the first version whose files hold it
    bool imported = true; // the receiving office's import copies it

    // The type the column is declared with: REAL for numbers, TEXT for the rest.
    QString declaredType() const;
};

// An index over columns of its table (never unique: an import may bring
// repeated numbers).
struct Index {
    QString name;
    QStringList columns;
    int since = 1;
};

struct Table {
    QString name;
    QVector<Column> columns;
    QVector<Index> indexes;
    int since = 1;
    QString records;  // what its rows are, in the texts that list them ("项目基本信息")

    QStringList columnNames() const;
    const Column *column(const QString &name) const;  // nullptr when unknown
    bool isNumber(const QString &name) const;
};

// Statements beyond what a version adds (filling a new column from an old
// one, say), run in the upgrade to that version after its tables, columns
// and indexes exist.
struct Step {
    int version;
    QStringList statements;
};

class Definition
{
public:
    // importOrder: the table names in the order the receiving import copies
    // them (every table, each once).
    Definition(int version, QVector<Table> tables, QStringList importOrder, QVector<Step> steps = {});

    int version() const { return m_version; }
    // The tables in the order of the file.
    QVector<const Table *> tables() const;
    const Table *table(const QString &name) const;  // nullptr when unknown
    // The tables in the order the receiving import copies them.
    QVector<const Table *> importOrder() const;

    // The definition as files of that version (1 up to version()) hold it.
    Definition at(int version) const;

    // The statements that make an empty database of this version, stamped
    // with our application id and the version.
    QStringList createStatements() const;
    // The statements that bring a database of version from (older) to this
    // version, each version's additions and steps in turn, each stamped;
    // empty when from is not older.
    QStringList upgradeStatements(int from) const;

    // What is wrong with the definition, or an empty text: a later column
    // or table before an earlier one, a version beyond the definition's,
    // a step out of order, an import order that is not every table once.
    QString fault() const;

private:
    int m_version;
    QVector<Table> m_tables;
    QStringList m_importOrder;
    QVector<Step> m_steps;
};

// The definition of this program's files.
const Definition &program();
// The definition in use: program(), unless a test put another in its place.
const Definition &current();

// Puts a definition in place of the program's while it lives (a test of a
// later version's upgrade); only one at a time, made before any work starts.
class ReplacedDefinition
{
public:
    explicit ReplacedDefinition(const Definition &replacement);
    ~ReplacedDefinition();
    ReplacedDefinition(const ReplacedDefinition &) = delete;
    ReplacedDefinition &operator=(const ReplacedDefinition &) = delete;

private:
    const Definition *m_earlier;
};

extern const QString kProjectNumber;  // 项目编号, the link between the tables

// The five tables of the program's records (of current()).
const Table &summary();     // 项目简表
const Table &researchers(); // 研究人员
const Table &results();     // 研究成果
const Table &papers();      // 论文著
const Table &followOns();   // 后续项目

// The tables of current() in the order of the database file, which is also
// the order the clearing empties them in.
QVector<const Table *> allTables();
const Table *table(const QString &name);  // nullptr when unknown

// The kinds of records of current() in the order of the file, as the file
// windows list them: "项目基本信息、项目研究人员信息、…和后续项目信息".
QString recordKinds();

// Institution list shared by the summary form and the researcher form.
const QStringList &institutions();

// PRAGMA application_id stamped into our database files.
constexpr int kApplicationId = 1279415378;  // 'LNTR'
// PRAGMA user_version of the files this program makes (program().version()):
// a file of a higher version comes from a newer program.
// 1: the five tables as the program first kept them.
// 2: 论文著 gains DOI, 标准号, 卷, 期, 页码, 资助说明 and 来源.
constexpr int kSchemaVersion = 2;

}  // namespace Schema
