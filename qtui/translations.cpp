#include "qtui/translations.h"

#include <QLibraryInfo>

namespace dorv::qtui {

QTranslator* InstallQtTranslations(QCoreApplication& application, const QLocale& locale) {
  auto* translator = new QTranslator(&application);
  // "qtbase_ja.qm" and the like: the dialogs' texts of Qt's base modules.
  if (!translator->load(locale, "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  application.installTranslator(translator);
  return translator;
}

}  // namespace dorv::qtui
