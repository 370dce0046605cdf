#pragma once

// Installs the real modal message boxes and file dialogs as the answerers of the base's hooks.
// The program calls it once, after the application object exists.
void InstallWidgetPrompts();
