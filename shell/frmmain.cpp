#include "frmmain.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

FrmMain::FrmMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QString());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xf7, 0xf9, 0xfc));
    setPalette(pal);

    m_title = new QLabel(QStringLiteral("Lintora"), this);
    m_title->setObjectName(QStringLiteral("Label1"));
    m_title->setAlignment(Qt::AlignCenter);

    m_greeting = new QLabel(QStringLiteral("欢迎您使用!"), this);
    m_greeting->setObjectName(QStringLiteral("Label2"));
    m_greeting->setAlignment(Qt::AlignCenter);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setPixmap(QPixmap(QStringLiteral(":/lintora/welcome.jpg")));
    m_picture->setAlignment(Qt::AlignCenter);

    m_department = new QLabel(QStringLiteral("Corvane"), this);
    m_department->setObjectName(QStringLiteral("Label3"));
    m_department->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(m_title);
    layout->addWidget(m_greeting);
    layout->addWidget(m_picture, 0, Qt::AlignCenter);
    layout->addWidget(m_department);
    layout->addStretch(1);

    // Hidden until the texts' faces are there: a label laid out and drawn
    // in the program's face first would jump when its own arrives, and so
    // would the picture between them.
    for (QLabel *l : {m_title, m_greeting, m_picture, m_department})
        l->hide();
}

void FrmMain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_complete || m_completionQueued)
        return;
    // After this paint has reached the screen: the event is handled once
    // the whole window has been drawn and flushed.
    m_completionQueued = true;
    QMetaObject::invokeMethod(this, &FrmMain::complete, Qt::QueuedConnection);
}

void FrmMain::complete()
{
    if (m_complete)
        return;
    m_complete = true;

    QFont song(QStringLiteral("宋体"));
    song.setPointSizeF(15.75);
    song.setBold(true);
    m_title->setFont(song);
    m_greeting->setFont(song);

    QFont kai(QStringLiteral("楷体_GB2312"));
    kai.setPointSize(18);
    kai.setBold(true);
    m_department->setFont(kai);

    for (QLabel *l : {m_title, m_greeting, m_picture, m_department})
        l->show();
}
