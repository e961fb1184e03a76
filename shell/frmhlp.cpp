/*
 * Builds the help page: a centred heading in the Song face over the help text, shown as unwrapped,
 * mouse-selectable plain text in a frameless scroll area, with the window first sized to fit the
 * whole text.
 */
#include "frmhlp.h"

#include <QLabel>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

QString FrmHlp::helpText()
{
    // Built once, on the first call; each empty entry becomes a blank line between two numbered
    // items.
    static const QStringList lines{
        QStringLiteral("1。本系统主要用于科研项目的成果上报。"),
        QStringLiteral("  主要包括：项目的基本情况、研究人员情况、项目成果的鉴定获奖、项目发表论文著和成果推广及后续发展等。"),
        QString(),
        QStringLiteral("2。首先请登陆相应网站查询项目信息，并确认个人项目编号的准确性。"),
        QString(),
        QStringLiteral("3。要进行信息添加时，请先选择“添加新**”，然后再“确认输入”或“重新输入”。"),
        QStringLiteral("注意：只有在“确认输入”之后，数据才真正提交到系统中，否则将丢失提交的数据！"),
        QString(),
        QStringLiteral("4。在信息的查询页面上，如果需要对信息进行修改，则选择“允许编辑”。如不需要修改则选择“拒绝编辑”（默认）。"),
        QStringLiteral("　 在选择“允许编辑”之后，可以通过选择“删除信息”对当前信息进行删除，在确认提示之后信息将被删除！"),
        QStringLiteral("    在对数据进行编辑之后，需要点击“提交编辑”，此时所修改的数据才真正提交到系统中。请慎重修改数据！"),
        QString(),
        QStringLiteral("5。在“文件服务”中可以生成上传文件和接受上传文件以及对数据库文件的备份和指定项目的Word报告的制作。"),
        QStringLiteral("    指定项目的Word报告的生成之后，请对报告进行编辑、排版与确认。"),
        QStringLiteral("注意：Word报告生成服务只支持Office2003版本。所生成的上传文件格式为mdb格式，即文件显示为“**.mdb”"),
        QString(),
        QStringLiteral("6。若要清空系统中的项目信息，请确认您已经对系统数据文件作好了备份，以免数据丢失引起不便！"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

FrmHlp::FrmHlp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmHlp"));
    setWindowTitle(QStringLiteral("系统帮助与说明"));

    auto *heading = new QLabel(QStringLiteral("系统帮助与说明"), this);
    heading->setObjectName(QStringLiteral("Label1"));
    QFont song(QStringLiteral("宋体"));
    song.setPointSize(15);
    heading->setFont(song);
    heading->setAlignment(Qt::AlignCenter);

    auto *text = new QLabel(QStringLiteral("帮助"), this);
    text->setObjectName(QStringLiteral("Label2"));
    // Plain text, so the asterisks and quotation marks in the lines are shown as written and never
    // read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(false);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Loading replaces the designed text.
    text->setText(helpText());

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(text);
    // Not resizable: the label keeps the size adjustSize() gives it below, so a window smaller
    // than the text scrolls instead of squeezing it.
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    text->adjustSize();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(scroll, 1);
    // Text width plus 60; text height plus the heading's plus 60, for the layout's margins and
    // spacing.
    resize(text->sizeHint().width() + 60, text->sizeHint().height() + heading->sizeHint().height() + 60);
}
