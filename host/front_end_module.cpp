// The window and the terminal front ends live in a module of their own,
// korvan2-frontends.so in the program's lib/korvan2 folder, with SDL, the
// window system's and sound server's libraries and ncurses behind it: a
// headless run never loads them. A program that links the front ends in
// (the tests do) uses them directly.
#include <dlfcn.h>

#include "host/front_end.h"
#include "host/shipped_files.h"

using FrontEndFactory = host::FrontEnd* (*)(const host::HostOptions&, const host::ProgramInfo&, std::string&);

// Defined by the front ends themselves; null here unless they are linked in.
extern "C" host::FrontEnd* korvan2_window_front_end(const host::HostOptions&, const host::ProgramInfo&,
                                                     std::string&) __attribute__((weak));
extern "C" host::FrontEnd* korvan2_terminal_front_end(const host::HostOptions&, const host::ProgramInfo&,
                                                       std::string&) __attribute__((weak));

namespace host {

namespace {

FrontEndFactory LoadFactory(const char* name, FrontEndFactory linked, std::string& whyNot) {
    if (linked) return linked;
    const auto folders = FindShippedFolders();
    if (!folders) {
        whyNot = "cannot tell where the program is installed (/proc/self/exe)";
        return nullptr;
    }
    const std::filesystem::path module = folders->bin.parent_path() / "lib" / "korvan2" / "korvan2-frontends.so";
    // Loaded once and kept: SDL and ncurses hold state until the process ends.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        whyNot = "cannot load the window and terminal front ends: " + std::string(error ? error : module.string());
        return nullptr;
    }
    auto factory = reinterpret_cast<FrontEndFactory>(dlsym(handle, name));
    if (!factory) whyNot = module.string() + " lacks " + name;
    return factory;
}

}  // namespace

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                             std::string& whyNot) {
    FrontEndFactory factory = LoadFactory("korvan2_window_front_end", korvan2_window_front_end, whyNot);
    return std::unique_ptr<FrontEnd>(factory ? factory(options, program, whyNot) : nullptr);
}

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options, const ProgramInfo& program,
                                               std::string& whyNot) {
    FrontEndFactory factory = LoadFactory("korvan2_terminal_front_end", korvan2_terminal_front_end, whyNot);
    return std::unique_ptr<FrontEnd>(factory ? factory(options, program, whyNot) : nullptr);
}

}  // namespace host
