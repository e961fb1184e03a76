#pragma once
// The data-source bar of a browser (objectName Adodc1): a caption naming the table
// between buttons that move to the first, previous, next and last row.

#include <QFrame>

class QLabel;
class QToolButton;

class DataSourceBar : public QFrame
{
    Q_OBJECT
public:
    explicit DataSourceBar(const QString &caption, QWidget *parent = nullptr);

    QString caption() const;
    void setCaption(const QString &caption);

signals:
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();

private:
    QToolButton *button(const char *name, const QString &tip, int icon);
    QLabel *m_caption = nullptr;
};
