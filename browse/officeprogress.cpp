#include "officeprogress.h"

#include "office/officejob.h"

#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace OfficeProgress {

const char kObjectName[] = "OfficeProgress";
const QString kBusy = QStringLiteral("LibreOffice 正在生成另一份报告或导出数据，请等它完成后再试。");

namespace {
constexpr int kShowAfterMs = 500;
}

QProgressDialog *show(QWidget *parent, const QString &title)
{
    Office::Jobs &jobs = Office::Jobs::instance();
    if (!jobs.isBusy())
        return nullptr;
    // Over the main window, so that it outlives the window that started the
    // job; not modal: the windows keep working (the conflicting controls
    // are disabled, see disableWhileBusy).
    auto *dialog = new QProgressDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QString::fromLatin1(kObjectName));
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("Cancel"));
    dialog->setCancelButton(cancel);
    dialog->setLabelText(QStringLiteral("正在准备…"));
    dialog->setRange(0, 0);
    // Shown by the timer below, never by the dialog's own guess.
    dialog->setMinimumDuration(std::numeric_limits<int>::max());
    QPointer<QProgressDialog> guard(dialog);
    QTimer::singleShot(kShowAfterMs, dialog, [guard] {
        if (guard && Office::Jobs::instance().isBusy())
            guard->show();
    });

    // The dialog's own cancel would only hide it: the job is asked to stop,
    // and the dialog says so until the job has closed what it began.
    QObject::disconnect(dialog, &QProgressDialog::canceled, dialog, &QProgressDialog::cancel);
    QObject::connect(dialog, &QProgressDialog::canceled, &jobs, &Office::Jobs::cancel);
    QObject::connect(dialog, &QDialog::rejected, &jobs, &Office::Jobs::cancel);
    QObject::connect(&jobs, &Office::Jobs::cancelling, dialog, [dialog, cancel] {
        dialog->setLabelText(QStringLiteral("正在取消…"));
        cancel->setEnabled(false);
    });
    const auto showProgress = [dialog, cancel, &jobs](const QString &step, qint64 done, qint64 total) {
        if (!jobs.isBusy() || step.isEmpty())
            return;  // a late report of a job that has ended, or none yet
        if (cancel->isEnabled())
            dialog->setLabelText(step);
        // QProgressDialog counts in int.
        const int scale = total > std::numeric_limits<int>::max() ? 1024 : 1;
        if (total > 0) {
            dialog->setRange(0, int(total / scale));
            dialog->setValue(int(done / scale));
        } else {
            dialog->setRange(0, 0);
        }
    };
    QObject::connect(&jobs, &Office::Jobs::progressed, dialog, showProgress);
    // What the job said before the dialog was there (it runs from its start).
    QString step;
    qint64 done = 0, total = 0;
    jobs.lastProgress(&step, &done, &total);
    showProgress(step, done, total);
    QObject::connect(&jobs, &Office::Jobs::busyChanged, dialog, [dialog](bool busy) {
        if (busy)
            return;
        dialog->hide();
        dialog->deleteLater();
    });
    return dialog;
}

void disableWhileBusy(QWidget *control)
{
    Office::Jobs &jobs = Office::Jobs::instance();
    control->setEnabled(!jobs.isBusy());
    QObject::connect(&jobs, &Office::Jobs::busyChanged, control,
                     [control](bool busy) { control->setEnabled(!busy); });
}

}  // namespace OfficeProgress
