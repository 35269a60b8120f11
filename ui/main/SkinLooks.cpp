/*
 * Each look takes the font name from the settings and pairs a weight, height and text colour with
 * a second colour. Both button kinds use TextDownColor as that second colour; static texts use the
 * static background colour.
 */
#include "ui/main/SkinLooks.h"

#include "ui/main/CApplicationApp.h"

namespace {
SkinTextLook Look(const AppSettings& s, int weight, int height, ColorRef text, ColorRef second) {
    return {QString::fromStdString(s.FontName), weight, height, ToQColor(text), ToQColor(second)};
}
}  // namespace

SkinTextLook MenuButtonLook(const AppSettings& s) {
    return Look(s, s.ButtonMenuFontWeight, s.ButtonMenuFontHeight, s.ButtonMenuFontColor,
                s.TextDownColor);
}

SkinTextLook ButtonLook(const AppSettings& s) {
    return Look(s, s.ButtonFontWeight, s.ButtonFontHeight, s.ButtonFontColor, s.TextDownColor);
}

SkinTextLook StaticLook(const AppSettings& s) {
    return Look(s, s.StaticFontWeight, s.StaticFontHeight, s.StaticFontTextColor,
                s.StaticFontBkColor);
}
