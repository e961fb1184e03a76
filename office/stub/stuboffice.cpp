// The LibreOffice backend of the build without the LibreOffice SDK: no
// office can be started, so every document fails with a Chinese message.

#include "office/libreoffice.h"

namespace Office {

struct LibreOffice::Private {
    Options options;
};

LibreOffice::LibreOffice(Options options) : d(std::make_unique<Private>())
{
    d->options = std::move(options);
}

LibreOffice::~LibreOffice() = default;

bool LibreOffice::available()
{
    return false;
}

qint64 LibreOffice::processId() const { return 0; }

const LibreOffice::Options &LibreOffice::options() const { return d->options; }

bool LibreOffice::canStart(Failure *failure)
{
    return Failure::set(failure, Failure::OfficeMissing,
                        QStringLiteral("本程序编译时未带 LibreOffice 支持，无法生成 Word 文档或电子表格。"));
}

bool LibreOffice::start(Failure *failure)
{
    return canStart(failure);
}

void LibreOffice::shutdown() {}

void LibreOffice::disconnect() {}

void LibreOffice::leave() {}

void LibreOffice::releaseRuntime() {}

void LibreOffice::abort(const QString &) {}

std::unique_ptr<WordDocument> LibreOffice::openDocument(const QString &, Failure *failure)
{
    start(failure);
    return nullptr;
}

std::unique_ptr<Workbook> LibreOffice::newWorkbook(const QString &, const QString &, Failure *failure)
{
    start(failure);
    return nullptr;
}

}  // namespace Office
