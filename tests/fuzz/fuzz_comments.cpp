// libFuzzer target: demo mode's guest book on a KORVAN2.CMT made of the
// input, any length. The comment screen shows it until a scripted Esc that
// comes late enough for every record to rise through the window, then one
// entry is appended. A finding: a crash, a run that does not end, a file
// left open, or an append that shortens the file or changes a byte it held
// (it may only fill a cut last record with "$" and add one whole record).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/demo/demo_fixture.h"

namespace {

using demo::DemoData;

// One record takes 18 window steps at the retrace rate; a third of a
// second each leaves room.
constexpr double kSecondsPerRecord = 0.35;
constexpr double kGraceSeconds = 1.0;
constexpr double kRunLimitSeconds = 10.0;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_comments: %s\n", what);
    std::abort();
}

// A DOS open gives the lowest free handle, so a file left open shows as a
// higher handle than before.
std::uint16_t NextHandle(demo_test::DemoParts& parts) {
    demo_test::WriteBytes(parts.run.directory / "PROBE.TXT", {1});
    auto opened = parts.run.machine->dos.Open(parts.DosName("PROBE.TXT"), 0);
    if (!opened.Ok()) Fail("cannot open the probe file");
    parts.run.machine->dos.Close(opened.value);
    return opened.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string before(reinterpret_cast<const char*>(bytes), size);
    demo_test::DemoParts parts;
    const auto file = parts.run.directory / "KORVAN2.CMT";
    demo_test::WriteBytes(file, {bytes, bytes + size});
    parts.ReadFonts();
    parts.Demo().entry.ShowCommentPicture();
    parts.run.program->keyboard.InstallKeyboardHandler();
    const std::uint16_t freeHandle = NextHandle(parts);

    pc::Machine& machine = *parts.run.machine;
    const double now = double(machine.Now()) / double(pc::kPitHz);
    const double esc = now + kGraceSeconds + kSecondsPerRecord * double(size / DemoData::kRecordBytes + 1);
    machine.keyboard.Queue(demo_test::Seconds(esc), player_test::kEscPress);
    machine.keyboard.Queue(demo_test::Seconds(esc + 0.02), player_test::kEscRelease);
    machine.events.Add(demo_test::Seconds(esc + kRunLimitSeconds), [](pc::Tick) { throw pc::PowerOff{124, ""}; });
    demo::CommentScreen& screen = parts.Demo().commentScreen;
    try {
        screen.ShowComments();
    } catch (const pc::PowerOff&) {
        Fail("the comment screen did not end after Esc");
    }
    if (NextHandle(parts) != freeHandle) Fail("the comment screen left a file open");
    // The file as the screen left it: it only reads.
    if (demo_test::ReadBytes(file) != std::vector<std::uint8_t>(bytes, bytes + size))
        Fail("the comment screen changed the file");

    // The fields hold whatever the last record read left there.
    const std::string record = parts.Field(DemoData::kNameField, DemoData::kNameBytes) +
                               parts.Field(DemoData::kCommentField, DemoData::kCommentBytes);
    screen.AppendComment();
    if (NextHandle(parts) != freeHandle) Fail("AppendComment left a file open");
    const std::vector<std::uint8_t> afterBytes = demo_test::ReadBytes(file);
    const std::string after(afterBytes.begin(), afterBytes.end());
    const std::size_t pad = (DemoData::kRecordBytes - size % DemoData::kRecordBytes) % DemoData::kRecordBytes;
    if (after.size() < size) Fail("AppendComment shortened the file");
    if (after.compare(0, size, before) != 0) Fail("AppendComment changed bytes the file held");
    if (after != before + std::string(pad, '$') + record) Fail("AppendComment did not add one padded record");
    return 0;
}
