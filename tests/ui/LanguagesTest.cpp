// The shipped language files against the texts the program shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <optional>

#include "actions/FileServerProcess.h"
#include "app/Language.h"
#include "common/ChannelPlan.h"
#include "common/OperateFileIni.h"
#include "common/TextCase.h"
#include "common/Validation.h"
#include "common/ValueTables.h"
#include "tests/actions/DeviceFixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/CBridgeSetMultiDlg.h"
#include "ui/dialogs/CCopySettingsDlg.h"
#include "ui/dialogs/CIpsetMutilDlg.h"
#include "ui/dialogs/CManagementConfigDlg.h"
#include "ui/dialogs/CTdmaSetMultiDlg.h"
#include "ui/main/CAboutDlg.h"
#include "ui/main/CApplicationDlg.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/CMenuDlg.h"
#include "ui/main/QtTranslation.h"
#include "ui/pages/CListPageDlg.h"
#include "ui/pages/PageIds.h"

namespace {

// The path is built once, when the program starts, from the source folder.
const std::string kLanguages = uitest::SourceFolder() + "Languages/";

// The source text itself is the key in section ProgramOutStr. `has_value` tells a missing entry
// apart from an empty one.
bool HasEntry(const COperateFileIni& lng, const std::string& source) {
    return lng.Find("ProgramOutStr", source).has_value();
}

// Texts that read the same in every language: protocol and product names, units, numbers.
bool SameInEveryLanguage(const QString& text) {
    // A text passes only if every letter run in it is one of these words. A text with no letters
    // at all, such as "165", passes; so does "802.11ac", whose only run is "ac".
    static const QSet<QString> words = {"Merrowin", "AP",   "SSID", "MAC",    "IP",  "VLAN", "WLAN",
                                        "LAN",      "PVID", "WEP",  "WPA",    "PSK", "AES",  "TKIP",
                                        "ASCII",    "TDMA", "DNS",  "RADIUS", "MHz", "PoE",  "WISP",
                                        "N",        "A",    "V",    "Off",    "HEX", "DFS",  "ac"};
    static const QRegularExpression split("[^A-Za-z]+");
    for (const QString& word : text.split(split, Qt::SkipEmptyParts)) {
        if (word.size() == 1 && word[0].isLower()) continue;  // "11b/g/n"
        if (!words.contains(word)) return false;
    }
    return true;
}

// One character from the CJK Unified Ideographs block, U+4E00 to U+9FFF, is enough. Chinese
// punctuation alone does not count.
bool IsChinese(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

// Every literal the window code passes to the lookup.
std::vector<std::string> LiteralSourceTexts() {
    std::vector<std::string> texts;
    // The pattern matches only a call whose sole argument is one string literal. It captures that
    // literal as written, escapes included, so calls given a variable or a joined string are not
    // found.
    static const QRegularExpression call(
        R"re((?:TrText|TranslateText)\(\s*"((?:[^"\\]|\\.)*)"\s*\))re");
    QDirIterator it(QString::fromStdString(uitest::SourceFolder() + "ui"), {"*.cpp", "*.h"},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Files that cannot be opened are skipped without failing the test.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString code = QString::fromUtf8(file.readAll());
        for (auto m = call.globalMatch(code); m.hasNext();)
            texts.push_back(m.next().captured(1).toStdString());
    }
    return texts;
}

// Every source text the value tables, the country list and the input checks hand to the lookup.
std::vector<std::string> TableSourceTexts() {
    std::vector<std::string> texts;
    // This translator returns each text unchanged and records it, so calling the table functions
    // collects the source texts they ask for.
    const Translator record = [&texts](const std::string& s) {
        texts.push_back(s);
        return s;
    };
    for (int code = 0; code < 12; ++code) {
        GetStatusText(code, record);
        GetWorkModeText(code, record);
        GetSecureModeText(code, record);
    }
    GetChannelText(0, record);
    GetTransparentText(1, 1, 1, record);
    GetTransparentText(1, 1, 0, record);
    // Country names are taken as given, not through the translator.
    for (int row = 0; row < kCountryCount; ++row) texts.push_back(GetCountryName(row));

    const std::u16string longName(40, u'a');
    // Each input is chosen to fail its check. That way `MessageText` renders the failure message
    // through `record`, and the EXPECT_FALSE below catches an input that no longer fails and so
    // would add nothing.
    const CheckResult failures[] = {
        CheckIpSettings({"300.1.1.1", "255.255.255.0", "", "", "", ""}),
        CheckIpSettings({"10.0.0.5", "255.0.255.0", "", "", "", ""}),
        CheckIpSettings({"10.0.0.5", "255.255.255.0", "10.0.1.1", "", "", ""}),
        CheckIpSettings({"10.0.0.5", "255.255.255.0", "10.0.0.5", "", "", ""}),
        CheckDeviceName(u"", 1),
        CheckDeviceName(longName, 1),
        CheckDeviceName(longName, 17),
        CheckSsid(u"", 1),
        CheckSsid(longName, 1),
        CheckSsid(longName, 17),
        CheckPskSettings(u"short", u"0"),
        CheckPskSettings(u"longenough", u""),
        CheckPskSettings(u"longenough", u"5"),
        CheckWepKey(u"abc", false),
        CheckWepKey(u"abc", true),
        CheckTxPower(u"99", 1, 27),
        CheckRebootTime(u"", u"", true),
        CheckRebootTime(u"25", u"0", true),
        CheckRebootTime(u"1", u"1", false),
    };
    for (const CheckResult& r : failures) {
        EXPECT_FALSE(r.ok);
        MessageText(r, record);
    }

    FileServerSettings server;
    server.port = 69;
    const std::string noPort =
        CheckFileServerPort(server, [](const std::string&, unsigned) { return false; });
    EXPECT_FALSE(noPort.empty());
    texts.push_back(noPort);
    return texts;
}

class LanguagesTest : public ::testing::Test {
  protected:
    // Setup stops if either language file loads empty, because every later lookup would otherwise
    // report a missing entry.
    void SetUp() override {
        chinese = COperateFileIni::Load(kLanguages + "Chinese.lng");
        english = COperateFileIni::Load(kLanguages + "English.lng");
        ASSERT_FALSE(chinese.Empty());
        ASSERT_FALSE(english.Empty());
    }
    COperateFileIni chinese;
    COperateFileIni english;
};

TEST_F(LanguagesTest, ChineseIsTheLanguageOfLocale2052) {
    const COperateFileIni map = COperateFileIni::Load(kLanguages + "Language.ini");
    // The LCID section of Language.ini maps the locale number 2052 to the name "Chinese".
    EXPECT_EQ(map.Find("LCID", "2052"), std::optional<std::string>("Chinese"));
}

TEST_F(LanguagesTest, EverySourceTextOfTheCodeHasAChineseEntry) {
    std::vector<std::string> texts = LiteralSourceTexts();
    // Fewer than six literals found means the folder or the pattern is wrong, not that the code
    // needs few texts.
    EXPECT_GT(texts.size(), 5u) << "the scan found no lookups";
    for (const std::string& t : TableSourceTexts()) texts.push_back(t);
    for (const std::string& t : texts) {
        // Empty texts and texts that read the same in every language need no entry.
        if (t.empty() || SameInEveryLanguage(QString::fromStdString(t))) continue;
        EXPECT_TRUE(HasEntry(chinese, t)) << "no Chinese entry for \"" << t << "\"";
    }
}

TEST_F(LanguagesTest, KeyLikeLabelsAndLinksHaveEnglishTexts) {
    for (const char* key : {"Product_url", "Support_url", "Contact_url", "Help_url"}) {
        EXPECT_TRUE(HasEntry(english, key)) << key;
        // The link keys must resolve to the same value in both files, so both languages point at
        // the same place.
        EXPECT_EQ(english.Find("ProgramOutStr", key), chinese.Find("ProgramOutStr", key)) << key;
    }
    // A label written as a key (underscores, run-together words, a trailing digit) is no text
    // for people; English needs its own display text for it.
    static const QRegularExpression keyLike("_|[a-z][A-Z]|^[A-Z]{4,}$|[a-z][0-9]$");
    std::vector<std::string> texts = LiteralSourceTexts();
    for (const std::string& t : TableSourceTexts()) texts.push_back(t);
    for (const std::string& t : texts) {
        const QString text = QString::fromStdString(t);
        if (!keyLike.match(text).hasMatch() || text.contains(' ') || SameInEveryLanguage(text))
            continue;
        EXPECT_TRUE(HasEntry(english, t)) << "no English text for the label \"" << t << "\"";
    }
}

TEST_F(LanguagesTest, TranslationsKeepTheirPlaceholders) {
    // A table text that contains '%' must have a Chinese entry with as many '%' signs.
    for (const std::string& t : TableSourceTexts()) {
        if (t.find('%') == std::string::npos) continue;
        const auto zh = chinese.Find("ProgramOutStr", t);
        ASSERT_TRUE(zh.has_value()) << t;
        EXPECT_EQ(QString::fromStdString(*zh).count('%'), QString::fromStdString(t).count('%'))
            << t;
    }
    // Literal texts are checked only when a Chinese entry exists, and only their "%d" counts are
    // compared.
    for (const std::string& t : LiteralSourceTexts()) {
        const auto zh = chinese.Find("ProgramOutStr", t);
        if (!zh) continue;
        EXPECT_EQ(QString::fromStdString(*zh).count("%d"), QString::fromStdString(t).count("%d"))
            << t;
    }
}

// Under the Chinese language every window shows Chinese, apart from names that read the same
// in every language.
class ChineseWindowsTest : public ::testing::Test {
  protected:
    // LC_ALL and LC_MESSAGES are removed so that LANG alone decides the language. The previous
    // values are saved first so TearDown can put them back.
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            if (const char* v = getenv(kVars[i])) saved[i] = v;
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "zh_CN.UTF-8", 1);
        LoadLanguage(uitest::SourceFolder());
        ASSERT_EQ(GetLanguage().Name(), "Chinese");
        uitest::UseShippedLook();
    }
    // Variables that were unset are unset again, and the language is reloaded so the tests after
    // this one see the original language.
    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            if (saved[i])
                setenv(kVars[i], saved[i]->c_str(), 1);
            else
                unsetenv(kVars[i]);
        }
        LoadLanguage(uitest::SourceFolder());
    }

    void Collect(const QString& where, const QString& text) {
        // As shown: "&&" is one ampersand, a single '&' only marks a mnemonic.
        const QString t =
            QString(text).replace("&&", "\x01").remove('&').replace('\x01', '&').trimmed();
        // For example, "Save && Exit" is checked as "Save & Exit", and "&File" as "File". Texts
        // with any Chinese character, and texts that read the same everywhere, are not reported.
        if (t.isEmpty() || t == "..." || IsChinese(t) || SameInEveryLanguage(t)) return;
        untranslated.push_back((where + ": \"" + t + "\"").toStdString());
    }
    // The check covers the caption and, for every descendant, its button text, label, group title,
    // combo items, horizontal header captions and tooltip.
    void CollectWindow(QWidget* window) {
        const QString name = QString::fromLatin1(window->metaObject()->className());
        Collect(name + " caption", window->windowTitle());
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Device names, addresses and file names are data, shown as they are.
            if (w->property("merrowinDataControl").toBool()) continue;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) Collect(name, b->text());
            if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName() != "static1024")
                Collect(name, l->text());
            if (auto* g = qobject_cast<QGroupBox*>(w)) Collect(name, g->title());
            if (auto* c = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < c->count(); ++i) Collect(name, c->itemText(i));
            if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
                for (int c = 0; c < v->model()->columnCount(); ++c)
                    Collect(name + " column", v->model()->headerData(c, Qt::Horizontal).toString());
            if (!w->toolTip().isEmpty()) Collect(name + " tip", w->toolTip());
        }
    }
    void CollectMenu(QMenu* menu) {
        for (QAction* a : menu->actions()) Collect("menu", a->text());
    }

    // Each index in `kVars` names the variable saved at the same index in `saved`.
    static constexpr const char* kVars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved[3];
    std::vector<std::string> untranslated;
};

TEST_F(ChineseWindowsTest, EveryShownTextIsTranslated) {
    CApplicationDlg dlg;
    dlg.show();
    // Every entry of the menu panel is clicked before the window's texts are collected.
    for (int i = 0; i < int(CMenuDlg::kEntries.size()); ++i)
        QTest::mouseClick(dlg.MenuPanel()->Button(i), Qt::LeftButton);
    CollectWindow(&dlg);
    CollectMenu(dlg.BuildHelpMenu());
    CollectMenu(dlg.BuildTrayMenu());
    CAboutDlg about(&dlg);
    CollectWindow(&about);
    // The configuration dialog with each security sub-page and the VLAN fields of two types.
    for (const auto& [type, security] : {std::pair{10, 1}, std::pair{11, 6}, std::pair{15, 3}}) {
        // The record starts zeroed and gets only the fields these dialogs read, set here. The
        // three (type, security) pairs come from the list above.
        ap_info_stu r{};
        r.ap_type = uint16_t(type);
        r.work_mode = 1;
        r.rf_type = 1;
        r.secure_mode = uint8_t(security);
        r.wep_key_index = 1;
        PendingConfig pending;
        CManagementConfigDlg config(r, pending, {});
        CollectWindow(&config);
    }
    // The Status page's multi-device dialogs (the IP one for a range and for one device).
    for (int devices : {1, 3}) {
        CIpsetMutilDlg ip(IpRangeInput{}, devices, {});
        CollectWindow(&ip);
    }
    CBridgeSetMultiDlg bridge(1, {});
    CollectWindow(&bridge);
    CTdmaSetMultiDlg tdma(0, {});
    CollectWindow(&tdma);
    // The Management page's previews, with changes in every part, and the lists' export menu.
    ap_info_stu source = fixtures::Make({10, 1, 1, 1}, 20), target = source;
    // The target differs from the source in SSID, power, VLAN and reboot time, so the preview has
    // changed fields to show. FieldColumns must exceed three.
    fixtures::SetText(target.ssid, target.ssid_len, "Other");
    target.tx_power = 12;
    target.vlan_id = 11;
    target.restart_time = 30;
    CCopySettingsDlg copy({target}, {source}, {});
    copy.ChooseSource(0);
    EXPECT_GT(copy.FieldColumns().size(), 3u);
    CollectWindow(&copy);
    CCopySettingsDlg restore({target}, FleetBackup{}, "fleet.json", {});
    CollectWindow(&restore);
    // The Status page is a `CListPageDlg`, and that class provides the export menu.
    CollectMenu(static_cast<CListPageDlg*>(dlg.Container()->Page(IDD_STATUS_PAGE))->ExportMenu());
    EXPECT_TRUE(untranslated.empty()) << ::testing::PrintToString(untranslated);
    // The check sees the windows' texts at all.
    EXPECT_EQ(dlg.MenuPanel()->Button(0)->text(), QString::fromUtf8("设备状态"));
}

TEST_F(ChineseWindowsTest, QtsOwnButtonsAndEditMenusFollowTheLanguage) {
    // For the Chinese locale, the call returns true once a translation of Qt's own texts is
    // installed.
    ASSERT_TRUE(InstallQtTranslation(GetLanguage().LocaleId(), SystemLocaleName()));
    {
        QMessageBox box(QMessageBox::Warning, QString(), "x",
                        QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // Separators carry no text and are skipped.
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) Collect("edit menu", a->text());
        EXPECT_TRUE(untranslated.empty()) << ::testing::PrintToString(untranslated);
    }
    // English shown: Qt's own English again.
    EXPECT_FALSE(InstallQtTranslation(kEnglishLocaleId, "C"));
    QMessageBox box(QMessageBox::Warning, QString(), "x", QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove('&'), "OK");
}

}  // namespace
