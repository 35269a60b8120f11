/*
 * Keeps at most one Qt translator installed, owned by a function-local static. Each
 * InstallQtTranslation call removes the previous translator first, so English or a failed load
 * leaves none installed.
 */
#include "ui/main/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <memory>

#include "app/Language.h"
#include "platform/Locale.h"

namespace {

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

bool InstallQtTranslation(std::uint16_t localeId, const QString& localeName) {
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (localeId == kEnglishLocaleId) return false;
    // "zh_CN.UTF-8@modifier": QLocale wants the language and country only.
    const QString name = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    auto translator = std::make_unique<QTranslator>();
    // Qt looks for qtbase_<locale>.qm variants, e.g. qtbase_zh_CN.qm and then qtbase_zh.qm, in
    // Qt's translations folder; on failure the unique_ptr frees the translator.
    if (!translator->load(QLocale(name), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

QString SystemLocaleName() {
    const std::string_view name = platform::ChooseLocaleName(
        std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    // The view need not be null-terminated, so its size is passed.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}
