#pragma once
// The running office job (office/officejob.h) as the user sees it: a
// progress dialog with what the job does now ("启动 LibreOffice…",
// "正在填写报告…"), how far it is, and "取消", and the controls that would
// start another office job disabled until it ends. Here for the browsers'
// export, and for the report of files/ (which may include browse/; shell/
// includes no other folder).

#include <QString>

class QProgressDialog;
class QWidget;

namespace OfficeProgress {

// The dialog's objectName.
extern const char kObjectName[];  // "OfficeProgress"
// The message when an office job is asked for while another one runs.
extern const QString kBusy;

// Shows the running office job in a dialog over parent's window, titled
// title. It appears when the job takes longer than half a second, does not
// block the windows, and goes when the job ends; "取消" (or closing it) asks
// the job to stop. Nothing when no job runs.
QProgressDialog *show(QWidget *parent, const QString &title);

// control is disabled while an office job runs.
void disableWhileBusy(QWidget *control);

}  // namespace OfficeProgress
