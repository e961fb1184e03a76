#include "recordingoffice.h"

namespace Office {

RecordingDocument::RecordingDocument(std::shared_ptr<RecordedDocument> doc) : d(std::move(doc)) {}

bool RecordingDocument::goTo(const QString &bookmark)
{
    d->calls << QStringLiteral("goTo ") + bookmark;
    if (!d->bookmarks.contains(bookmark)) {
        m_failure = Failure(Failure::Office, QStringLiteral("文档中没有书签“%1”。").arg(bookmark));
        return false;
    }
    m_current = bookmark;
    m_hasCurrent = true;
    m_cursor = 0;  // directly behind the empty bookmark
    return true;
}

bool RecordingDocument::typeText(const QString &text)
{
    d->calls << QStringLiteral("type ") + text;
    // Without a move the text goes to the start of the document, as Word's
    // selection does; the fake keeps it under the empty name.
    QString &target = d->texts[m_hasCurrent ? m_current : QString()];
    target.insert(m_cursor, text);
    m_cursor += text.size();
    return true;
}

bool RecordingDocument::show()
{
    d->calls << QStringLiteral("show");
    d->shown = true;
    return true;
}

bool RecordingWorkbook::setCells(int row, int column, const QVector<SheetRow> &block)
{
    if (d->failWrites || (d->failFromBlock >= 0 && d->blocksWritten >= d->failFromBlock)) {
        d->failWrites = true;
        m_failure = Failure(Failure::Office, QStringLiteral("单元格写入失败。"));
        return false;
    }
    ++d->blocksWritten;
    for (int r = 0; r < block.size(); ++r)
        for (int c = 0; c < block.at(r).size(); ++c)
            d->cells.insert({row + r, column + c}, block.at(r).at(c));
    return true;
}

bool RecordingWorkbook::show()
{
    d->shown = true;
    return true;
}

void RecordingBackend::abort(const QString &why)
{
    m_abortedWhy = why;
    m_aborted = true;
}

std::unique_ptr<WordDocument> RecordingBackend::openDocument(const QString &path, Failure *failure)
{
    if (onOpen)
        onOpen();
    if (m_aborted)
        return Failure::set(failure, Failure::OfficeNotAnswering, m_abortedWhy), nullptr;
    if (!startFailure.isEmpty())
        return Failure::set(failure, Failure::Office, startFailure), nullptr;
    auto doc = std::make_shared<RecordedDocument>();
    doc->path = path;
    doc->bookmarks = m_bookmarks;
    documents.append(doc);
    return std::make_unique<RecordingDocument>(doc);
}

std::unique_ptr<Workbook> RecordingBackend::newWorkbook(const QString &templatePath, const QString &name,
                                                         Failure *failure)
{
    if (onOpen)
        onOpen();
    if (m_aborted)
        return Failure::set(failure, Failure::OfficeNotAnswering, m_abortedWhy), nullptr;
    if (!startFailure.isEmpty())
        return Failure::set(failure, Failure::Office, startFailure), nullptr;
    auto book = std::make_shared<RecordedWorkbook>();
    book->templatePath = templatePath;
    book->name = name;
    book->failWrites = failWorkbookWrites;
    book->failFromBlock = failWorkbookWritesFrom;
    workbooks.append(book);
    return std::make_unique<RecordingWorkbook>(book);
}

}  // namespace Office
