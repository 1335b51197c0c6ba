#pragma once

namespace solvane::shell {

// Builds with debugging only: environment variables point the program at a
// test service instead of the provider's, so that a real run under test
// reaches nothing but the test's own panel on loopback.
//   SOLVANE_TEST_API_BASE_URL      the default API base URL
//   SOLVANE_TEST_FALLBACK_ORIGINS  further entry points, separated by ","
//   SOLVANE_TEST_CA_FILE           the CA file trusted in place of the system's roots
// Release builds ignore them.
void applyTestServiceOverrides();

} // namespace solvane::shell
