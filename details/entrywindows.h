#pragma once
// The four detail entry windows, each a configuration of the entry pattern.

#include "entryform.h"

// Researchers of a project (研究人员).
class FrmTjry : public EntryForm
{
    Q_OBJECT
public:
    explicit FrmTjry(const AppPaths &paths, QWidget *parent = nullptr);
    static EntryForm::Config configuration();
};

// Appraisals, awards and patents of a project (研究成果).
class FrmTjcg : public EntryForm
{
    Q_OBJECT
public:
    explicit FrmTjcg(const AppPaths &paths, QWidget *parent = nullptr);
    static EntryForm::Config configuration();
};

// Papers and books of a project (论文著).
class FrmTjlwz : public EntryForm
{
    Q_OBJECT
public:
    explicit FrmTjlwz(const AppPaths &paths, QWidget *parent = nullptr);
    static EntryForm::Config configuration();
};

// Follow-on projects of a project (后续项目).
class FrmTjhx : public EntryForm
{
    Q_OBJECT
public:
    explicit FrmTjhx(const AppPaths &paths, QWidget *parent = nullptr);
    static EntryForm::Config configuration();
};
