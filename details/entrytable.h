#pragma once
// The body of the detail windows: input frames built from a table of
// controls and checks (EntryForm::Config), labels to the left, dates as a
// year and a month box after "-", tab order frame by frame, row by row,
// left to right.

#include "entryform.h"

class EntryTable : public EntryBody
{
public:
    explicit EntryTable(const EntryForm::Config &config);

    void build(QWidget *window, QVBoxLayout *layout) override;
    QWidget *orderTabs() override;
    void clear(bool keepNumber) override;
    QString firstFailedCheck(QWidget **where = nullptr) const override;
    QList<QWidget *> inputs() const override;
    bool values(QVector<Value> *out, QString *error) override;
    QString number() const override;
    QWidget *numberControl() const override;
    QWidget *firstControl() const override;

private:
    QString text(int index) const;
    int indexOf(const QString &name) const;

    EntryForm::Config m_config;
    QVector<QWidget *> m_inputs;       // parallel to m_config.controls
};
