#pragma once
// Shared by the office tests: the bookmarks of the report template, written
// out here independently of the report writer, and a fixture project.

#include <QString>
#include <QStringList>

namespace ReportCases {

// Every bookmark the report types at.
inline QStringList templateBookmarks()
{
    QStringList names = QStringLiteral(
        "xmbh1 xmmc1 xmfzr1 cddw zzje1 qznx xmbh2 xmmc2 xmfzr3 jszw yjly szdw dwxz rshj gjrs "
        "zjrs cjrs bshrs bssrs sssrs sszc zzze dwpt jhqsn jhqsy jhwcn jhwcy sjwcn sjwcy lwhj "
        "gjqk gnqk ybqk gjhy qghy zzhj ycb ncb zlhj zlsq zlsl hjhj gjzrj gjjbj gjfmj sbzrj "
        "sbjbj gjj qtj jdjl yytg tgxy cgjd rchj bshpy bspy sspy yjnrjff yjjl yjcxcg yjyy "
        "xmpj dwsh zhpjjg cgmc zywcz zjjd sjdw zl zyzz fbsj lzmc kwmc hxxmmc hxxmbh hxxmfzr "
        "hxxmzg hxxmjf").split(QLatin1Char(' '));
    for (int n = 1; n <= 7; ++n)
        for (const char *stem : {"ryxm", "xb", "jszw", "gzdw", "rybz"})
            names << QString::fromLatin1(stem) + QString::number(n);
    return names;
}

// Inserts of a project summary row with the given number and values.
inline QString summaryInsert(const QString &number, const QString &columns, const QString &values)
{
    return QStringLiteral("insert into 项目简表 (项目编号%1) values ('%2'%3);")
        .arg(columns.isEmpty() ? QString() : QStringLiteral(", ") + columns, number,
             values.isEmpty() ? QString() : QStringLiteral(", ") + values);
}

}  // namespace ReportCases
