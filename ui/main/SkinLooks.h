#pragma once
// The looks of the skinned controls as the settings give them. Windows hand these to their
// controls; the controls themselves know nothing of the settings.

#include "app/Settings.h"
#include "ui/controls/SkinLook.h"

// The eight navigation buttons.
SkinTextLook MenuButtonLook(const AppSettings& s);
// Every other skinned button of the pages and dialogs.
SkinTextLook ButtonLook(const AppSettings& s);
// Static texts of the pages and dialogs.
SkinTextLook StaticLook(const AppSettings& s);
