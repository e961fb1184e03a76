#pragma once
// Shared by the office tests: the bookmarks of the report template, written
// out here independently of the report writer, and a fixture project.

#include "officesupport/recordingoffice.h"

#include <QString>
#include <QStringList>

namespace ReportCases {

// Every bookmark the report types at.
inline QStringList templateBookmarks()
{
    QStringList names = QStringLiteral(
        "xmbh1 xmmc1 xmfzr1 cddw zzje1 qznx xmbh2 xmmc2 xmfzr3 jszw yjly szdw dwxz rshj gjrs "
        "zjrs cjrs bshrs bssrs sssrs sszc zzze dwpt jhqsn jhqsy jhwcn jhwcy sjwcn sjwcy lwhj "
        "gjqk gnqk ybqk gjhy qghy jssl zzhj ycb ncb zlhj zlsq zlsl hjhj gjzrj gjjbj gjfmj sbzrj "
        "sbjbj gjj qtj jdjl yytg tgxy cgjd rchj bshpy bspy sspy yjnrjff yjjl yjcxcg yjyy "
        "xmpj dwsh zhpjjg cgmc zywcz zjjd sjdw zl zyzz fbsj lzmc kwmc hxxmmc hxxmbh hxxmfzr "
        "hxxmzg hxxmjf").split(QLatin1Char(' '));
    for (int n = 1; n <= 7; ++n)
        for (const char *stem : {"ryxm", "xb", "jszw", "gzdw", "rybz"})
            names << QString::fromLatin1(stem) + QString::number(n);
    return names;
}

// The detail sections' tables of the template: a header row, then the rows
// holding the bookmarks (seven numbered researcher rows, one row for each of
// the other sections).
inline QVector<Office::RecordedTable> templateTables()
{
    using Cell = Office::RecordedTable::Cell;
    const auto table = [](const QStringList &header, const QVector<QStringList> &rows) {
        Office::RecordedTable t;
        QVector<Cell> head;
        for (const QString &h : header)
            head << Cell{h, {}, {}};
        t.rows << head;
        for (const QStringList &marks : rows) {
            QVector<Cell> row;
            for (const QString &m : marks)
                row << (m.startsWith(QLatin1Char('#')) ? Cell{m.mid(1), {}, {}} : Cell{{}, m, {}});
            t.rows << row;
        }
        return t;
    };
    QVector<QStringList> people;
    for (int n = 1; n <= 7; ++n) {
        QStringList row{QStringLiteral("#%1").arg(n)};
        for (const char *stem : {"ryxm", "xb", "jszw", "gzdw", "rybz"})
            row << QString::fromLatin1(stem) + QString::number(n);
        people << row;
    }
    return {table({"序号", "姓名", "性别", "技术职务", "工作单位", "备注"}, people),
            table({"成果名称", "主要完成者", "鉴定", "获奖", "专利"}, {{"cgmc", "zywcz", "zjjd", "sjdw", "zl"}}),
            table({"主要作者", "发表时间", "名称", "刊物"}, {{"zyzz", "fbsj", "lzmc", "kwmc"}}),
            table({"后续项目名称", "类别及编号", "负责人", "主管部门", "经费"},
                  {{"hxxmmc", "hxxmbh", "hxxmfzr", "hxxmzg", "hxxmjf"}})};
}

// Inserts of a project summary row with the given number and values.
inline QString summaryInsert(const QString &number, const QString &columns, const QString &values)
{
    return QStringLiteral("insert into 项目简表 (项目编号%1) values ('%2'%3);")
        .arg(columns.isEmpty() ? QString() : QStringLiteral(", ") + columns, number,
             values.isEmpty() ? QString() : QStringLiteral(", ") + values);
}

}  // namespace ReportCases
