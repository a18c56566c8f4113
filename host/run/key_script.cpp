/*
 * Turns the text of a key script into scan code bytes, each stamped with the tick at which it
 * arrives. ParseKeyScript cuts the script at its commas, has each item append its presses and
 * releases to one shared vector, and sorts that by time at the end, so items may stand in any
 * order. A bad item ends the parse with a KeyScriptError and the caller gets no partial list.
 * ParseSeconds also reads the times given to other host options.
 */
#include "host/run/key_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

#include "host/frontends/scan_codes.h"

namespace host {
namespace {

// Splits at commas outside double quotes.
std::vector<std::string> SplitItems(std::string_view script) {
    // Starts with one empty item, so a script without a comma still gives one. A comma at the end
    // leaves an empty last item, which ParseKeyScript refuses.
    std::vector<std::string> items(1);
    bool quoted = false;
    for (const char c : script) {
        // The quotes stay in the item, because ParseItem tells text from a key name by them. A
        // doubled quote flips the flag twice and so leaves it as it was.
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            items.emplace_back();
        } else {
            items.back().push_back(c);
        }
    }
    if (quoted) throw KeyScriptError("unterminated quote in key script");
    return items;
}

// The release comes 20 ms after the press and typed keys are 50 ms apart, so in typed text each
// key is up before the next goes down.
void AddStroke(std::vector<ScriptedCode>& codes, pc::Tick time, TypedKey key) {
    for (const std::uint8_t code : PressCodes(key)) codes.push_back({time, code});
    for (const std::uint8_t code : ReleaseCodes(key)) codes.push_back({time + kKeyHoldTicks, code});
}

std::string Unquote(std::string_view text, const std::string& item) {
    // text starts and ends with a quote; "" stands for one quote.
    std::string out;
    // Skips the outer quotes. For "a""b" the loop copies a, meets the pair at 2 and 3, adds one
    // quote, steps over the second and copies b.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '"') {
            if (i + 2 < text.size() && text[i + 1] == '"') {
                out.push_back('"');
                ++i;
                continue;
            }
            throw KeyScriptError("stray quote in key script item '" + item + "'");
        }
        out.push_back(text[i]);
    }
    return out;
}

void ParseItem(std::vector<ScriptedCode>& codes, const std::string& item) {
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) {
        throw KeyScriptError("key script item '" + item + "' is not TIME:KEY or TIME:\"TEXT\"");
    }
    pc::Tick time = 0;
    if (!ParseSeconds(std::string_view(item).substr(0, colon), time)) {
        throw KeyScriptError("key script item '" + item + "': '" + item.substr(0, colon) +
                             "' is not a time in seconds");
    }
    const std::string_view what = std::string_view(item).substr(colon + 1);
    if (what.size() >= 2 && what.front() == '"' && what.back() == '"') {
        const std::string text = Unquote(what, item);
        if (text.empty()) throw KeyScriptError("key script item '" + item + "' types no text");
        pc::Tick at = time;
        for (const char c : text) {
            const auto key = KeyForCharacter(c);
            if (!key) throw KeyScriptError("key script item '" + item + "': cannot type that character");
            AddStroke(codes, at, *key);
            at += kTypingStepTicks;
        }
        return;
    }
    const auto key = KeyByName(what);
    if (!key || what.empty()) {
        throw KeyScriptError("key script item '" + item + "': unknown key '" + std::string(what) +
                             "' (esc, enter, backspace, tab, space, a-z, 0-9, f1-f12, up, down, left, right, "
                             "a punctuation mark, or \"TEXT\")");
    }
    AddStroke(codes, time, *key);
}

// std::from_chars for a double, where the library lacks it (libc++ before
// 16, the WebAssembly build): the same plain decimal form, read in the C locale.
[[maybe_unused]] bool ParseDecimal(std::string_view text, double& value) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
    });
    // Reads the first character unchecked: ParseSeconds has already turned away empty text. The
    // plus sign is refused because std::from_chars takes none.
    if (!plain || text.front() == '+') return false;
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    in >> value;
    return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

}  // namespace

bool ParseSeconds(std::string_view text, pc::Tick& ticks) {
    if (text.empty()) return false;
    double seconds = 0;
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 16000
    if (!ParseDecimal(text, seconds)) return false;
#else
    // Junk after the number leaves end short of the text's end. "inf" and "nan" do parse here,
    // which is why the finite test below is needed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size()) return false;
#endif
    // A day of virtual time is far beyond any run; the bound keeps the tick
    // count exact and finite.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 86400.0) return false;
    ticks = pc::SecondsToTicks(seconds);
    return true;
}

std::vector<ScriptedCode> ParseKeyScript(std::string_view script) {
    std::vector<ScriptedCode> codes;
    if (script.empty()) return codes;
    for (const std::string& item : SplitItems(script)) {
        if (item.empty()) throw KeyScriptError("empty item in key script");
        ParseItem(codes, item);
    }
    // The sort must be stable: one key can give several bytes with the same tick, such as Shift
    // and then the letter, and they have to arrive in that order.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const ScriptedCode& a, const ScriptedCode& b) { return a.time < b.time; });
    return codes;
}

}  // namespace host
