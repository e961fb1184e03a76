#pragma once
// The welcome page: title, greeting, picture and the issuing department.

#include <QWidget>

class FrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit FrmMain(QWidget *parent = nullptr);
};
