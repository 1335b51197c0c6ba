#include "shell/shell_hooks.h"

namespace solvane::shell {
namespace {

ShellHooks &installedHooks()
{
    static ShellHooks hooks;
    return hooks;
}

} // namespace

const ShellHooks &ShellHooks::installed() { return installedHooks(); }

void ShellHooks::install(ShellHooks hooks) { installedHooks() = std::move(hooks); }

} // namespace solvane::shell
