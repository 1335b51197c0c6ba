/*
 * Reads a test setting from the environment where the build allows it; an empty variable counts as
 * unset.
 */
#include "test_settings.h"

#include <cstdlib>

namespace vexcore {

std::optional<std::string> testSetting([[maybe_unused]] const char *name)
{
#ifdef VEXCORE_TEST_SETTINGS
    const char *value = std::getenv(name);
    if (value && *value)
        return std::string(value);
#endif
    return std::nullopt;
}

} // namespace vexcore
