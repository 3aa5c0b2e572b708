/*
 * Installs Qt's own Portuguese texts on the application object, which has to exist before the
 * first call.
 */
#include "shared_qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zel {

bool CarregaTraducoesQt() {
    // The static runs this block once, so later calls return the first result, even a false one.
    static const bool carregou = [] {
        auto* tradutor = new QTranslator(QCoreApplication::instance());
        if (!tradutor->load(QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase", "_",
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete tradutor;
            return false;
        }
        QCoreApplication::installTranslator(tradutor);
        return true;
    }();
    return carregou;
}

}  // namespace zel
