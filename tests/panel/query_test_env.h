#pragma once

// The query test environment is shared with the account tests.
#include "support/query_test_env.h"
