#pragma once

// Qt's own texts (the buttons and labels of its dialogs, the names of its standard keys) in the
// app's language, Traditional Chinese, from the translations Qt ships for it.

#include <QString>

class QCoreApplication;

namespace tovi::QtTexts {

// Installs Qt's translations for the app's language into `app`; false when none are installed
// (the texts then stay English). `folder` is where to look, Qt's own translation folder when empty.
bool install(QCoreApplication& app, const QString& folder = {});

} // namespace tovi::QtTexts
