/*
 * Turns the bridge's text into typed values, with nullopt for text that cannot be used. The two
 * parsers share no state. Bad ids refuse a whole report, while bad titles only leave its title
 * list empty.
 */
#include "controller/FeedPayloads.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace grubble {

std::optional<int64_t> parseWholeNumber(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // from_chars takes a "-" but not a "+"; a sign with nothing after it is no number.
    if (begin != end && *begin == '+') {
        ++begin;
        // Without this check "+-5" would lose its plus and be read as -5.
        if (begin != end && *begin == '-') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // "12a" stops early at the "a"; empty text and 9223372036854775808 set the error.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<TabsLeftInWindow> parseTabsLeftInWindow(const QString& text) {
    const nlohmann::json report =
        nlohmann::json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    // Text that is not JSON parses to a discarded value, which is no object either.
    if (!report.is_object()) {
        return std::nullopt;
    }
    const auto ids = report.find("remainingTabIds");
    if (ids == report.end() || !ids->is_array() || ids->empty()) {
        return std::nullopt;
    }
    TabsLeftInWindow left;
    for (const auto& id : *ids) {
        // Tab ids are whole numbers; 1.5 or 2.0 written as a float is not one.
        if (!id.is_number_integer() ||
            (id.is_number_unsigned() && id.get<uint64_t>() > uint64_t(INT64_MAX))) {
            return std::nullopt;
        }
        left.tabIds.append(id.get<int64_t>());
    }
    if (const auto titles = report.find("remainingTitles");
        titles != report.end() && titles->is_array()) {
        QStringList read;
        for (const auto& title : *titles) {
            if (!title.is_string()) {
                // One non-string drops every title: skipping it alone would shift later titles
                // onto the wrong ids.
                read.clear();
                break;
            }
            read.append(QString::fromStdString(title.get<std::string>()));
        }
        left.titles = read;
    }
    return left;
}

}  // namespace grubble
