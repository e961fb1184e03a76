#pragma once
// The help page.

#include <QWidget>

class FrmHlp : public QWidget
{
    Q_OBJECT
public:
    explicit FrmHlp(QWidget *parent = nullptr);

    // The help text, its lines joined by CR LF, without a final line break.
    static QString helpText();
};
