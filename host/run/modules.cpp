/*
 * Gives the program its front ends, video recorder and media library, either linked in or loaded
 * from a shared object at first use. Each getter first looks at a weak symbol, which is null when
 * the part is not linked, and only then asks ModuleEntry to open the module and find the entry of
 * the same name. A getter that comes back with null has its reason passed out through the string
 * argument.
 */
#include "host/run/modules.h"

#include <dlfcn.h>

#include "host/frontends/front_end.h"
#include "host/output/media.h"
#include "host/run/shipped_files.h"

using FrontEndFactory = host::FrontEnd* (*)(const host::HostOptions&, const host::ProgramInfo&, std::string&);
using RecordingOpenerEntry = host::Recording* (*)(const host::RecordSettings&, const pc::Machine&, std::string&);

// Defined by the parts themselves; null here unless they are linked in.
extern "C" host::FrontEnd* korvan2_window_front_end(const host::HostOptions&, const host::ProgramInfo&, std::string&)
    __attribute__((weak));
extern "C" host::FrontEnd* korvan2_terminal_front_end(const host::HostOptions&, const host::ProgramInfo&, std::string&)
    __attribute__((weak));
extern "C" host::Recording* korvan2_open_video_recording(const host::RecordSettings&, const pc::Machine&, std::string&)
    __attribute__((weak));
extern "C" const host::MediaLibrary* korvan2_media_library() __attribute__((weak));

namespace host {

void* ModuleEntry(const char* module, const char* name, std::string& why) {
    const auto folders = FindShippedFolders();
    if (!folders) {
        why = "cannot tell where the program is installed (/proc/self/exe)";
        return nullptr;
    }
    // With the program in /usr/bin, the media part is /usr/lib/korvan2/modules/korvan2-media.so.
    const std::filesystem::path file =
        folders->bin.parent_path() / "lib" / "korvan2" / "modules" / (std::string(module) + ".so");
    // Loaded once and kept: SDL, ncurses, FFmpeg and the codecs hold state
    // until the process ends.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, which std::string cannot be built from, so the path stands in
        // for the message.
        const char* error = dlerror();
        why = "cannot load " + std::string(module) + ": " + std::string(error ? error : file.string());
        return nullptr;
    }
    void* entry = dlsym(handle, name);
    // The handle stays open even when the entry is missing.
    if (!entry) why = file.string() + " lacks " + name;
    return entry;
}

namespace {

FrontEndFactory LoadFactory(const char* name, FrontEndFactory linked, std::string& whyNot) {
    if (linked) return linked;
    // dlsym gives an untyped pointer, so the compiler cannot check this cast. The function type
    // here must match the one the module was built with.
    return reinterpret_cast<FrontEndFactory>(ModuleEntry("korvan2-frontends", name, whyNot));
}

}  // namespace

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                             std::string& whyNot) {
    FrontEndFactory factory = LoadFactory("korvan2_window_front_end", korvan2_window_front_end, whyNot);
    // Null can come from a failed load or from the factory itself; both are handed whyNot to
    // explain it. The factory's raw pointer is owned by the caller from here on.
    return std::unique_ptr<FrontEnd>(factory ? factory(options, program, whyNot) : nullptr);
}

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                               std::string& whyNot) {
    FrontEndFactory factory = LoadFactory("korvan2_terminal_front_end", korvan2_terminal_front_end, whyNot);
    return std::unique_ptr<FrontEnd>(factory ? factory(options, program, whyNot) : nullptr);
}

std::unique_ptr<Recording> OpenRecordingModule(const RecordSettings& settings, const pc::Machine& machine,
                                               std::string& why) {
    // The linked-in recorder wins, so no module file is needed in a program that contains one.
    RecordingOpenerEntry open = korvan2_open_video_recording;
    if (!open) {
        open =
            reinterpret_cast<RecordingOpenerEntry>(ModuleEntry("korvan2-record", "korvan2_open_video_recording", why));
    }
    return std::unique_ptr<Recording>(open ? open(settings, machine, why) : nullptr);
}

const MediaLibrary* Media(std::string& why) {
    struct Loaded {
        const MediaLibrary* library = nullptr;
        std::string why;
    };
    // Looked for once: a run that cannot load it says the same every time.
    static const Loaded loaded = [] {
        // Runs once, on the first call. The reason is kept beside the pointer because ModuleEntry
        // is not asked again, and a later caller with a fresh string must still get it.
        Loaded result;
        if (korvan2_media_library) {
            result.library = korvan2_media_library();
        } else if (auto entry = reinterpret_cast<const MediaLibrary* (*)()>(
                       ModuleEntry("korvan2-media", "korvan2_media_library", result.why))) {
            result.library = entry();
        }
        return result;
    }();
    // The string is left untouched on success. The library is not the caller's to delete.
    if (!loaded.library) why = loaded.why;
    return loaded.library;
}

}  // namespace host
