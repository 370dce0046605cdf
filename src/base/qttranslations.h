#pragma once

class QCoreApplication;

// Qt's own texts in Chinese: the buttons, captions and fields of every standard dialog (file
// dialogs, message boxes, colour and font pickers), from the translations installed with Qt
// (Debian's qt6-translations-l10n). Where they are not installed the dialogs keep Qt's English,
// and false is returned.
bool InstallQtTranslations(QCoreApplication &application);
