#pragma once
// Qt's own texts (the standard buttons of message boxes, the edit menus of text fields) in the
// language the program shows, from Qt's translation files (Debian: qt6-translations-l10n).

#include <QString>
#include <cstdint>

// Loads Qt's translation for `localeName` (a POSIX name such as "zh_CN.UTF-8") and installs it
// for the whole program; with the English locale id (the program shows English) any installed
// one is removed. Returns whether a translation is installed now.
bool InstallQtTranslation(std::uint16_t localeId, const QString& localeName);

// The POSIX locale name that chose the program's language.
QString SystemLocaleName();
