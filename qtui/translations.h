#pragma once
// Qt's own texts in the user's language: the buttons and labels of the file,
// print and message dialogs come from Qt, not from the forms, whose texts
// stay as they are.
#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace dorv::qtui {

// Installs the system's Qt translations (Debian's qt6-translations-l10n) for
// `locale` into the application. Returns the translator installed (the
// application owns it), or null when the system has none for that language:
// Qt's English texts stay.
QTranslator* InstallQtTranslations(QCoreApplication& application,
                                   const QLocale& locale = QLocale::system());

}  // namespace dorv::qtui
