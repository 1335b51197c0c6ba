#pragma once

namespace solvane::shell {

// Builds made with SOLVANE_SERVICE_OVERRIDES only (debug and demo builds):
// environment variables point the program at a test or demo service instead
// of the provider's, so that such a run reaches nothing but that service.
//   SOLVANE_TEST_API_BASE_URL      the default API base URL
//   SOLVANE_TEST_FALLBACK_ORIGINS  further entry points, separated by ","
//   SOLVANE_TEST_CA_FILE           the CA file trusted in place of the system's roots
// Release builds ignore them.
void applyTestServiceOverrides();

} // namespace solvane::shell
