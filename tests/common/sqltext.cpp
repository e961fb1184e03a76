/*
 * Builds SQL text for the tests and reads the tables back through the sqlite3 shell helper.
 */
#include "common/sqltext.h"

#include "common/fixture.h"

const QStringList kFiveTables{QStringLiteral("项目简表"), QStringLiteral("研究人员"), QStringLiteral("论文著"),
                              QStringLiteral("研究成果"), QStringLiteral("后续项目")};

QString sqlQuote(const QString &text)
{
    QString t = text;
    // Example: O'Brien becomes 'O''Brien'.
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString dumpTables(const QString &dbPath)
{
    QString out;
    // Quote mode shows text in quotes and numbers bare, so a change of storage class shows in the
    // dump.
    for (const QString &t : kFiveTables)
        out += t + QLatin1Char('\n')
            + ProgramDir::sqlite(dbPath, QStringLiteral(".mode quote\nselect * from \"%1\" order by rowid;").arg(t))
            + QLatin1Char('\n');
    return out;
}
