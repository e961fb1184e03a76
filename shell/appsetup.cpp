#include "appsetup.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace AppSetup {

void apply(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Lintora"));
    QApplication::setApplicationDisplayName(QString());
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    // Standard buttons read 确定 / 取消 / 是 / 否.
    auto *qtbase = new QTranslator(&app);
    if (qtbase->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtbase);

    // The windows name the Song and Kai faces of a Chinese desktop; use the
    // installed faces that look alike. A simplified-Chinese face first, so that
    // fallback never draws Japanese glyph forms.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
    QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"),
                               {QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("楷体"),
                               {QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")});
    QFont base(QStringLiteral("Noto Sans CJK SC"));
    base.setPointSize(10);
    QApplication::setFont(base);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lintora/icon.png")));
}

}  // namespace AppSetup
