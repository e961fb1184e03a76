-- Lintora project database: five tables linked only by 项目编号.
-- Text, year and month columns are TEXT, number columns REAL; every column
-- is nullable and nothing is unique (an import may bring repeated numbers).
PRAGMA application_id = 1279415378;  -- 'LNTR': tells our files from foreign ones
PRAGMA user_version = 1;

CREATE TABLE 项目简表 (
  项目编号 TEXT, 项目名称 TEXT, 项目负责人 TEXT, 技术职务 TEXT, 研究领域 TEXT,
  所在单位 TEXT, 单位性质 TEXT,
  实际参加人数 REAL, 高级人数 REAL, 中级人数 REAL, 初级人数 REAL,
  博士后人数 REAL, 博士生人数 REAL, 硕士生人数 REAL,
  实际支出 REAL, 资助经费 REAL, 单位配套 REAL,
  计划起始年 TEXT, 计划起始月 TEXT, 计划完成年 TEXT, 计划完成月 TEXT,
  实际完成年 TEXT, 实际完成月 TEXT,
  论文合计 REAL, 国际期刊 REAL, 国内期刊 REAL, 一般期刊 REAL, 国际会议 REAL,
  全国会议 REAL, 检索收录 REAL,
  专著合计 REAL, 已出版专著 REAL, 拟出版专著 REAL,
  专利合计 REAL, 专利授权 REAL, 专利受理 REAL,
  获奖合计 REAL, 国家自然奖 REAL, 国家进步奖 REAL, 国家发明奖 REAL,
  省部自然奖 REAL, 省部进步奖 REAL, 国际奖 REAL, 其他奖 REAL,
  应用推广数 REAL, 推广效益 REAL, 成果鉴定数 REAL, 鉴定结论 TEXT,
  人才培养合计 REAL, 博士后培养数 REAL, 博士培养数 REAL, 硕士培养数 REAL,
  研究内容及方法 TEXT, 研究结论 TEXT, 研究创新成果 TEXT, 研究意义与应用前景 TEXT,
  项目评价 TEXT, 单位审核 TEXT,
  系统初评 TEXT, 综合评价 TEXT, 备注 TEXT
);

CREATE TABLE 研究人员 (
  项目编号 TEXT, 人员姓名 TEXT, 性别 TEXT, 技术职务 TEXT, 工作单位 TEXT, 备注 TEXT
);

CREATE TABLE 研究成果 (
  项目编号 TEXT, 成果名称 TEXT, 完成者 TEXT, 鉴定单位 TEXT, 鉴定年 TEXT, 鉴定月 TEXT,
  授奖单位 TEXT, 奖励名称 TEXT, 奖励等级 TEXT, 奖励年 TEXT, 奖励月 TEXT,
  专利国别 TEXT, 专利类别 TEXT, 专利号 TEXT
);

CREATE TABLE 论文著 (
  项目编号 TEXT, 论著名称 TEXT, 作者 TEXT, 类别 TEXT, 刊物级别 TEXT, 论著类型 TEXT,
  发表年 TEXT, 发表月 TEXT, 刊物名称 TEXT
);

CREATE TABLE 后续项目 (
  项目编号 TEXT, 后续项目名称 TEXT, 后续项目类别 TEXT, 后续项目编号 TEXT,
  后续项目负责人 TEXT, 项目主管部门 TEXT, 获得经费 REAL
);

CREATE INDEX 项目简表_项目编号 ON 项目简表 (项目编号);
CREATE INDEX 研究人员_项目编号 ON 研究人员 (项目编号);
CREATE INDEX 研究成果_项目编号 ON 研究成果 (项目编号);
CREATE INDEX 论文著_项目编号 ON 论文著 (项目编号);
CREATE INDEX 后续项目_项目编号 ON 后续项目 (项目编号);
