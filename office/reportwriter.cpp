#include "reportwriter.h"

#include "officedocuments.h"
#include "officejob.h"
#include "store/database.h"
#include "store/failure.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/values.h"

#include <QVector>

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
    {"qghy", "全国会议", ""},       {"zzhj", "专著合计", ""},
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

// The shared-bookmark sections: the writes of one record, then a line break
// at each bookmark of the section.
struct Section {
    QVector<Write> writes;
    QStringList breaks;
};

const Section &resultSection()
{
    static const Section s{
        {{"cgmc", "成果名称", ""},
         {"zywcz", "完成者", ""},
         {"zjjd", "鉴定月", "月"},
         {"zjjd", "鉴定年", "年"},
         {"zjjd", "鉴定单位", "，"},
         {"sjdw", "奖励月", "月"},
         {"sjdw", "奖励年", "年"},
         {"sjdw", "奖励等级", "，"},
         {"sjdw", "奖励名称", "，"},
         {"sjdw", "授奖单位", "，"},
         {"zl", "专利号", ""},
         {"zl", "专利类别", "，"},
         {"zl", "专利国别", "，"}},
        {QStringLiteral("cgmc"), QStringLiteral("zywcz"), QStringLiteral("zjjd"),
         QStringLiteral("sjdw"), QStringLiteral("zl")}};
    return s;
}

const Section &paperSection()
{
    static const Section s{
        {{"zyzz", "作者", ""},
         {"fbsj", "发表月", "月"},
         {"fbsj", "发表年", "年"},
         {"lzmc", "论著名称", ""},
         {"kwmc", "刊物名称", ""}},
        {QStringLiteral("zyzz"), QStringLiteral("fbsj"), QStringLiteral("lzmc"),
         QStringLiteral("kwmc")}};
    return s;
}

const Section &followOnSection()
{
    static const Section s{
        {{"hxxmmc", "后续项目名称", ""},
         {"hxxmbh", "后续项目编号", ""},
         {"hxxmbh", "后续项目类别", ""},
         {"hxxmfzr", "后续项目负责人", ""},
         {"hxxmzg", "项目主管部门", ""},
         {"hxxmjf", "获得经费", "万元"}},
        {QStringLiteral("hxxmmc"), QStringLiteral("hxxmbh"), QStringLiteral("hxxmfzr"),
         QStringLiteral("hxxmzg"), QStringLiteral("hxxmjf")}};
    return s;
}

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

void writeSection(Office::WordDocument &doc, RecordSet *rs, const Section &section)
{
    if (!usable(rs))
        return;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        for (const Write &w : section.writes)
            writeIfPresent(doc, *rs, w);
        for (const QString &bookmark : section.breaks)
            write(doc, bookmark, kLineBreak);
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
    for (int n = 1; !researchers->eof() && n <= kResearcherRows; ++n) {
        for (const Write &w : kResearcherWrites)
            writeIfPresent(doc, *researchers, w, QString::fromUtf8(w.bookmark) + QString::number(n));
        researchers->moveNext();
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

void writeReport(Office::WordDocument &doc, const Sources &s)
{
    if (s.summary)
        writeSummary(doc, *s.summary);
    writeResearchers(doc, s.researchers);
    writeResults(doc, s.results);
    writePapers(doc, s.papers);
    writeFollowOns(doc, s.followOns);
    if (s.summary)
        writeEvaluation(doc, *s.summary);
}

namespace {

// The report typed into memory: every move and every text, in order, to be
// typed into the office's document afterwards.
class TypedReport : public Office::WordDocument
{
public:
    struct Step {
        bool move;
        QString text;  // the bookmark of a move
    };
    QVector<Step> steps;

    bool goTo(const QString &bookmark) override
    {
        steps.append({true, bookmark});
        return true;
    }
    bool typeText(const QString &text) override
    {
        steps.append({false, text});
        return true;
    }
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
            if (step.move)
                placed = doc.goTo(step.text);
            else if (placed)
                doc.typeText(step.text);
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
    RecordSet summary(db);
    if (!summary.open(RecordSet::Query::forNumber(Schema::summary().name, number)))
        return Failure::set(failure, Failure::Other, summary.lastError());
    // Asked before the file was chosen; another window may have changed it since.
    if (summary.count() != 1)
        return Failure::set(failure, Failure::Other, kNotOneProject);
    summary.moveFirst();
    // The detail sections; one that cannot be opened is left out.
    RecordSet researchers(db), results(db), papers(db), followOns(db);
    const auto openDetail = [&](RecordSet &rs, const Schema::Table &table) -> RecordSet * {
        return rs.open(RecordSet::Query::forNumber(table.name, number)) ? &rs : nullptr;
    };
    Sources sources;
    sources.summary = &summary;
    sources.researchers = openDetail(researchers, Schema::researchers());
    sources.results = openDetail(results, Schema::results());
    sources.papers = openDetail(papers, Schema::papers());
    sources.followOns = openDetail(followOns, Schema::followOns());
    writeReport(*typed, sources);
    return true;
}

Failure officeFailure(const Failure &failure)
{
    if (failure.is(Failure::Cancelled))
        return failure;
    return Failure(failure.code, QStringLiteral("无法在LibreOffice中打开Word报告：%1").arg(failure.message));
}

}  // namespace

bool makeReport(Office::Backend &office, const QString &reportPath, const QString &dbPath,
                const QString &number, Failure *failure)
{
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
    std::unique_ptr<Office::WordDocument> doc = office.openDocument(reportPath, &opened);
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
    if (doc->show())
        return true;
    const Failure shown = doc->lastFailure();
    doc->discard();
    if (failure)
        *failure = officeFailure(shown.isSet() ? shown : Failure(Failure::Office, QStringLiteral("LibreOffice 未能显示报告。")));
    return false;
}

QStringList bookmarks()
{
    QStringList names{QStringLiteral("xmbh1"), QStringLiteral("qznx")};
    for (const Write &w : kSummaryWrites)
        names << QString::fromUtf8(w.bookmark);
    for (int n = 1; n <= kResearcherRows; ++n)
        for (const Write &w : kResearcherWrites)
            names << QString::fromUtf8(w.bookmark) + QString::number(n);
    for (const Section *s : {&resultSection(), &paperSection(), &followOnSection()})
        names << s->breaks;
    for (const Write &w : kEvaluationWrites)
        names << QString::fromUtf8(w.bookmark);
    names.removeDuplicates();
    return names;
}

}  // namespace ReportWriter
