#include "ui/pages/ColumnFit.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <tuple>

#include "app/Language.h"
#include "common/ValueTables.h"
#include "ui/controls/CellText.h"

namespace {

using F = CListPageDlg::Field;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QStringList ExpectedTexts(CListPageDlg::Field field) {
    const Translator& tr = LanguageTranslator();
    QStringList out;
    switch (field) {
        case F::Serial:
            out << QStringLiteral("10000");
            break;
        case F::Type:
            for (int code : GetApTypeCodes()) out << Q(GetApTypeText(code));
            break;
        case F::Ip:
            out << QStringLiteral("255.255.255.255");
            break;
        case F::Mac:
            // Lower-case hex pairs; every digit once, as the widest of them.
            for (const char* digit : {"0", "4", "8", "a", "b", "c", "d", "e"})
                out << QString(QStringLiteral("%1%1:")).arg(QLatin1String(digit)).repeated(5) +
                           QString(QStringLiteral("%1%1")).arg(QLatin1String(digit));
            break;
        case F::WorkMode:
            for (int mode = 1; mode <= 7; ++mode) out << Q(GetWorkModeText(mode, tr));
            break;
        case F::SecureMode:
            for (int mode = 0; mode <= 6; ++mode) out << Q(GetSecureModeText(mode, tr));
            break;
        case F::Channel:
            out << Q(GetChannelText(0, tr)) << Q(GetChannelText(165, tr));
            break;
        case F::Power:
            out << QStringLiteral("100");
            break;
        case F::Version:
            // As the device simulator reports it.
            out << QStringLiteral("V2.5.9 build 202412");
            break;
        case F::Transparent:
            for (int on : {0, 1}) out << Q(GetTransparentText(1, 1, on, tr));
            out << Q(GetTransparentText(4, 1, 0, tr));
            break;
        case F::Tdma:
            for (int on : {0, 1}) out << Q(GetTdmaText(6, on, tr));
            out << Q(GetTdmaText(1, 0, tr));
            break;
        case F::Time:
            // The longest uptime a device can report.
            out << Q(GetUpTimeText(0xFFFFFFFFu));
            break;
        case F::Status:
            for (int status = 0; status <= 9; ++status) out << Q(GetStatusText(status, tr));
            break;
        case F::Check:
        case F::Name:
        case F::Ssid:
        case F::Operate:
            break;
    }
    return out;
}

int TextNeed(const QFont& font, const QString& text, int lines) {
    // Every list page fits its columns to the same value texts as it is made, before the
    // window shows: each answer is kept (the interface thread alone asks).
    static std::map<std::tuple<QString, QString, int>, int> known;
    const auto key = std::make_tuple(font.key(), text, lines);
    if (const auto it = known.find(key); it != known.end()) return it->second;
    const int need = CellText(text, font).Need(lines);
    known.emplace(key, need);
    return need;
}

std::vector<int> FitColumnWidths(const std::vector<int>& layout, const std::vector<int>& need,
                                 int available) {
    const size_t n = layout.size();
    std::vector<int> width(n);
    for (size_t c = 0; c < n; ++c) width[c] = std::max(c < need.size() ? need[c] : 0, 0);
    const int needed = std::accumulate(width.begin(), width.end(), 0);
    if (needed >= available) return width;
    // Share out the room in the layout's proportions, never going below a column's need:
    // columns whose share would fall short keep their need and drop out of the sharing.
    std::vector<bool> fixed(n, false);
    for (;;) {
        int room = available, weight = 0;
        for (size_t c = 0; c < n; ++c) {
            if (fixed[c])
                room -= width[c];
            else
                weight += std::max(layout[c], 1);
        }
        if (weight == 0) break;
        bool changed = false;
        for (size_t c = 0; c < n; ++c) {
            if (fixed[c]) continue;
            const int share = int(std::int64_t(room) * std::max(layout[c], 1) / weight);
            if (share < width[c]) {
                fixed[c] = true;
                changed = true;
            }
        }
        if (changed) continue;
        int used = 0;
        size_t last = n;
        for (size_t c = 0; c < n; ++c) {
            if (fixed[c]) {
                used += width[c];
                continue;
            }
            width[c] = int(std::int64_t(room) * std::max(layout[c], 1) / weight);
            used += width[c];
            last = c;
        }
        // Rounding leftovers go to the last shared column.
        if (last < n) width[last] += available - used;
        break;
    }
    return width;
}
