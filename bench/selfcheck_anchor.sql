-- The data self-check's rules as plain SQL, one statement per rule, for the
-- sqlite3 shell: the anchor of the bench case "selfcheck". Each statement
-- lists the rows that break its rule (rule id, row id, project number, the
-- values shown). {YEAR} and {MONTH} stand for today; {B} for the blanks
-- trimmed (space, ideographic space, tab, CR, LF).

-- required: the four required fields of a summary empty
select 'required', s.rowid, s.项目编号, c.n from 项目简表 s cross join
  (select '项目编号' n union all select '项目名称' union all select '项目负责人' union all select '所在单位') c
where coalesce(trim(case c.n when '项目编号' then s.项目编号 when '项目名称' then s.项目名称
                             when '项目负责人' then s.项目负责人 else s.所在单位 end, {B}), '') = '';

-- too-long: texts longer than the forms allow
select 'too-long', rowid, 项目编号, n, length(v) from (
  select s.rowid, s.项目编号, c.n, c.m,
         case c.n when '项目编号' then s.项目编号 when '项目名称' then s.项目名称 when '鉴定结论' then s.鉴定结论
                  when '研究内容及方法' then s.研究内容及方法 when '研究结论' then s.研究结论
                  when '研究创新成果' then s.研究创新成果 when '研究意义与应用前景' then s.研究意义与应用前景
                  when '项目评价' then s.项目评价 else s.单位审核 end v
  from 项目简表 s cross join
  (select '项目编号' n, 15 m union all select '项目名称', 50 union all select '鉴定结论', 250
   union all select '研究内容及方法', 250 union all select '研究结论', 250 union all select '研究创新成果', 250
   union all select '研究意义与应用前景', 250 union all select '项目评价', 250 union all select '单位审核', 250) c)
where typeof(v) = 'text' and length(v) > m;

-- totals against their parts (a part left empty counts none; silent when a part holds a text)
select 'total-papers', rowid, 项目编号, 论文合计, round(coalesce(国际期刊,0)+coalesce(国内期刊,0)+coalesce(一般期刊,0)+coalesce(国际会议,0)+coalesce(全国会议,0), 6) from (
  select rowid, 项目编号, 论文合计,
    case when typeof(国际期刊) in ('integer','real') then 国际期刊 end 国际期刊, case when typeof(国内期刊) in ('integer','real') then 国内期刊 end 国内期刊,
    case when typeof(一般期刊) in ('integer','real') then 一般期刊 end 一般期刊, case when typeof(国际会议) in ('integer','real') then 国际会议 end 国际会议,
    case when typeof(全国会议) in ('integer','real') then 全国会议 end 全国会议,
    (typeof(国际期刊) in ('text','blob') and trim(国际期刊,{B}) <> '') or (typeof(国内期刊) in ('text','blob') and trim(国内期刊,{B}) <> '')
    or (typeof(一般期刊) in ('text','blob') and trim(一般期刊,{B}) <> '') or (typeof(国际会议) in ('text','blob') and trim(国际会议,{B}) <> '')
    or (typeof(全国会议) in ('text','blob') and trim(全国会议,{B}) <> '') wrong
  from 项目简表 where typeof(论文合计) in ('integer','real'))
where not wrong and coalesce(国际期刊,国内期刊,一般期刊,国际会议,全国会议) is not null
  and round(论文合计 - (coalesce(国际期刊,0)+coalesce(国内期刊,0)+coalesce(一般期刊,0)+coalesce(国际会议,0)+coalesce(全国会议,0)), 6) <> 0;

select 'total-books', rowid, 项目编号, 专著合计, round(coalesce(a,0)+coalesce(b,0), 6) from (
  select rowid, 项目编号, 专著合计,
    case when typeof(已出版专著) in ('integer','real') then 已出版专著 end a, case when typeof(拟出版专著) in ('integer','real') then 拟出版专著 end b,
    (typeof(已出版专著) in ('text','blob') and trim(已出版专著,{B}) <> '') or (typeof(拟出版专著) in ('text','blob') and trim(拟出版专著,{B}) <> '') wrong
  from 项目简表 where typeof(专著合计) in ('integer','real'))
where not wrong and coalesce(a,b) is not null and round(专著合计 - (coalesce(a,0)+coalesce(b,0)), 6) <> 0;

select 'total-patents', rowid, 项目编号, 专利合计, round(coalesce(a,0)+coalesce(b,0), 6) from (
  select rowid, 项目编号, 专利合计,
    case when typeof(专利授权) in ('integer','real') then 专利授权 end a, case when typeof(专利受理) in ('integer','real') then 专利受理 end b,
    (typeof(专利授权) in ('text','blob') and trim(专利授权,{B}) <> '') or (typeof(专利受理) in ('text','blob') and trim(专利受理,{B}) <> '') wrong
  from 项目简表 where typeof(专利合计) in ('integer','real'))
where not wrong and coalesce(a,b) is not null and round(专利合计 - (coalesce(a,0)+coalesce(b,0)), 6) <> 0;

select 'total-awards', rowid, 项目编号, 获奖合计, round(coalesce(a,0)+coalesce(b,0)+coalesce(c,0)+coalesce(d,0)+coalesce(e,0)+coalesce(f,0)+coalesce(g,0), 6) from (
  select rowid, 项目编号, 获奖合计,
    case when typeof(国家自然奖) in ('integer','real') then 国家自然奖 end a, case when typeof(国家进步奖) in ('integer','real') then 国家进步奖 end b,
    case when typeof(国家发明奖) in ('integer','real') then 国家发明奖 end c, case when typeof(省部自然奖) in ('integer','real') then 省部自然奖 end d,
    case when typeof(省部进步奖) in ('integer','real') then 省部进步奖 end e, case when typeof(国际奖) in ('integer','real') then 国际奖 end f,
    case when typeof(其他奖) in ('integer','real') then 其他奖 end g,
    (typeof(国家自然奖) in ('text','blob') and trim(国家自然奖,{B}) <> '') or (typeof(国家进步奖) in ('text','blob') and trim(国家进步奖,{B}) <> '')
    or (typeof(国家发明奖) in ('text','blob') and trim(国家发明奖,{B}) <> '') or (typeof(省部自然奖) in ('text','blob') and trim(省部自然奖,{B}) <> '')
    or (typeof(省部进步奖) in ('text','blob') and trim(省部进步奖,{B}) <> '') or (typeof(国际奖) in ('text','blob') and trim(国际奖,{B}) <> '')
    or (typeof(其他奖) in ('text','blob') and trim(其他奖,{B}) <> '') wrong
  from 项目简表 where typeof(获奖合计) in ('integer','real'))
where not wrong and coalesce(a,b,c,d,e,f,g) is not null
  and round(获奖合计 - (coalesce(a,0)+coalesce(b,0)+coalesce(c,0)+coalesce(d,0)+coalesce(e,0)+coalesce(f,0)+coalesce(g,0)), 6) <> 0;

select 'total-training', rowid, 项目编号, 人才培养合计, round(coalesce(a,0)+coalesce(b,0)+coalesce(c,0), 6) from (
  select rowid, 项目编号, 人才培养合计,
    case when typeof(博士后培养数) in ('integer','real') then 博士后培养数 end a, case when typeof(博士培养数) in ('integer','real') then 博士培养数 end b,
    case when typeof(硕士培养数) in ('integer','real') then 硕士培养数 end c,
    (typeof(博士后培养数) in ('text','blob') and trim(博士后培养数,{B}) <> '') or (typeof(博士培养数) in ('text','blob') and trim(博士培养数,{B}) <> '')
    or (typeof(硕士培养数) in ('text','blob') and trim(硕士培养数,{B}) <> '') wrong
  from 项目简表 where typeof(人才培养合计) in ('integer','real'))
where not wrong and coalesce(a,b,c) is not null and round(人才培养合计 - (coalesce(a,0)+coalesce(b,0)+coalesce(c,0)), 6) <> 0;

select 'total-staff', rowid, 项目编号, 实际参加人数, round(coalesce(a,0)+coalesce(b,0)+coalesce(c,0)+coalesce(d,0)+coalesce(e,0)+coalesce(f,0), 6) from (
  select rowid, 项目编号, 实际参加人数,
    case when typeof(高级人数) in ('integer','real') then 高级人数 end a, case when typeof(中级人数) in ('integer','real') then 中级人数 end b,
    case when typeof(初级人数) in ('integer','real') then 初级人数 end c, case when typeof(博士后人数) in ('integer','real') then 博士后人数 end d,
    case when typeof(博士生人数) in ('integer','real') then 博士生人数 end e, case when typeof(硕士生人数) in ('integer','real') then 硕士生人数 end f,
    (typeof(高级人数) in ('text','blob') and trim(高级人数,{B}) <> '') or (typeof(中级人数) in ('text','blob') and trim(中级人数,{B}) <> '')
    or (typeof(初级人数) in ('text','blob') and trim(初级人数,{B}) <> '') or (typeof(博士后人数) in ('text','blob') and trim(博士后人数,{B}) <> '')
    or (typeof(博士生人数) in ('text','blob') and trim(博士生人数,{B}) <> '') or (typeof(硕士生人数) in ('text','blob') and trim(硕士生人数,{B}) <> '') wrong
  from 项目简表 where typeof(实际参加人数) in ('integer','real'))
where not wrong and coalesce(a,b,c,d,e,f) is not null
  and round(实际参加人数 - (coalesce(a,0)+coalesce(b,0)+coalesce(c,0)+coalesce(d,0)+coalesce(e,0)+coalesce(f,0)), 6) <> 0;

-- funds: granted and matching funds at most the expenditure
select 'funds', rowid, 项目编号, round(coalesce(a,0)+coalesce(b,0), 6), 实际支出 from (
  select rowid, 项目编号, 实际支出,
    case when typeof(资助经费) in ('integer','real') then 资助经费 end a, case when typeof(单位配套) in ('integer','real') then 单位配套 end b,
    (typeof(资助经费) in ('text','blob') and trim(资助经费,{B}) <> '') or (typeof(单位配套) in ('text','blob') and trim(单位配套,{B}) <> '') wrong
  from 项目简表 where typeof(实际支出) in ('integer','real'))
where not wrong and coalesce(a,b) is not null and round(coalesce(a,0)+coalesce(b,0) - 实际支出, 6) > 0;

-- every date of the tables, as (table, rowid, number, what, year, month,
-- year valid, month valid): a year is a text of four digits from 1900 to
-- 2099, a month a text 1 to 12 of one or two digits, as stored
create temp view dates as
select t, rowid, 项目编号, what, y, m,
       (typeof(y) = 'text' and (y glob '19[0-9][0-9]' or y glob '20[0-9][0-9]')) yok,
       (typeof(m) = 'text' and (m glob '[1-9]' or m glob '0[1-9]' or m glob '1[0-2]')) mok
from (select '项目简表' t, rowid, 项目编号, '计划起始' what, 计划起始年 y, 计划起始月 m from 项目简表
      union all select '项目简表', rowid, 项目编号, '计划完成', 计划完成年, 计划完成月 from 项目简表
      union all select '项目简表', rowid, 项目编号, '实际完成', 实际完成年, 实际完成月 from 项目简表
      union all select '研究成果', rowid, 项目编号, '鉴定', 鉴定年, 鉴定月 from 研究成果
      union all select '研究成果', rowid, 项目编号, '奖励', 奖励年, 奖励月 from 研究成果
      union all select '论文著', rowid, 项目编号, '发表', 发表年, 发表月 from 论文著);

-- year, month: the form of every date
select 'year', t, rowid, 项目编号, what, y from dates where y is not null and trim(y,{B}) <> '' and not yok;
select 'month', t, rowid, 项目编号, what, m from dates where m is not null and trim(m,{B}) <> '' and not mok;

-- plan-order, end-before-start: one date of a summary after another
select 'plan-order', rowid, 项目编号 from 项目简表
where (typeof(计划起始年) = 'text' and (计划起始年 glob '19[0-9][0-9]' or 计划起始年 glob '20[0-9][0-9]')) and (typeof(计划完成年) = 'text' and (计划完成年 glob '19[0-9][0-9]' or 计划完成年 glob '20[0-9][0-9]'))
  and (cast(计划起始年 as integer) > cast(计划完成年 as integer)
       or (cast(计划起始年 as integer) = cast(计划完成年 as integer) and (typeof(计划起始月) = 'text' and (计划起始月 glob '[1-9]' or 计划起始月 glob '0[1-9]' or 计划起始月 glob '1[0-2]')) and (typeof(计划完成月) = 'text' and (计划完成月 glob '[1-9]' or 计划完成月 glob '0[1-9]' or 计划完成月 glob '1[0-2]'))
           and cast(计划起始月 as integer) > cast(计划完成月 as integer)));

select 'end-before-start', rowid, 项目编号 from 项目简表
where (typeof(计划起始年) = 'text' and (计划起始年 glob '19[0-9][0-9]' or 计划起始年 glob '20[0-9][0-9]')) and (typeof(实际完成年) = 'text' and (实际完成年 glob '19[0-9][0-9]' or 实际完成年 glob '20[0-9][0-9]'))
  and (cast(计划起始年 as integer) > cast(实际完成年 as integer)
       or (cast(计划起始年 as integer) = cast(实际完成年 as integer) and (typeof(计划起始月) = 'text' and (计划起始月 glob '[1-9]' or 计划起始月 glob '0[1-9]' or 计划起始月 glob '1[0-2]')) and (typeof(实际完成月) = 'text' and (实际完成月 glob '[1-9]' or 实际完成月 glob '0[1-9]' or 实际完成月 glob '1[0-2]'))
           and cast(计划起始月 as integer) > cast(实际完成月 as integer)));

-- future, future-planned: dates after today
select case when what in ('计划完成', '发表') then 'future-planned' else 'future' end, t, rowid, 项目编号, what, y, m
from dates where yok and (cast(y as integer) > {YEAR}
  or (cast(y as integer) = {YEAR} and mok and cast(m as integer) > {MONTH}));

-- text-in-number: a text where a number belongs
select 'text-in-number', rowid, 项目编号, n, v from (
  select s.rowid, s.项目编号, c.n, case c.n
    when '实际参加人数' then 实际参加人数 when '高级人数' then 高级人数 when '中级人数' then 中级人数 when '初级人数' then 初级人数
    when '博士后人数' then 博士后人数 when '博士生人数' then 博士生人数 when '硕士生人数' then 硕士生人数 when '实际支出' then 实际支出
    when '资助经费' then 资助经费 when '单位配套' then 单位配套 when '论文合计' then 论文合计 when '国际期刊' then 国际期刊
    when '国内期刊' then 国内期刊 when '一般期刊' then 一般期刊 when '国际会议' then 国际会议 when '全国会议' then 全国会议
    when '检索收录' then 检索收录 when '专著合计' then 专著合计 when '已出版专著' then 已出版专著 when '拟出版专著' then 拟出版专著
    when '专利合计' then 专利合计 when '专利授权' then 专利授权 when '专利受理' then 专利受理 when '获奖合计' then 获奖合计
    when '国家自然奖' then 国家自然奖 when '国家进步奖' then 国家进步奖 when '国家发明奖' then 国家发明奖 when '省部自然奖' then 省部自然奖
    when '省部进步奖' then 省部进步奖 when '国际奖' then 国际奖 when '其他奖' then 其他奖 when '应用推广数' then 应用推广数
    when '推广效益' then 推广效益 when '成果鉴定数' then 成果鉴定数 when '人才培养合计' then 人才培养合计 when '博士后培养数' then 博士后培养数
    when '博士培养数' then 博士培养数 else 硕士培养数 end v
  from 项目简表 s cross join (select '实际参加人数' n union all select '高级人数' union all select '中级人数' union all select '初级人数'
    union all select '博士后人数' union all select '博士生人数' union all select '硕士生人数' union all select '实际支出'
    union all select '资助经费' union all select '单位配套' union all select '论文合计' union all select '国际期刊'
    union all select '国内期刊' union all select '一般期刊' union all select '国际会议' union all select '全国会议'
    union all select '检索收录' union all select '专著合计' union all select '已出版专著' union all select '拟出版专著'
    union all select '专利合计' union all select '专利授权' union all select '专利受理' union all select '获奖合计'
    union all select '国家自然奖' union all select '国家进步奖' union all select '国家发明奖' union all select '省部自然奖'
    union all select '省部进步奖' union all select '国际奖' union all select '其他奖' union all select '应用推广数'
    union all select '推广效益' union all select '成果鉴定数' union all select '人才培养合计' union all select '博士后培养数'
    union all select '博士培养数' union all select '硕士培养数') c)
where typeof(v) in ('text','blob') and trim(v,{B}) <> ''
union all
select 'text-in-number', rowid, 项目编号, '获得经费', 获得经费 from 后续项目
where typeof(获得经费) in ('text','blob') and trim(获得经费,{B}) <> '';

-- the summaries whose number no other summary holds
create temp view single as
select 项目编号 n from 项目简表 where 项目编号 is not null and trim(项目编号,{B}) <> '' group by 项目编号 having count(*) = 1;

-- repeated-number
select 'repeated-number', min(rowid), 项目编号, count(*) from 项目简表
where 项目编号 is not null and trim(项目编号,{B}) <> '' group by 项目编号 having count(*) > 1;

-- no-summary: detail rows whose number names no summary
select 'no-summary', t, rowid, 项目编号 from (
  select '研究人员' t, rowid, 项目编号 from 研究人员 union all select '研究成果', rowid, 项目编号 from 研究成果
  union all select '论文著', rowid, 项目编号 from 论文著 union all select '后续项目', rowid, 项目编号 from 后续项目) d
where 项目编号 is null or trim(项目编号,{B}) = ''
   or not exists (select 1 from 项目简表 s where s.项目编号 = d.项目编号 and trim(s.项目编号,{B}) <> '');

-- no-researchers
select 'no-researchers', s.rowid, s.项目编号 from 项目简表 s join single u on u.n = s.项目编号
where not exists (select 1 from 研究人员 r where r.项目编号 = s.项目编号);

-- count-papers, count-books: the totals against the rows of 论文著
select 'count-papers', s.rowid, s.项目编号, s.论文合计, c.n from 项目简表 s join single u on u.n = s.项目编号
join (select 项目编号, count(case when trim(类别,{B}) = '论文' then 1 end) n from 论文著 group by 项目编号) c on c.项目编号 = s.项目编号
where typeof(s.论文合计) in ('integer','real') and round(s.论文合计 - c.n, 6) <> 0;
select 'count-books', s.rowid, s.项目编号, s.专著合计, c.n from 项目简表 s join single u on u.n = s.项目编号
join (select 项目编号, count(case when trim(类别,{B}) = '论著' then 1 end) n from 论文著 group by 项目编号) c on c.项目编号 = s.项目编号
where typeof(s.专著合计) in ('integer','real') and round(s.专著合计 - c.n, 6) <> 0;

-- count-staff: 实际参加人数 against the rows of 研究人员
select 'count-staff', s.rowid, s.项目编号, s.实际参加人数, c.n from 项目简表 s join single u on u.n = s.项目编号
join (select 项目编号, count(*) n from 研究人员 group by 项目编号) c on c.项目编号 = s.项目编号
where typeof(s.实际参加人数) in ('integer','real') and round(s.实际参加人数 - c.n, 6) <> 0;

-- count-appraisals: 成果鉴定数 against the results with an appraisal
select 'count-appraisals', s.rowid, s.项目编号, s.成果鉴定数, c.n from 项目简表 s join single u on u.n = s.项目编号
join (select 项目编号, sum((鉴定单位 is not null and trim(鉴定单位,{B}) <> '') or (鉴定年 is not null and trim(鉴定年,{B}) <> '')) n
      from 研究成果 group by 项目编号) c on c.项目编号 = s.项目编号
where typeof(s.成果鉴定数) in ('integer','real') and round(s.成果鉴定数 - c.n, 6) <> 0;

-- leader-missing
select 'leader-missing', s.rowid, s.项目编号, s.项目负责人 from 项目简表 s join single u on u.n = s.项目编号
where trim(s.项目负责人,{B}) <> '' and exists (select 1 from 研究人员 r where r.项目编号 = s.项目编号)
  and not exists (select 1 from 研究人员 r where r.项目编号 = s.项目编号 and trim(r.人员姓名,{B}) = trim(s.项目负责人,{B}));

-- before-start: appraisals, awards and papers dated before the planned start
select 'before-start', d.t, d.rowid, d.项目编号, d.what, d.y, d.m from dates d
join single u on u.n = d.项目编号 join 项目简表 s on s.项目编号 = d.项目编号
where d.t <> '项目简表' and d.yok and (typeof(s.计划起始年) = 'text' and (s.计划起始年 glob '19[0-9][0-9]' or s.计划起始年 glob '20[0-9][0-9]'))
  and (cast(d.y as integer) < cast(s.计划起始年 as integer)
       or (cast(d.y as integer) = cast(s.计划起始年 as integer) and d.mok and (typeof(s.计划起始月) = 'text' and (s.计划起始月 glob '[1-9]' or s.计划起始月 glob '0[1-9]' or s.计划起始月 glob '1[0-2]'))
           and cast(d.m as integer) < cast(s.计划起始月 as integer)));

-- repeated-paper: the same title twice in one project
select 'repeated-paper', max(rowid), 项目编号, trim(论著名称,{B}), count(*) from 论文著
where 项目编号 is not null and trim(项目编号,{B}) <> '' and 论著名称 is not null and trim(论著名称,{B}) <> ''
group by 项目编号, trim(论著名称,{B}) having count(*) > 1;

-- The patent numbers of the results: "ZL" and the dot taken off (b), the
-- 12- or 8-digit forms (f12, f8); the Chinese ones. Each statement below
-- reads them once.
create temp view patents as
select rowid, 项目编号, 专利国别, 专利类别, p, b,
  length(b) = 13 and substr(b,1,12) glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' and substr(b,13) glob '[0-9X]'
    and substr(b,5,1) in ('1','2','3','8','9') and cast(substr(b,1,4) as integer) between 1985 and {YEAR} f12,
  length(b) = 9 and substr(b,1,8) glob '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]' and substr(b,9) glob '[0-9X]'
    and substr(b,3,1) in ('1','2','3','8','9') f8
from (select rowid, 项目编号, 专利国别, 专利类别, 专利号 p,
        case when instr(n, '.') = 0 then n when instr(n, '.') = length(n) - 1 then replace(n, '.', '') else '' end b
      from (select rowid, 项目编号, 专利国别, 专利类别, 专利号,
              case when upper(trim(专利号,{B})) glob 'ZL*' then substr(upper(trim(专利号,{B})), 3) else upper(trim(专利号,{B})) end n
            from 研究成果 where 专利号 is not null and trim(专利号,{B}) <> ''));
create temp view chinese as
select * from patents
where 专利国别 is null or upper(trim(专利国别,{B})) in ('', '中国', '中华人民共和国', 'CN', 'CHINA');

-- repeated-patent: the same patent number twice in one project
select 'repeated-patent', max(rowid), 项目编号, count(*) from patents
where 项目编号 is not null and trim(项目编号,{B}) <> ''
group by 项目编号, case when f12 or f8 then b else upper(trim(p,{B})) end having count(*) > 1;

-- patent-form, patent-check, patent-kind: Chinese patent numbers
select 'patent-form', rowid, 项目编号, p from chinese where not (f12 or f8);
select 'patent-check', rowid, 项目编号, p, c from (
  select rowid, 项目编号, p, substr(b, -1) given,
    case (substr(b,1,1)*2 + substr(b,2,1)*3 + substr(b,3,1)*4 + substr(b,4,1)*5 + substr(b,5,1)*6 + substr(b,6,1)*7
          + substr(b,7,1)*8 + substr(b,8,1)*9 + case when f12 then substr(b,9,1)*2 + substr(b,10,1)*3 + substr(b,11,1)*4 + substr(b,12,1)*5 else 0 end) % 11
      when 10 then 'X' else cast((substr(b,1,1)*2 + substr(b,2,1)*3 + substr(b,3,1)*4 + substr(b,4,1)*5 + substr(b,5,1)*6 + substr(b,6,1)*7
          + substr(b,7,1)*8 + substr(b,8,1)*9 + case when f12 then substr(b,9,1)*2 + substr(b,10,1)*3 + substr(b,11,1)*4 + substr(b,12,1)*5 else 0 end) % 11 as text) end c
  from chinese where f12 or f8)
where given <> c;
select 'patent-kind', rowid, 项目编号, p, 专利类别 from (
  select rowid, 项目编号, p, 专利类别, case when f12 then substr(b,5,1) else substr(b,3,1) end k,
    case when instr(专利类别, '实用新型') then '29' when instr(专利类别, '外观') then '3' when instr(专利类别, '发明') then '18' end allowed
  from chinese where f12 or f8)
where allowed is not null and instr(allowed, k) = 0;
