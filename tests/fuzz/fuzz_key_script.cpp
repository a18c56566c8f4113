// libFuzzer target: the --keys parser and the seconds parser under it.
// Anything is either refused with a KeyScriptError or gives scan codes in
// time order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/run/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(bytes), size);
    try {
        const std::vector<host::ScriptedCode> codes = host::ParseKeyScript(script);
        const bool ordered =
            std::is_sorted(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
        if (!ordered) __builtin_trap();
    } catch (const host::KeyScriptError&) {}
    pc::Tick ticks = 0;
    (void)host::ParseSeconds(script, ticks);
    return 0;
}
