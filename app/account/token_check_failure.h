#pragma once

#include <QString>

#include <exception>

namespace solvane::account {

// How the start-up gate reads a failed check of the stored session token.
enum class TokenCheckFailure {
    networkUnreachable, // the service could not be reached: keep the token
    httpException,      // the HTTP layer failed, or the service answered 5xx: keep the token
    rejected,           // anything else, TLS and panel refusals included: drop the token
};

TokenCheckFailure classifyTokenCheckFailure(const std::exception_ptr &error);

// The text of an error for a log line.
QString errorText(const std::exception_ptr &error);

} // namespace solvane::account
