#pragma once
// The five record browser windows: the browser configured per table.

#include "browserwindow.h"

// 项目简表, with the duplicate project-number check.
class FrmXmzj : public BrowserWindow
{
    Q_OBJECT
public:
    explicit FrmXmzj(const AppPaths &paths, QWidget *parent = nullptr);
};

// 研究人员
class FrmXmry : public BrowserWindow
{
    Q_OBJECT
public:
    explicit FrmXmry(const AppPaths &paths, QWidget *parent = nullptr);
};

// 研究成果
class FrmYjcg : public BrowserWindow
{
    Q_OBJECT
public:
    explicit FrmYjcg(const AppPaths &paths, QWidget *parent = nullptr);
};

// 论文著
class FrmLwz : public BrowserWindow
{
    Q_OBJECT
public:
    explicit FrmLwz(const AppPaths &paths, QWidget *parent = nullptr);
};

// 后续项目
class FrmHxxm : public BrowserWindow
{
    Q_OBJECT
public:
    explicit FrmHxxm(const AppPaths &paths, QWidget *parent = nullptr);
};
