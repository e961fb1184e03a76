#pragma once
// Inside the LibreOffice backend over UNO: the small UNO helpers and the way
// in to an office's connection, for the backend itself and for the test
// support that reads stored documents back. Not for the rest of the program.

#include "office/libreoffice.h"

#include <QString>
#include <QVector>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <rtl/ustring.hxx>

using namespace css;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace Office {

namespace Uno {

inline OUString ou(const QString &s)
{
    return OUString(reinterpret_cast<const sal_Unicode *>(s.utf16()), s.size());
}
inline QString qs(const OUString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getStr()), s.getLength());
}

// The office's filter of the Excel 97 workbook (.xls).
constexpr const char *kExcelFilter = "MS Excel 97";

QString fileUrl(const QString &path);
beans::PropertyValue prop(const char *name, const Any &value);
Sequence<beans::PropertyValue> props(const QVector<beans::PropertyValue> &list);
// The exception's message, or a Chinese one when it has none.
QString describe(const uno::Exception &e);
// Loads the URL into a new frame of the office.
Reference<lang::XComponent> load(const Reference<frame::XDesktop2> &desktop, const QString &url,
                                 const Sequence<beans::PropertyValue> &args);
// Closes a loaded document unsaved; never throws.
void closeQuietly(const Reference<lang::XComponent> &comp);

}  // namespace Uno

struct UnoAccess {
    // The office's desktop, the office started (or reached again) first;
    // null with the failure when it cannot be.
    static Reference<frame::XDesktop2> desktop(LibreOffice &office, Failure *failure);
    // The office's component context (null when it is not connected).
    static Reference<uno::XComponentContext> context(LibreOffice &office);
    // The document or workbook last loaded by openDocument or newWorkbook.
    static Reference<lang::XComponent> lastLoaded(LibreOffice &office);
    // Hands what the report still open for typing has typed to the office.
    static bool flushOpenReport(LibreOffice &office, Failure *failure);
};

}  // namespace Office
