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

    auto *title = new QLabel(QStringLiteral("Lintora"), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont song(QStringLiteral("宋体"));
    song.setPointSizeF(15.75);
    song.setBold(true);
    title->setFont(song);
    title->setAlignment(Qt::AlignCenter);

    auto *greeting = new QLabel(QStringLiteral("欢迎您使用!"), this);
    greeting->setObjectName(QStringLiteral("Label2"));
    greeting->setFont(song);
    greeting->setAlignment(Qt::AlignCenter);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QPixmap(QStringLiteral(":/lintora/welcome.jpg")));
    picture->setAlignment(Qt::AlignCenter);

    auto *department = new QLabel(QStringLiteral("Corvane"), this);
    department->setObjectName(QStringLiteral("Label3"));
    QFont kai(QStringLiteral("楷体_GB2312"));
    kai.setPointSize(18);
    kai.setBold(true);
    department->setFont(kai);
    department->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(greeting);
    layout->addWidget(picture, 0, Qt::AlignCenter);
    layout->addWidget(department);
    layout->addStretch(1);
}
