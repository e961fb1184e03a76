/*
 * Builds a raised panel in which four focus-less tool buttons with the style's media icons
 * surround a stretching caption label. Each button's click is re-emitted as the matching move
 * signal; the bar itself moves no row. The caption can be read and replaced later.
 */
#include "datasourcebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

DataSourceBar::DataSourceBar(const QString &caption, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Adodc1"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    QToolButton *first = button("Adodc1First", QStringLiteral("第一条记录"), QStyle::SP_MediaSkipBackward);
    QToolButton *previous = button("Adodc1Previous", QStringLiteral("上一条记录"), QStyle::SP_MediaSeekBackward);
    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(QStringLiteral("Adodc1Caption"));
    m_caption->setAlignment(Qt::AlignCenter);
    // The label never gets narrower than its first caption plus 24 pixels, so that caption is not
    // clipped when the row is squeezed; a longer caption set later gets no such minimum.
    m_caption->setMinimumWidth(m_caption->fontMetrics().horizontalAdvance(caption) + 24);
    QToolButton *next = button("Adodc1Next", QStringLiteral("下一条记录"), QStyle::SP_MediaSeekForward);
    QToolButton *last = button("Adodc1Last", QStringLiteral("最后一条记录"), QStyle::SP_MediaSkipForward);
    row->addWidget(first);
    row->addWidget(previous);
    row->addWidget(m_caption, 1);
    row->addWidget(next);
    row->addWidget(last);
    connect(first, &QToolButton::clicked, this, &DataSourceBar::moveFirst);
    connect(previous, &QToolButton::clicked, this, &DataSourceBar::movePrevious);
    connect(next, &QToolButton::clicked, this, &DataSourceBar::moveNext);
    connect(last, &QToolButton::clicked, this, &DataSourceBar::moveLast);
}

QToolButton *DataSourceBar::button(const char *name, const QString &tip, int icon)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    // The icon arrives as an int and is cast back to the style's standard pixmap to pick the icon.
    b->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    b->setAutoRaise(false);
    // Without focus, a click on the bar leaves keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QString DataSourceBar::caption() const
{
    return m_caption->text();
}

void DataSourceBar::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}
