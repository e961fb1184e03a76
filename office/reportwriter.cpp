#include "reportwriter.h"

#include "officedocuments.h"
#include "officejob.h"
#include "store/database.h"
#include "store/failure.h"
#include "store/filereplacement.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/values.h"

#include <QDir>
#include <QVector>

#include <memory>
#include <vector>

namespace ReportWriter {

const QString kLineBreak = QStringLiteral("\r\n");
const QString kNotOneProject =
    QStringLiteral("该编号的项目信息不存在，或是存在多个符合条件的项目，请再次确认！");

namespace {

struct Write {
    const char *bookmark;
    const char *column;
    const char *suffix;  // typed directly behind the value
};

// The summary writes in write order (after xmbh1 and before the evaluation).
const Write kSummaryWrites[] = {
    {"xmmc1", "项目名称", ""},      {"xmfzr1", "项目负责人", ""},
    {"cddw", "所在单位", ""},       {"zzje1", "资助经费", "万元"},
    // qznx comes here; see writeSummary.
    {"xmbh2", "项目编号", ""},      {"xmmc2", "项目名称", ""},
    {"xmfzr3", "项目负责人", ""},   {"jszw", "技术职务", ""},
    {"yjly", "研究领域", ""},       {"szdw", "所在单位", ""},
    {"dwxz", "单位性质", ""},       {"rshj", "实际参加人数", ""},
    {"gjrs", "高级人数", ""},       {"zjrs", "中级人数", ""},
    {"cjrs", "初级人数", ""},       {"bshrs", "博士后人数", ""},
    {"bssrs", "博士生人数", ""},    {"sssrs", "硕士生人数", ""},
    {"sszc", "实际支出", ""},       {"zzze", "资助经费", ""},
    {"dwpt", "单位配套", ""},       {"jhqsn", "计划起始年", ""},
    {"jhqsy", "计划起始月", ""},    {"jhwcn", "计划完成年", ""},
    {"jhwcy", "计划完成月", ""},    {"sjwcn", "实际完成年", ""},
    {"sjwcy", "实际完成月", ""},    {"lwhj", "论文合计", ""},
    {"gjqk", "国际期刊", ""},       {"gnqk", "国内期刊", ""},
    {"ybqk", "一般期刊", ""},       {"gjhy", "国际会议", ""},
    {"qghy", "全国会议", ""},       {"jssl", "检索收录", ""},
    {"zzhj", "专著合计", ""},
    {"ycb", "已出版专著", ""},      {"ncb", "拟出版专著", ""},
    {"zlhj", "专利合计", ""},       {"zlsq", "专利授权", ""},
    {"zlsl", "专利受理", ""},       {"hjhj", "获奖合计", ""},
    {"gjzrj", "国家自然奖", ""},    {"gjjbj", "国家进步奖", ""},
    {"gjfmj", "国家发明奖", ""},    {"sbzrj", "省部自然奖", ""},
    {"sbjbj", "省部进步奖", ""},    {"gjj", "国际奖", ""},
    {"qtj", "其他奖", ""},          {"jdjl", "鉴定结论", ""},
    {"yytg", "应用推广数", ""},     {"tgxy", "推广效益", ""},
    {"cgjd", "成果鉴定数", ""},     {"rchj", "人才培养合计", ""},
    {"bshpy", "博士后培养数", ""},  {"bspy", "博士培养数", ""},
    {"sspy", "硕士培养数", ""},     {"yjnrjff", "研究内容及方法", ""},
    {"yjjl", "研究结论", ""},       {"yjcxcg", "研究创新成果", ""},
    {"yjyy", "研究意义与应用前景", ""},
};
constexpr int kQznxAfter = 4;  // qznx follows the first four writes above

const Write kEvaluationWrites[] = {
    {"xmpj", "项目评价", ""},
    {"dwsh", "单位审核", ""},
    {"zhpjjg", "综合评价", ""},
};

// Researchers: one numbered set of bookmarks per record, seven at most.
const Write kResearcherWrites[] = {
    {"ryxm", "人员姓名", ""}, {"xb", "性别", ""}, {"jszw", "技术职务", ""},
    {"gzdw", "工作单位", ""}, {"rybz", "备注", ""},
};
constexpr int kResearcherRows = 7;

// The sections of records, one table row per record: each record's values
// go into the cells of its row, the first record into the row holding the
// section's bookmarks, the others into rows added below it, in the order the
// records were entered. A cell reads the pieces of its column in the order
// listed, each present piece followed by its suffix.
struct Piece {
    const char *column;
    const char *suffix;
};
struct Cell {
    const char *bookmark;  // the bookmark in the cell of the first row
    QVector<Piece> pieces;
};
using Section = QVector<Cell>;

const Section &resultSection()
{
    static const Section s{
        {"cgmc", {{"成果名称", ""}}},
        {"zywcz", {{"完成者", ""}}},
        {"zjjd", {{"鉴定单位", "，"}, {"鉴定年", "年"}, {"鉴定月", "月"}}},
        {"sjdw",
         {{"授奖单位", "，"}, {"奖励名称", "，"}, {"奖励等级", "，"}, {"奖励年", "年"}, {"奖励月", "月"}}},
        {"zl", {{"专利国别", "，"}, {"专利类别", "，"}, {"专利号", ""}}},
    };
    return s;
}

const Section &paperSection()
{
    static const Section s{
        {"zyzz", {{"作者", ""}}},
        {"fbsj", {{"发表年", "年"}, {"发表月", "月"}}},
        {"lzmc", {{"论著名称", ""}}},
        {"kwmc", {{"刊物名称", ""}}},
    };
    return s;
}

const Section &followOnSection()
{
    static const Section s{
        {"hxxmmc", {{"后续项目名称", ""}}},
        {"hxxmbh", {{"后续项目类别", ""}, {"后续项目编号", ""}}},
        {"hxxmfzr", {{"后续项目负责人", ""}}},
        {"hxxmzg", {{"项目主管部门", ""}}},
        {"hxxmjf", {{"获得经费", "万元"}}},
    };
    return s;
}

// The rows above the records in each section's table (its header).
constexpr int kHeaderRows = 1;

// One write: move, then type; skipped as a whole when the move fails.
void write(Office::WordDocument &doc, const QString &bookmark, const QString &text)
{
    if (doc.goTo(bookmark))
        doc.typeText(text);
}

QString text(RecordSet &rs, const char *column)
{
    return Values::valueText(rs.value(QString::fromUtf8(column)));
}

// A conditional write: made only when the column holds a value.
void writeIfPresent(Office::WordDocument &doc, RecordSet &rs, const Write &w,
                    const QString &bookmark)
{
    const QString value = text(rs, w.column);
    if (!value.isEmpty())
        write(doc, bookmark, value + QString::fromUtf8(w.suffix));
}

void writeIfPresent(Office::WordDocument &doc, RecordSet &rs, const Write &w)
{
    writeIfPresent(doc, rs, w, QString::fromUtf8(w.bookmark));
}

bool usable(RecordSet *rs) { return rs && rs->isOpen(); }

QString cellText(RecordSet &rs, const Cell &cell)
{
    QString out;
    for (const Piece &p : cell.pieces) {
        const QString value = text(rs, p.column);
        if (!value.isEmpty())
            out += value + QString::fromUtf8(p.suffix);
    }
    return out;
}

void writeSection(Office::WordDocument &doc, RecordSet *rs, const Section &section)
{
    if (!usable(rs) || rs->count() == 0 || section.isEmpty())
        return;
    const QString anchor = QString::fromUtf8(section.first().bookmark);
    doc.keepRowsWhole(anchor, kHeaderRows);
    if (rs->count() > 1)
        doc.addRows(anchor, rs->count() - 1);
    int row = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext(), ++row) {
        for (const Cell &cell : section) {
            const QString value = cellText(*rs, cell);
            if (!value.isEmpty())
                doc.typeInCell(QString::fromUtf8(cell.bookmark), row, 0, value);
        }
    }
}

}  // namespace

void writeSummary(Office::WordDocument &doc, RecordSet &summary)
{
    write(doc, QStringLiteral("xmbh1"), text(summary, "项目编号"));
    int i = 0;
    for (const Write &w : kSummaryWrites) {
        if (i++ == kQznxAfter) {
            const QString start = text(summary, "计划起始年");
            const QString end = text(summary, "实际完成年");
            if (!start.isEmpty() && !end.isEmpty())
                write(doc, QStringLiteral("qznx"),
                      start + QStringLiteral("年 至") + end + QStringLiteral("年"));
        }
        writeIfPresent(doc, summary, w);
    }
}

void writeResearchers(Office::WordDocument &doc, RecordSet *researchers)
{
    if (!usable(researchers))
        return;
    researchers->moveFirst();
    if (researchers->eof())
        return;
    doc.keepRowsWhole(QStringLiteral("ryxm1"), kHeaderRows);
    // The template's numbered rows first, each at its own bookmarks.
    int n = 1;
    for (; !researchers->eof() && n <= kResearcherRows; ++n) {
        for (const Write &w : kResearcherWrites)
            writeIfPresent(doc, *researchers, w, QString::fromUtf8(w.bookmark) + QString::number(n));
        researchers->moveNext();
    }
    if (researchers->eof())
        return;
    // Every further researcher in a row of its own below the last numbered
    // one, with its number in the column in front of the name.
    const QString last = QString::number(kResearcherRows);
    doc.addRows(QStringLiteral("ryxm") + last, researchers->count() - kResearcherRows);
    for (int below = 1; !researchers->eof(); ++n, ++below, researchers->moveNext()) {
        doc.typeInCell(QStringLiteral("ryxm") + last, below, -1, QString::number(n));
        for (const Write &w : kResearcherWrites) {
            const QString value = text(*researchers, w.column);
            if (!value.isEmpty())
                doc.typeInCell(QString::fromUtf8(w.bookmark) + last, below, 0, value);
        }
    }
}

void writeResults(Office::WordDocument &doc, RecordSet *results)
{
    writeSection(doc, results, resultSection());
}

void writePapers(Office::WordDocument &doc, RecordSet *papers)
{
    writeSection(doc, papers, paperSection());
}

void writeFollowOns(Office::WordDocument &doc, RecordSet *followOns)
{
    writeSection(doc, followOns, followOnSection());
}

void writeEvaluation(Office::WordDocument &doc, RecordSet &summary)
{
    for (const Write &w : kEvaluationWrites)
        writeIfPresent(doc, summary, w);
}

const QVector<Part> &parts()
{
    static const QVector<Part> all{
        {Schema::summary().name,
         [](Office::WordDocument &doc, RecordSet *rs) { if (usable(rs)) writeSummary(doc, *rs); }},
        {Schema::researchers().name, writeResearchers},
        {Schema::results().name, writeResults},
        {Schema::papers().name, writePapers},
        {Schema::followOns().name, writeFollowOns},
        {Schema::summary().name,
         [](Office::WordDocument &doc, RecordSet *rs) { if (usable(rs)) writeEvaluation(doc, *rs); }},
    };
    return all;
}

void writeReport(Office::WordDocument &doc, const Sources &sources)
{
    for (const Part &part : parts())
        part.write(doc, sources.value(part.table));
}

namespace {

// The report typed into memory: every move and every text, in order, to be
// typed into the office's document afterwards.
class TypedReport : public Office::WordDocument
{
public:
    enum Kind { Move, Type, AddRows, TypeInCell, KeepRowsWhole };
    struct Step {
        Kind kind;
        QString text;      // the bookmark of a move or of a table step, the text typed
        QString bookmark;  // of a cell typed into
        int rows = 0;      // rows added, rows below, header rows
        int columns = 0;   // columns right
    };
    QVector<Step> steps;

    bool goTo(const QString &bookmark) override
    {
        steps.append({Move, bookmark, {}});
        return true;
    }
    bool typeText(const QString &text) override
    {
        steps.append({Type, text, {}});
        return true;
    }
    bool addRows(const QString &bookmark, int count) override
    {
        steps.append({AddRows, bookmark, {}, count});
        return true;
    }
    bool typeInCell(const QString &bookmark, int rowsBelow, int columnsRight, const QString &text) override
    {
        steps.append({TypeInCell, text, bookmark, rowsBelow, columnsRight});
        return true;
    }
    bool keepRowsWhole(const QString &bookmark, int headerRows) override
    {
        steps.append({KeepRowsWhole, bookmark, {}, headerRows});
        return true;
    }
    bool save() override { return true; }
    bool moveTo(const QString &) override { return true; }
    bool show() override { return true; }
    void discard() override { steps.clear(); }
    const Failure &lastFailure() const override { return m_none; }

    // Types the report into doc as the writer would have: a text after a
    // move the document refused is skipped with it.
    void typeInto(Office::WordDocument &doc) const
    {
        bool placed = false;
        int sinceSign = 0;
        for (const Step &step : steps) {
            switch (step.kind) {
            case Move:
                placed = doc.goTo(step.text);
                break;
            case Type:
                if (placed)
                    doc.typeText(step.text);
                break;
            case AddRows:
                doc.addRows(step.text, step.rows);
                break;
            case TypeInCell:
                doc.typeInCell(step.bookmark, step.rows, step.columns, step.text);
                break;
            case KeepRowsWhole:
                doc.keepRowsWhole(step.text, step.rows);
                break;
            }
            if (++sinceSign == 256) {
                Office::Job::alive();
                sinceSign = 0;
            }
        }
    }

private:
    Failure m_none;
};

// The project's records, read through a connection of this thread that is
// closed again on return.
bool readReport(const QString &dbPath, const QString &number, TypedReport *typed, Failure *failure)
{
    Database db(dbPath);
    if (!db.isOpen())
        return Failure::set(failure, Failure::Other, db.lastError());
    // One read transaction over the five tables: an import or a clearing in
    // another window never leaves the report half before and half after it.
    if (!db.beginReading())
        return Failure::set(failure, db.lastFailure().code, db.lastError());
    struct EndReading {
        Database &db;
        ~EndReading() { db.rollback(); }
    } endReading{db};
    RecordSet summary(db);
    if (!summary.open(RecordSet::Query::forNumber(Schema::summary().name, number)))
        return Failure::set(failure, Failure::Other, summary.lastError());
    // Asked before the file was chosen; another window may have changed it since.
    if (summary.count() != 1)
        return Failure::set(failure, Failure::Other, kNotOneProject);
    summary.moveFirst();
    // The detail sections; one that cannot be opened is left out.
    Sources sources{{Schema::summary().name, &summary}};
    std::vector<std::unique_ptr<RecordSet>> details;
    for (const Part &part : parts()) {
        if (sources.contains(part.table))
            continue;
        details.push_back(std::make_unique<RecordSet>(db));
        // In the order the records were entered (their rowid).
        RecordSet *rs = details.back().get();
        sources.insert(part.table, rs->open(RecordSet::Query::forNumber(part.table, number, true)) ? rs : nullptr);
    }
    writeReport(*typed, sources);
    return true;
}

Failure officeFailure(const Failure &failure)
{
    if (failure.is(Failure::Cancelled))
        return failure;
    return Failure(failure.code, QStringLiteral("无法在LibreOffice中打开Word报告：%1").arg(failure.message));
}

// The report in place under the chosen name, shown from there.
bool showPlaced(Office::Backend &office, std::unique_ptr<Office::WordDocument> doc, const QString &reportPath,
                Failure *failure)
{
    const auto showFailed = [&](const Failure &why) {
        if (failure)
            *failure = officeFailure(why.isSet() ? why : Failure(Failure::Office, QStringLiteral("LibreOffice 未能显示报告。")));
        return false;
    };
    if (!doc->moveTo(reportPath)) {
        const Failure moved = doc->lastFailure();
        doc->discard();
        if (moved.is(Failure::Cancelled) || moved.is(Failure::OfficeNotAnswering) || moved.is(Failure::OfficeCrashed))
            return showFailed(moved);
        // The office would not take the document to that name (another
        // office's lock file beside it, which is not ours to remove): the
        // report there is opened as the office opens a file in use, and shown.
        Failure opened;
        doc = office.openDocument(reportPath, &opened);
        if (!doc)
            return showFailed(opened);
    }
    if (doc->show())
        return true;
    const Failure shown = doc->lastFailure();
    doc->discard();
    return showFailed(shown);
}

// makeReport() but for the name its messages give the report.
bool fillAndPlace(Office::Backend &office, FileReplacement &report, const QString &dbPath,
                  const QString &number, Failure *failure)
{
    const QString reportPath = report.chosenPath();
    const auto cancelled = [failure] {
        return Failure::set(failure, Failure::Cancelled, QStringLiteral("已取消。"));
    };
    Office::Job::step(QStringLiteral("正在读取项目数据…"));
    TypedReport typed;
    if (!readReport(dbPath, number, &typed, failure))
        return false;
    if (Office::Job::cancelled())
        return cancelled();

    Office::Job::step(QStringLiteral("正在打开报告…"));
    Failure opened;
    std::unique_ptr<Office::WordDocument> doc = office.openDocument(report.temporaryPath(), &opened);
    if (!doc) {
        if (failure)
            *failure = officeFailure(opened);
        return false;
    }
    if (Office::Job::cancelled()) {
        doc->discard();
        return cancelled();
    }
    Office::Job::step(QStringLiteral("正在填写报告…"));
    typed.typeInto(*doc);
    // The filled report is stored under the temporary name, and only then
    // renamed over the chosen name: closing the office unsaved, a failure or
    // a kill never leaves the empty template or a part of a report there.
    Office::Job::step(QStringLiteral("正在保存报告…"));
    if (!doc->save()) {
        const Failure saved = doc->lastFailure();
        doc->discard();
        // An office that ended meanwhile is told as at any other step.
        if (failure)
            *failure = saved.is(Failure::Cancelled) || saved.is(Failure::OfficeNotAnswering)
                    || saved.is(Failure::OfficeCrashed)
                ? officeFailure(saved)
                : Failure(saved.isSet() ? saved.code : Failure::Office,
                          QStringLiteral("无法把Word报告保存到“%1”：%2")
                              .arg(QDir::toNativeSeparators(reportPath),
                                   saved.isSet() ? saved.message : QStringLiteral("LibreOffice 未能保存文档。")));
        return false;
    }
    if (Office::Job::cancelled()) {
        doc->discard();
        return cancelled();
    }
    Failure placed;
    if (!report.commit(&placed)) {
        doc->discard();
        if (failure)
            *failure = Failure(placed.code, QStringLiteral("无法把Word报告保存到“%1”：%2")
                                                .arg(QDir::toNativeSeparators(reportPath), placed.message));
        return false;
    }
    // From here on the report is in place under the chosen name.
    return showPlaced(office, std::move(doc), reportPath, failure);
}

}  // namespace

QStringList bookmarks()
{
    QStringList names{QStringLiteral("xmbh1"), QStringLiteral("qznx")};
    for (const Write &w : kSummaryWrites)
        names << QString::fromUtf8(w.bookmark);
    for (int n = 1; n <= kResearcherRows; ++n)
        for (const Write &w : kResearcherWrites)
            names << QString::fromUtf8(w.bookmark) + QString::number(n);
    for (const Section *s : {&resultSection(), &paperSection(), &followOnSection()})
        for (const Cell &cell : *s)
            names << QString::fromUtf8(cell.bookmark);
    for (const Write &w : kEvaluationWrites)
        names << QString::fromUtf8(w.bookmark);
    names.removeDuplicates();
    return names;
}

bool makeReport(Office::Backend &office, FileReplacement &report, const QString &dbPath,
                const QString &number, Failure *failure)
{
    Failure why;
    if (fillAndPlace(office, report, dbPath, number, &why))
        return true;
    // The office is handed the temporary file beside the chosen name: what it
    // says of that file is said of the file the user chose.
    why.message.replace(QDir::toNativeSeparators(report.temporaryPath()),
                        QDir::toNativeSeparators(report.chosenPath()));
    if (failure)
        *failure = why;
    return false;
}

}  // namespace ReportWriter
