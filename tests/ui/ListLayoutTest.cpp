// The device lists at the shipped look, in English and in Chinese: every column holds its
// header and the longest values it is expected to show, whole, and the grid never needs a
// horizontal scroll bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <cmath>
#include <memory>
#include <optional>

#include "app/Language.h"
#include "common/ValueTables.h"
#include "store/CSqlManagement.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/SkinFont.h"
#include "ui/pages/CBridgeDlg.h"
#include "ui/pages/CManagementDlg.h"
#include "ui/pages/CRebootDlg.h"
#include "ui/pages/CRestoreDlg.h"
#include "ui/pages/CStatusDlg.h"
#include "ui/pages/CUpgradeDlg.h"
#include "ui/pages/ColumnFit.h"

namespace {

using F = CListPageDlg::Field;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The values an operator must read whole, by what the column shows.
QStringList Longest(F field) {
    const Translator& tr = LanguageTranslator();
    QStringList out;
    switch (field) {
        case F::Type:
            for (int code : GetApTypeCodes()) out << Q(GetApTypeText(code));
            break;
        case F::Ip:
            out << "255.255.255.255"
                << "100.100.100.100";
            break;
        case F::Mac:
            out << "02:4d:57:00:00:01"
                << "dd:dd:dd:dd:dd:dd"
                << "00:00:00:00:00:00";
            break;
        case F::Version:
            out << "V2.5.9 build 202412"
                << "V2.3.0 build 202401";  // as the simulator says
            break;
        case F::WorkMode:
            for (int m = 1; m <= 7; ++m) out << Q(GetWorkModeText(m, tr));
            break;
        case F::SecureMode:
            for (int m = 0; m <= 6; ++m) out << Q(GetSecureModeText(m, tr));
            break;
        case F::Status:
            for (int s = 0; s <= 9; ++s) out << Q(GetStatusText(s, tr));
            break;
        case F::Time:
            out << Q(GetUpTimeText(4294967295u));
            break;
        case F::Channel:
            out << Q(GetChannelText(0, tr)) << "165";
            break;
        default:
            break;
    }
    return out;
}

// The lines of `text` when it is broken at blanks only to fit `width` pixels, each line as
// long as it can be, a word too long alone on its line: measured line by line, each line
// shaped on its own (a model of the grid's rule, not its code).
QStringList LinesAt(const QFont& font, const QString& text, qreal width) {
    const QFontMetricsF m(font);
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    for (const QString& word : words) {
        if (!lines.isEmpty() && m.horizontalAdvance(lines.back() + ' ' + word) <= width)
            lines.back() += ' ' + word;
        else
            lines << word;
    }
    return lines;
}

// Whether `text` shows whole in `width` pixels on at most `lines` lines.
bool Fits(const QFont& font, const QString& text, int width, int lines) {
    const QStringList shown = LinesAt(font, text, width);
    if (shown.size() > std::max(lines, 1)) return false;
    for (const QString& line : shown)
        if (QFontMetricsF(font).horizontalAdvance(line) > width) return false;
    return true;
}

class ListLayoutTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            if (const char* v = getenv(kVars[i])) saved[i] = v;
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", GetParam(), 1);
        LoadLanguage(uitest::SourceFolder());
        uitest::UseShippedLook();
        services.store = store.get();
        // A full page: the vertical scroll bar takes its room.
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(store->UpdateApInfo(storetest::MakeRecord(
                storetest::MacText(i), "10.0.0." + std::to_string(i + 1), "dev")));
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            if (saved[i])
                setenv(kVars[i], saved[i]->c_str(), 1);
            else
                unsetenv(kVars[i]);
        }
        LoadLanguage(uitest::SourceFolder());
    }

    void Check(CListPageDlg& page) {
        page.show();
        page.RefreshPage();
        QApplication::processEvents();
        CGridCtrl* grid = page.Grid();
        const QFont header = grid->horizontalHeader()->font();
        const QFont body = grid->CellFont();
        const int bodyLines = grid->RowHeight() / QFontMetrics(body).lineSpacing();
        const int headerLines =
            (grid->horizontalHeader()->height() - 6) / QFontMetrics(header).lineSpacing();
        ASSERT_GE(headerLines, 1);
        ASSERT_EQ(grid->GetRowCount(), 30);
        for (int c = 0; c < grid->GetColumnCount(); ++c) {
            const F field = page.Columns()[c].field;
            const int room = grid->columnWidth(c) - CGridCtrl::kCellPadding;
            const QString caption = grid->GetItemText(0, c);
            EXPECT_TRUE(Fits(header, caption, room, headerLines))
                << GetParam() << " page " << page.PageId() << " header \"" << caption.toStdString()
                << "\" in " << room << " px";
            for (const QString& text : Longest(field))
                EXPECT_TRUE(Fits(body, text, room, std::min(bodyLines, 2)))
                    << GetParam() << " page " << page.PageId() << " column \""
                    << caption.toStdString() << "\": \"" << text.toStdString() << "\" in " << room
                    << " px";
        }
        // Every value in the grid, as shown, fits too (the model and version of the rows).
        for (int c = 0; c < grid->GetColumnCount(); ++c)
            EXPECT_TRUE(Fits(body, grid->GetItemText(1, c),
                             grid->columnWidth(c) - CGridCtrl::kCellPadding, 2))
                << GetParam() << " page " << page.PageId() << " \""
                << grid->GetItemText(1, c).toStdString() << "\"";
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << page.PageId();
        EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width()) << page.PageId();
        EXPECT_TRUE(grid->verticalScrollBar()->isVisible()) << page.PageId();
    }

    static constexpr const char* kVars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved[3];
    std::unique_ptr<CSqlManagement> store = storetest::MemoryStore();
    PageServices services;
};

TEST_P(ListLayoutTest, EveryColumnHoldsItsHeaderAndLongestValuesWithoutScrollingAcross) {
    // The fonts are cell heights, as everywhere else in the program.
    const QFont body = CellHeightFont("Arial", theApp.m_settings.GridFontHeight, 0);
    {
        CStatusDlg page(nullptr, services);
        EXPECT_EQ(page.Grid()->CellFont().pixelSize(), body.pixelSize());
        const QFontMetrics m(page.Grid()->CellFont());
        EXPECT_LE(m.ascent() + m.descent(), theApp.m_settings.GridFontHeight);
        Check(page);
    }
    {
        CManagementDlg page(nullptr, services);
        Check(page);
    }
    {
        CRebootDlg page(nullptr, services);
        Check(page);
    }
    {
        CRestoreDlg page(nullptr, services);
        Check(page);
    }
    {
        CBridgeDlg page(nullptr, services);
        Check(page);
    }
    {
        CUpgradeDlg page(nullptr, services);
        Check(page);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ListLayoutTest, ::testing::Values("C.UTF-8", "zh_CN.UTF-8"));

TEST(ColumnFitTest, SharesInTheLayoutsProportionsAndNeverGoesBelowANeed) {
    const struct {
        std::vector<int> layout, need;
        int available;
        std::vector<int> expected;
    } cases[] = {
        // Room for everything: proportions of the layout, the rest to the last column.
        {{100, 200, 100}, {10, 10, 10}, 800, {200, 400, 200}},
        // One column needs more than its share: it keeps its need, the others share the rest.
        {{100, 100, 100}, {250, 10, 10}, 450, {250, 100, 100}},
        // The needs alone do not fit: the needs.
        {{100, 100}, {300, 300}, 500, {300, 300}},
        // Rounding: the widths add up to the room exactly.
        {{1, 1, 1}, {0, 0, 0}, 100, {33, 33, 34}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitColumnWidths(c.layout, c.need, c.available), c.expected) << c.available;
}

TEST(ColumnFitTest, TextNeedBreaksOnlyAtBlanks) {
    const QFont font = CellHeightFont("Arial", 15, 0);
    const QFontMetrics m(font);
    const auto oneLine = [&](const QString& text) { return m.horizontalAdvance(text); };
    // No blank: one line, however many lines are allowed; a pixel less does not hold it.
    const int mac = TextNeed(font, "02:4d:57:00:00:01", 2);
    EXPECT_GE(mac, oneLine("02:4d:57:00:00:01"));
    EXPECT_TRUE(Fits(font, "02:4d:57:00:00:01", mac, 1));
    EXPECT_FALSE(Fits(font, "02:4d:57:00:00:01", mac - 1, 2));
    // Two lines allowed: about the wider half, whole, on two lines.
    const int two = TextNeed(font, "V2.5.9 build 202412", 2);
    EXPECT_LT(two, oneLine("V2.5.9 build 202412"));
    EXPECT_GE(two, oneLine("V2.5.9"));
    // A model name breaks at its blank, never at its hyphen.
    EXPECT_FALSE(Fits(font, "Merrowin OX-222", oneLine("OX-"), 3));
    EXPECT_TRUE(Fits(font, "V2.5.9 build 202412", two, 2));
    EXPECT_FALSE(Fits(font, "V2.5.9 build 202412", two - 1, 2));
    EXPECT_TRUE(Fits(font, "V2.5.9 build 202412", TextNeed(font, "V2.5.9 build 202412", 1), 1));
}

// The widths the lists are fitted with are the narrowest that hold the text whole: the best
// split at blanks into at most that many lines, tried one by one.
TEST(ColumnFitTest, TextNeedIsTheNarrowestSplitAtBlanks) {
    const auto best = [](const QFont& font, const QString& text, int lines) {
        const QFontMetricsF m(font);
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        qreal narrowest = m.horizontalAdvance(words.join(' '));
        if (lines >= 2) {
            for (int cut = 1; cut < words.size(); ++cut) {
                narrowest = std::min(
                    narrowest, std::max(m.horizontalAdvance(words.mid(0, cut).join(' ')),
                                        m.horizontalAdvance(words.mid(cut).join(' '))));
            }
        }
        return narrowest;
    };
    QStringList texts = {"Merrowin OX-222", QString::fromUtf8("\xe4\xb8\x8d\xe6\x94\xaf\xe6\x8c\x81 AP"),
                         "a", "", "V2.5.9 build 202412"};
    for (F field : {F::Type, F::Ip, F::Mac, F::WorkMode, F::Channel, F::SecureMode, F::Power,
                    F::Version, F::Transparent, F::Tdma, F::Time, F::Status})
        texts += ExpectedTexts(field);
    for (const QFont& font : {CellHeightFont("Arial", 15, 0), CellHeightFont("Arial", 15, 700)}) {
        for (const QString& text : texts) {
            for (int lines : {1, 2}) {
                const qreal want = best(font, text, lines);
                const int need = TextNeed(font, text, lines);
                EXPECT_NEAR(need, std::ceil(want), 1) << text.toStdString() << " " << lines;
                EXPECT_TRUE(Fits(font, text, need, lines)) << text.toStdString() << " " << lines;
                if (need > 0)
                    EXPECT_FALSE(Fits(font, text, need - 1, lines))
                        << text.toStdString() << " " << lines;
                EXPECT_EQ(TextNeed(font, text, lines), need) << "asked again";
            }
        }
    }
}

}  // namespace
